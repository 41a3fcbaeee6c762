// The emulator as a process with tapes: SAVE onto a tape with --save-tape, then the tape
// named as PROGRAM, loaded at once and in real time (the 900 bytes of a 16K machine's
// program and display file take about 24 s of emulated time).

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <cmath>

#include "support/SparseWav.h"
#include "PngRead.h"
#include "ProcessSupport.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/AudioTape.h"
#include "machine/tape/formats/TapeFiles.h"
#include "machine/tape/formats/TzxTape.h"

extern char** environ;

namespace zx81::testing {
namespace {

// 10 PRINT "WORD" saved as NAME onto the tape by the emulator's own SAVE, in the tape's
// directory.
ProcessRun saveOneLine(const std::string& tape, const std::string& word, const std::string& name) {
  return runEmulator("--headless --rom " + quote(sharedRom()) + " --save-tape " + quote(tape) +
                         " --type '10p\"" + word + "\"\\ns\"" + name + "\"\\n{wait 2}' --run-for 12",
                     "cd " + quote(fs::path(tape).parent_path().string()) + " && ");
}

TEST(TapeProcess, ATapeSavedByTheEmulatorLoadsBackAtBothSpeeds) {
  ZX81_REQUIRE_ROM();
  for (const char* format : {"tzx", "wav"}) {
    SCOPED_TRACE(format);
    const std::string tape = tempPath(std::string("saved.") + format);
    fs::remove(tape);
    // 10 PRINT "TAPE" / SAVE "T" / NEW
    const ProcessRun save = saveOneLine(tape, "tape", "t");
    ASSERT_EQ(save.exitCode, 0) << save.err;
    ASSERT_TRUE(fs::exists(tape)) << save.err;
    for (const char* speed : {"instant", "real"}) {
      SCOPED_TRACE(speed);
      const std::string shot = tempPath("tape-load.png");
      const ProcessRun load = runEmulator(
          "--headless --rom " + quote(sharedRom()) + " --tape-speed " + speed + " --no-autoload " +
          quote(tape) + " --type 'j\"\"\\n{wait 40}r\\n' --run-for 50 --screenshot " + quote(shot));
      EXPECT_EQ(load.exitCode, 0) << load.err;
      const std::string text = screenText(readPng(shot));
      EXPECT_NE(text.find("TAPE\n"), std::string::npos) << text << load.err;
      EXPECT_NE(text.find("0/10"), std::string::npos) << text;
    }
  }
}

// Keys typed after LOAD "" wait while the ROM reads the tape in real time, however long it
// plays, and go down once it has ended and the ROM's editor takes keys again.
TEST(TapeProcess, RunTypedRightAfterARealTimeLoadRuns) {
  ZX81_REQUIRE_ROM();
  const std::string tape = tempPath("typed-after-load.tzx");
  const ProcessRun save = saveOneLine(tape, "tape", "t");
  ASSERT_EQ(save.exitCode, 0) << save.err;
  ASSERT_TRUE(fs::exists(tape)) << save.err;
  const std::string shot = tempPath("typed-after-load.png");
  const ProcessRun load = runEmulator("--headless --rom " + quote(sharedRom()) +
                                      " --tape-speed real --no-autoload " + quote(tape) +
                                      " --type 'j\"\"\\nr\\n' --run-for 50 --screenshot " +
                                      quote(shot));
  EXPECT_EQ(load.exitCode, 0) << load.err;
  const std::string text = screenText(readPng(shot));
  EXPECT_NE(text.find("TAPE\n"), std::string::npos) << text << load.err;
  EXPECT_NE(text.find("0/10"), std::string::npos) << text;
}

// A recording from another encoder, upside down: each pulse one cycle of a sine about a
// resting level of 0, swinging low first. LOAD "" reads it at both speeds.
TEST(TapeProcess, AnUpsideDownSineRecordingLoadsAtBothSpeeds) {
  ZX81_REQUIRE_ROM();
  const std::string saved = tempPath("for-sine.tzx");
  const ProcessRun save = saveOneLine(saved, "sine", "s");
  ASSERT_EQ(save.exitCode, 0) << save.err;
  std::ifstream in(saved, std::ios::binary);
  const std::vector<uint8_t> tzx{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Tape clean;
  std::string error;
  ASSERT_TRUE(readTzx(tzx.data(), tzx.size(), clean, error)) << error;
  clean.append(false, kTapeTStatesPerSecond);

  constexpr int kRate = 44100;
  const auto at = [](uint64_t t) { return static_cast<std::size_t>(t * kRate / kTapeTStatesPerSecond); };
  std::vector<int16_t> samples(at(kZx81LeadingSilence + clean.length()), 0);
  for (std::size_t i = 1; i + 1 < clean.size(); i += 2) {
    const uint64_t start = clean.timeAt(i) + kZx81LeadingSilence;
    const std::size_t first = at(start);
    const std::size_t end = at(start + clean.levels()[i] + std::min(clean.levels()[i + 1], clean.levels()[i]));
    for (std::size_t k = first; k < end && k < samples.size(); ++k) {
      samples[k] = static_cast<int16_t>(-20000 * std::sin(2 * M_PI * double(k - first) / double(end - first)));
    }
  }
  std::vector<uint8_t> wav;
  ASSERT_TRUE(encodeWav(samples, kRate, wav, error)) << error;
  const std::string tape = tempPath("sine-upside-down.wav");
  std::ofstream(tape, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()),
                                              static_cast<std::streamsize>(wav.size()));
  for (const char* speed : {"instant", "real"}) {
    SCOPED_TRACE(speed);
    const std::string shot = tempPath("sine-load.png");
    const ProcessRun load = runEmulator(
        "--headless --rom " + quote(sharedRom()) + " --tape-speed " + speed + " --no-autoload " +
        quote(tape) + " --type 'j\"\"\\n{wait 40}r\\n' --run-for 50 --screenshot " + quote(shot));
    EXPECT_EQ(load.exitCode, 0) << load.err;
    const std::string text = screenText(readPng(shot));
    EXPECT_NE(text.find("SINE\n"), std::string::npos) << text << load.err;
  }
}

TEST(TapeProcess, AFileThatIsNoTapeIsReportedAndLoadSaysD) {
  ZX81_REQUIRE_ROM();
  const std::string tape = tempPath("empty.tzx");
  { std::ofstream create(tape); }
  const std::string shot = tempPath("no-tape.png");
  const ProcessRun run = runEmulator("--headless --rom " + quote(sharedRom()) + " --no-autoload " + quote(tape) +
                                     " --type 'j\"\"\\n' --run-for 6 --screenshot " + quote(shot));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("empty.tzx: the file is empty"), std::string::npos) << run.err;
  EXPECT_NE(screenText(readPng(shot)).find("D/0"), std::string::npos);
  // To be loaded at once, it is refused before the machine starts.
  const ProcessRun autoload = runEmulator("--headless --rom " + quote(sharedRom()) + " " + quote(tape) +
                                          " --run-for 6");
  EXPECT_EQ(autoload.exitCode, 2);
  EXPECT_NE(autoload.err.find("empty.tzx"), std::string::npos) << autoload.err;
}

std::size_t recordingsOn(const std::string& path) {
  Tape tape;
  std::string error;
  EXPECT_TRUE(readTapeFile(path, tape, error)) << error;
  std::size_t count = 0;
  Zx81Recording recording;
  for (std::size_t level = 0; decodeZx81Recording(tape, level, recording); level = recording.endLevel) {
    count += recording.kind == Zx81Recording::Kind::Program;
  }
  return count;
}

int temporariesIn(const fs::path& directory) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(directory)) count += entry.path().extension() == ".tmp";
  return count;
}

// Three emulators (1K, so that the program is short), each running 10 FOR I=1 TO 30 /
// 20 SAVE "W" / 30 NEXT I onto one tape at the same time: all 90 recordings are on it, and
// every SAVE reported 0.
TEST(TapeProcess, ThreeEmulatorsSavingToOneTapeLoseNothing) {
  ZX81_REQUIRE_ROM();
  const fs::path dir = fs::path(tempPath("three-writers"));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string tape = (dir / "shared.tzx").string();
  std::string command = "cd " + quote(dir.string()) + " && { ";
  for (int writer = 0; writer < 3; ++writer) {
    command += quote(std::string(ZX81_BUILD_DIR) + "/zx81") + " --headless --rom " + quote(sharedRom()) +
               " --ram 1 --save-tape shared.tzx --type '10fi=1{shift+4}30\\n20s\"w\"\\n30ni\\nr\\n' --run-for 30" +
               " --screenshot shot" + std::to_string(writer) + ".png </dev/null >/dev/null 2>err" +
               std::to_string(writer) + ".txt & ";
  }
  command += "wait; }";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (int writer = 0; writer < 3; ++writer) {
    const std::string name = "shot" + std::to_string(writer) + ".png";
    EXPECT_NE(screenText(readPng((dir / name).string())).find("0/30"), std::string::npos)
        << slurp(dir / ("err" + std::to_string(writer) + ".txt"));
  }
  EXPECT_EQ(recordingsOn(tape), 90u);
  EXPECT_EQ(temporariesIn(dir), 0);
}

// SIGTERM or SIGINT while a SAVE copies a large WAV: the SAVE finishes and the run ends as
// Escape ends it, the recording on the tape. A second signal (the other one) ends the
// emulator at once by that signal: the tape is as it was and the temporary file beside it
// is gone.
class SignalDuringSave : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringSave, LeavesNoTemporaryFile) {
  ZX81_REQUIRE_ROM();
  const fs::path dir = fs::path(tempPath(std::string("signal-") + std::to_string(GetParam())));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path tape = dir / "long.wav";
  constexpr uint32_t kData = 300u << 20;  // 300 MB of silence
  zx81::test::writeSparseWav(tape.string(), kData, kData);
  const uint64_t size = fs::file_size(tape);
  for (const bool twice : {false, true}) {
  SCOPED_TRACE(twice ? "two signals" : "one signal");
  const std::string program = std::string(ZX81_BUILD_DIR) + "/zx81";
  const std::string rom = sharedRom(), tapePath = tape.string();
  std::vector<std::string> args = {program, "--headless", "--rom", rom, "--save-tape", tapePath,
                                   "--type", "s\"t\"\\n", "--run-for", "60"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The signals at their defaults, whatever the test runner was given.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Until the SAVE's temporary file appears (or the emulator ends without one).
  bool seen = false;
  int status = 0;
  for (;;) {
    if (temporariesIn(dir) > 0) {
      seen = true;
      break;
    }
    if (waitpid(child, &status, WNOHANG) == child) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(seen) << "the emulator ended before its SAVE made a temporary file";
  kill(child, GetParam());
  if (twice) kill(child, GetParam() == SIGTERM ? SIGINT : SIGTERM);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(temporariesIn(dir), 0);
  if (twice) {
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(fs::file_size(tape), size);
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_GT(fs::file_size(tape), size) << "the SAVE finished";
    zx81::test::writeSparseWav(tape.string(), kData, kData);
  }
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringSave, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT"); });

}  // namespace
}  // namespace zx81::testing
