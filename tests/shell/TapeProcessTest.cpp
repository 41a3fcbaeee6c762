// The emulator as a process with tapes: SAVE onto a tape with --save-tape, then the tape
// named as PROGRAM, loaded at once and in real time (the 900 bytes of a 16K machine's
// program and display file take about 24 s of emulated time).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <cmath>

#include "PngRead.h"
#include "ProcessSupport.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/AudioTape.h"
#include "machine/tape/formats/TzxTape.h"

namespace zx81::testing {
namespace {

TEST(TapeProcess, ATapeSavedByTheEmulatorLoadsBackAtBothSpeeds) {
  if (!fs::exists(sharedRom())) GTEST_SKIP() << "no ROM at " << sharedRom();
  for (const char* format : {"tzx", "wav"}) {
    SCOPED_TRACE(format);
    const std::string tape = tempPath(std::string("saved.") + format);
    fs::remove(tape);
    // 10 PRINT "TAPE" / SAVE "T" / NEW
    const ProcessRun save = runEmulator(
        "--headless --rom " + quote(sharedRom()) + " --save-tape " + quote(tape) +
        " --type '10p\"tape\"\\ns\"t\"\\n{wait 2}' --run-for 12",
        "cd " + quote(fs::path(tape).parent_path().string()) + " && ");
    ASSERT_EQ(save.exitCode, 0) << save.err;
    ASSERT_TRUE(fs::exists(tape)) << save.err;
    for (const char* speed : {"instant", "real"}) {
      SCOPED_TRACE(speed);
      const std::string shot = tempPath("tape-load.png");
      const ProcessRun load = runEmulator(
          "--headless --rom " + quote(sharedRom()) + " --tape-speed " + speed + " " + quote(tape) +
          " --type 'j\"\"\\n{wait 40}r\\n' --run-for 50 --screenshot " + quote(shot));
      EXPECT_EQ(load.exitCode, 0) << load.err;
      const std::string text = screenText(readPng(shot));
      EXPECT_NE(text.find("TAPE\n"), std::string::npos) << text << load.err;
      EXPECT_NE(text.find("0/10"), std::string::npos) << text;
    }
  }
}

// A recording from another encoder, upside down: each pulse one cycle of a sine about a
// resting level of 0, swinging low first. LOAD "" reads it at both speeds.
TEST(TapeProcess, AnUpsideDownSineRecordingLoadsAtBothSpeeds) {
  if (!fs::exists(sharedRom())) GTEST_SKIP() << "no ROM at " << sharedRom();
  const std::string saved = tempPath("for-sine.tzx");
  const ProcessRun save = runEmulator(
      "--headless --rom " + quote(sharedRom()) + " --save-tape " + quote(saved) +
          " --type '10p\"sine\"\\ns\"s\"\\n{wait 2}' --run-for 12",
      "cd " + quote(fs::path(saved).parent_path().string()) + " && ");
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
        "--headless --rom " + quote(sharedRom()) + " --tape-speed " + speed + " " + quote(tape) +
        " --type 'j\"\"\\n{wait 40}r\\n' --run-for 50 --screenshot " + quote(shot));
    EXPECT_EQ(load.exitCode, 0) << load.err;
    const std::string text = screenText(readPng(shot));
    EXPECT_NE(text.find("SINE\n"), std::string::npos) << text << load.err;
  }
}

TEST(TapeProcess, AFileThatIsNoTapeIsReportedAndLoadSaysD) {
  if (!fs::exists(sharedRom())) GTEST_SKIP() << "no ROM at " << sharedRom();
  const std::string tape = tempPath("empty.tzx");
  { std::ofstream create(tape); }
  const std::string shot = tempPath("no-tape.png");
  const ProcessRun run = runEmulator("--headless --rom " + quote(sharedRom()) + " " + quote(tape) +
                                     " --type 'j\"\"\\n' --run-for 6 --screenshot " + quote(shot));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("empty.tzx: the file is empty"), std::string::npos) << run.err;
  EXPECT_NE(screenText(readPng(shot)).find("D/0"), std::string::npos);
}

}  // namespace
}  // namespace zx81::testing
