// The emulator as a process with tapes: SAVE onto a tape with --save-tape, then the tape
// named as PROGRAM, loaded at once and in real time (the 900 bytes of a 16K machine's
// program and display file take about 24 s of emulated time).

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>

#include <cmath>

#include "support/SparseWav.h"
#include "PngRead.h"
#include "ProcessSupport.h"
#include "machine/basic/RomNumbers.h"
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

// The SAVEs on a tape, in their order: the name's first letter and the value of the FOR
// loop's variable I (the first variable) when the program was saved.
std::vector<std::pair<char, int>> savesOn(const std::string& path) {
  Tape tape;
  std::string error;
  EXPECT_TRUE(readTapeFile(path, tape, error)) << error;
  std::vector<std::pair<char, int>> saves;
  Zx81Recording recording;
  for (std::size_t level = 0; decodeZx81Recording(tape, level, recording); level = recording.endLevel) {
    if (recording.kind != Zx81Recording::Kind::Program || recording.name.empty()) continue;
    const std::vector<uint8_t>& bytes = recording.bytes;  // from 0x4009
    const std::size_t vars = static_cast<std::size_t>(bytes.at(7) | bytes.at(8) << 8) - 0x4009;
    EXPECT_EQ(bytes.at(vars), 0xEE) << "the FOR loop's I comes first";
    const char letter = static_cast<char>('A' + (recording.name[0] & 0x7F) - 0x26);
    saves.emplace_back(letter, static_cast<int>(basic::numberValue(&bytes.at(vars + 1))));
  }
  return saves;
}

// Three emulators (1K, so that the program is short), each running 10 FOR I=1 TO 30 /
// 20 SAVE "A" (B, C) / 30 NEXT I onto one tape at the same time, unpaced, so that each asks
// for the tape again the moment it has saved: every SAVE reported 0 (none waited until it
// gave up), and all 90 recordings are on the tape, each emulator's in its own order. Only
// the tape and what the test asked for stay in the directory (no temporary file, no lock
// file).
TEST(TapeProcess, ThreeEmulatorsSavingToOneTapeLoseNothing) {
  ZX81_REQUIRE_ROM();
  const fs::path dir = fs::path(tempPath("three-writers"));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string tape = (dir / "shared.tzx").string();
  const std::string letters = "abc";
  std::string command = "cd " + quote(dir.string()) + " && { ";
  for (int writer = 0; writer < 3; ++writer) {
    const std::string n = std::to_string(writer);
    command += "{ " + quote(emulatorProgram()) + " --headless --rom " + quote(sharedRom()) +
               " --ram 1 --save-tape shared.tzx --type '10fi=1{shift+4}30\\n20s\"" + letters[writer] +
               "\"\\n30ni\\nr\\n' --run-for 30 --screenshot shot" + n + ".png </dev/null >/dev/null 2>err" + n +
               ".txt; echo $? >exit" + n + ".txt; } & ";
  }
  command += "wait; }";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<std::string> expectedNames = {"shared.tzx"};
  for (int writer = 0; writer < 3; ++writer) {
    SCOPED_TRACE(writer);
    const std::string n = std::to_string(writer);
    const std::string err = slurp(dir / ("err" + n + ".txt"));
    EXPECT_EQ(slurp(dir / ("exit" + n + ".txt")), "0\n") << err;
    EXPECT_NE(screenText(readPng((dir / ("shot" + n + ".png")).string())).find("0/30"), std::string::npos) << err;
    EXPECT_EQ(err.find("held by another program"), std::string::npos) << err;
    for (const char* file : {"err", "exit", "shot"}) {
      expectedNames.push_back(file + n + (file == std::string("shot") ? ".png" : ".txt"));
    }
    expectedNames.push_back(std::string(1, static_cast<char>(std::toupper(letters[writer]))) + ".P");
  }
  EXPECT_EQ(recordingsOn(tape), 90u);
  const std::vector<std::pair<char, int>> saves = savesOn(tape);
  for (const char letter : {'A', 'B', 'C'}) {
    std::vector<int> loops;
    for (const auto& [name, i] : saves) {
      if (name == letter) loops.push_back(i);
    }
    std::vector<int> inOrder(30);
    std::iota(inOrder.begin(), inOrder.end(), 1);
    EXPECT_EQ(loops, inOrder) << letter;
  }
  std::sort(expectedNames.begin(), expectedNames.end());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expectedNames);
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
  const std::string program = emulatorProgram();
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
