// What --record-sound does when a run does not end cleanly, when the disk is full, when
// there is nothing to record and when the run is long: the old recording is never lost,
// and memory stays the same over any length.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "host/HeadlessHost.h"
#include "shell/Emulator.h"
#include "shell/ProcessSupport.h"
#include "shell/SoundRecording.h"
#include "sound/WavRead.h"
#include "support/AddressSanitizer.h"
#include "support/ParsedCommandLine.h"

namespace zx81::testing {
namespace {

// A snapshot of a machine with the ZonX board playing noise at full level (no ROM needed:
// the program runs with interrupts and the NMI generator off).
void writeNoiseSnapshot(const std::string& path) {
  std::ifstream in(std::string(ZX81_SOUND_FIXTURE_DIR) + "/zonxnoise.bin", std::ios::binary);
  const std::vector<uint8_t> program{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(program.empty());
  HeadlessHost host;
  EmulatorOptions options;
  options.romPath = "/nonexistent-zx81-rom";
  options.devices.sound = SoundBoards{true, false, false, false};
  Emulator emulator(host, options);
  emulator.startUp();
  Zx81Machine& m = emulator.machine();
  std::memcpy(m.cpu.memory.bytes + 0x7000, program.data(), program.size());
  m.cpu.regs.PC = 0x7000;
  for (int line = 0; line < 256; ++line) emulator.runScanLine();
  ASSERT_TRUE(emulator.writeSnapshotTo(path));
}

TEST(RecordingSafety, ARunKilledBeforeItsEndKeepsTheOldRecording) {
  ZX81_REQUIRE_ROM();
  const fs::path dir = emptyDir("recording-killed");
  writeText(dir / "old.wav", "the old recording");
  // SIGKILL: nothing of the emulator's runs after it.
  const ProcessRun run = runEmulator("--headless --rom " + quote(sharedRom()) + " --sound sync --run-for 100000 --record-sound " +
                                         quote((dir / "old.wav").string()),
                                     "timeout -s KILL 2 ");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(slurp(dir / "old.wav"), "the old recording");
}

TEST(RecordingSafety, AFailedWriteExitsOneAndKeepsTheOldFile) {
  ZX81_REQUIRE_ROM();
  const fs::path dir = emptyDir("recording-full");
  writeText(dir / "old.wav", "the old recording");
  // A 50 KB file size limit fails the write as a full disk does: 10 s are 882 KB.
  const ProcessRun run = runEmulator("--headless --rom " + quote(sharedRom()) + " --sound sync --run-for 10 --record-sound " +
                                         quote((dir / "old.wav").string()),
                                     "ulimit -f 50; ");
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("zx81: --record-sound: cannot write \"" + (dir / "old.wav").string() + "\": File too large"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(slurp(dir / "old.wav"), "the old recording");
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"old.wav"}) << "the temporary file is removed";
}

TEST(RecordingSafety, WithNoSoundBoardARecordingIsRefusedAtStart) {
  const fs::path dir = emptyDir("recording-no-board");
  writeText(dir / "old.wav", "the old recording");
  const std::string wav = (dir / "old.wav").string();
  const test::ParsedCommandLine p = test::parseArguments({"--sound", "none", "--record-sound", wav});
  EXPECT_EQ(p.exit, 2);
  EXPECT_NE(p.err.find("--record-sound: \"" + wav + "\" would record nothing: no sound board is fitted (--sound none)"),
            std::string::npos)
      << p.err;
  // A snapshot of a machine without one: the same.
  const std::string snap = (dir / "silent.z81snap").string();
  {
    HeadlessHost host;
    EmulatorOptions options;
    options.romPath = "/nonexistent-zx81-rom";
    options.devices.sound = SoundBoards{false, false, false, false};
    Emulator emulator(host, options);
    emulator.startUp();
    ASSERT_TRUE(emulator.writeSnapshotTo(snap));
  }
  const ProcessRun run = runEmulator("--headless --snapshot " + quote(snap) + " --run-for 1 --record-sound " + quote(wav));
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.err.find("the snapshot's machine has none"), std::string::npos) << run.err;
  EXPECT_EQ(slurp(dir / "old.wav"), "the old recording");
}

// Noise changes level at nearly every sample, the most a recording can take: a long run of
// it keeps the same small memory, and all of it is in the file.
TEST(RecordingSafety, FourEmulatedMinutesOfNoiseTakeNoMoreMemoryThanAFewSeconds) {
#ifdef ZX81_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer's shadow memory and quarantine dwarf the figures";
#endif
  const fs::path dir = emptyDir("recording-noise");
  const std::string snap = (dir / "noise.z81snap").string();
  writeNoiseSnapshot(snap);
  const auto peakKilobytes = [&](int seconds) {
    const ProcessRun run =
        runEmulator("--headless --snapshot " + quote(snap) + " --run-for " + std::to_string(seconds) +
                        " --record-sound " + quote((dir / "noise.wav").string()),
                    "/usr/bin/time -f 'peak %M KB' ");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::smatch m;
    EXPECT_TRUE(std::regex_search(run.err, m, std::regex("peak ([0-9]+) KB"))) << run.err;
    return m.empty() ? 0l : std::stol(m[1]);
  };
  const long shortRun = peakKilobytes(5);
  const long longRun = peakKilobytes(240);
  std::printf("peak memory recording noise: 5 s %ld KB, 240 s %ld KB\n", shortRun, longRun);
  // Kept in memory, 240 s of noise took about 80 MB.
  EXPECT_LT(longRun, shortRun + 4096);
  EXPECT_LT(longRun, 30 * 1024);
  const auto contents = zx81::test::readWav((dir / "noise.wav").string());
  ASSERT_TRUE(contents.ok);
  EXPECT_NEAR(static_cast<double>(contents.samples.size()) / 44100, 240.0, 0.02);
  const auto [low, high] = std::minmax_element(contents.samples.end() - 44100, contents.samples.end());
  EXPECT_GT(*high - *low, 3000) << "the last second is still noise";
}

// At the most a WAV file holds (4 GB, here made small) the recording stops with a message
// and keeps what it has.
TEST(RecordingSafety, AtTheWavLimitTheRecordingStopsAndKeepsWhatItHas) {
  const fs::path dir = emptyDir("recording-limit");
  const std::string wav = (dir / "limit.wav").string();
  SoundRecording recording;
  std::string error;
  ASSERT_TRUE(recording.open(wav, error)) << error;
  recording.limitSamples(100000);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 50; ++i) recording.append({{i % 2 ? 1000 : -1000, 3000}});
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(recording.samples(), 100000u);
  ASSERT_TRUE(recording.finish(error)) << error;
  EXPECT_NE(said.find("has reached the most a WAV file holds"), std::string::npos) << said;
  const auto contents = zx81::test::readWav(wav);
  ASSERT_TRUE(contents.ok);
  ASSERT_EQ(contents.samples.size(), 100000u);
  EXPECT_EQ(contents.samples[0], -1000);
  EXPECT_EQ(contents.samples[3000], 1000);
  EXPECT_EQ(contents.samples.back(), 1000);  // the 34th run, cut at 1000 of its 3000
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"limit.wav"});
}

}  // namespace
}  // namespace zx81::testing
