// The sound options as a user meets them: the command line, a headless recording, the
// window with SDL's disk audio driver.

#include <gtest/gtest.h>

#include "support/ParsedCommandLine.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "shell/CommandLine.h"
#include "shell/ProcessSupport.h"
#include "sound/SoundMeasures.h"
#include "sound/WavRead.h"

namespace zx81::testing {
namespace {


using Parsed = test::ParsedCommandLine;
Parsed parse(std::vector<std::string> args) { return test::parseArguments(std::move(args)); }

struct BoardsCase {
  const char* list;
  bool zonx, quicksilva, sync, tape;
};

TEST(SoundOptions, TheListChoosesTheBoards) {
  const BoardsCase cases[] = {
      {nullptr, true, false, false, false},        {"none", false, false, false, false},
      {"zonx,sync", true, false, true, false},     {"quicksilva", false, true, false, false},
      {"sync,zonx,quicksilva", true, true, true, false}, {"tape,zonx", true, false, false, true},
  };
  for (const BoardsCase& c : cases) {
    const Parsed p = c.list ? parse({"--sound", c.list}) : parse({});
    ASSERT_FALSE(p.exit) << p.err;
    const SoundBoards& b = p.options.emulator.devices.sound;
    EXPECT_EQ(b.zonx, c.zonx) << (c.list ? c.list : "default");
    EXPECT_EQ(b.quicksilva, c.quicksilva) << (c.list ? c.list : "default");
    EXPECT_EQ(b.sync, c.sync) << (c.list ? c.list : "default");
    EXPECT_EQ(b.tape, c.tape) << (c.list ? c.list : "default");
  }
}

TEST(SoundOptions, AnUnknownNameIsRefusedWithTheListOfNames) {
  for (const char* list : {"beeper", "zonx,beeper", "zonx,", "", "ZONX", "tapes"}) {
    const Parsed p = parse({"--sound", list});
    EXPECT_EQ(p.exit, kExitUsage) << list;
    EXPECT_NE(p.err.find("is no sound board: choose from zonx, quicksilva, sync, tape, none"),
              std::string::npos)
        << list << ": " << p.err;
  }
  const Parsed mixed = parse({"--sound", "none,zonx"});
  EXPECT_EQ(mixed.exit, kExitUsage);
  EXPECT_NE(mixed.err.find("\"none\" cannot go with other sound boards"), std::string::npos) << mixed.err;
}

TEST(SoundOptions, ARecordingMustBeAWavFileAndHelpListsBothOptions) {
  EXPECT_EQ(parse({"--record-sound", "out.mp3"}).exit, kExitUsage);
  EXPECT_EQ(parse({"--record-sound", ""}).exit, kExitUsage);
  const Parsed ok = parse({"--record-sound", "Out.WAV"});
  ASSERT_FALSE(ok.exit) << ok.err;
  EXPECT_EQ(ok.options.emulator.recordSoundPath, "Out.WAV");
  const Parsed help = parse({"--help"});
  EXPECT_NE(help.out.find("--sound"), std::string::npos);
  EXPECT_NE(help.out.find("--record-sound"), std::string::npos);
}

TEST(SoundProcess, TenEmulatedSecondsRecordedHeadlessAreTenSecondsAndTheSameEachRun) {
  ZX81_REQUIRE_ROM();
  std::string first, second;
  for (std::string* bytes : {&first, &second}) {
    const std::string wav = tempPath("ten-seconds.wav");
    const ProcessRun run =
        runEmulator("--headless --rom " + quote(sharedRom()) + " --run-for 10 --sound zonx,sync --record-sound " + quote(wav));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    *bytes = slurp(wav);
    const auto contents = zx81::test::readWav(wav);
    ASSERT_TRUE(contents.ok);
    EXPECT_EQ(contents.rate, 44100);
    EXPECT_EQ(contents.channels, 1);
    // 10 s, and the rest of the last 256-line block the run ends at.
    EXPECT_NEAR(static_cast<double>(contents.samples.size()) / 44100, 10.0, 0.02);
    // The sync signal of the ROM's own picture.
    const double frameRate = 3250000.0 / (310 * kScanLineTStates);
    EXPECT_NEAR(zx81::test::measuredFrequency(contents.samples, 44100, 44100, 441000), frameRate, 0.01 * frameRate);
  }
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(first == second) << "two runs made different recordings";
}

// A snapshot's clock is far from a fresh machine's: the recording starts where the restored
// machine does, with neither the time before it nor a gap.
TEST(SoundProcess, ARunFromASnapshotRecordsOnlyItsOwnSeconds) {
  ZX81_REQUIRE_ROM();
  const std::string snap = tempPath("late.z81snap");
  const std::string wav = tempPath("from-snapshot.wav");
  ProcessRun run = runEmulator("--headless --rom " + quote(sharedRom()) + " --sound zonx,sync --run-for 30 --snapshot-save " +
                               quote(snap));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  run = runEmulator("--headless --rom " + quote(sharedRom()) + " --sound zonx,sync --snapshot " + quote(snap) +
                    " --run-for 2 --record-sound " + quote(wav));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto contents = zx81::test::readWav(wav);
  ASSERT_TRUE(contents.ok);
  EXPECT_NEAR(static_cast<double>(contents.samples.size()) / 44100, 2.0, 0.02);
  // The ROM's picture buzzes from the first second on.
  const double frameRate = 3250000.0 / (310 * kScanLineTStates);
  EXPECT_NEAR(zx81::test::measuredFrequency(contents.samples, 44100, 0, 44100), frameRate, 0.01 * frameRate);
}

TEST(SoundProcess, AnUnwritablePlaceIsReportedAtStartAndTheEmulatorRunsOn) {
  ZX81_REQUIRE_ROM();
  const std::string shot = tempPath("ran-on.png");
  const ProcessRun run = runEmulator("--headless --rom " + quote(sharedRom()) +
                                     " --run-for 3 --record-sound /nonexistent-zx81-dir/out.wav --screenshot " + quote(shot));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("--record-sound: cannot write \"/nonexistent-zx81-dir/out.wav\": No such file or directory; "
                         "the emulator runs on without recording"),
            std::string::npos)
      << run.err;
  // It ran its three seconds to the end: the ROM's cursor is on the screenshot.
  EXPECT_NE(screenText(readPng(shot)).find("k"), std::string::npos);
}

// The load of the machine over its cores (1: every core busy).
double loadPerCore() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load / std::max(1u, std::thread::hardware_concurrency());
}

struct WindowSound {
  int underruns = 0;
  int holdUps = 0;
  double mean = 0;
  double worst = 0;
  double mostLate = 0;
};

// Ten paced seconds of the ROM's cursor in a window under Xvfb, the sync sound written by
// SDL's disk driver; the figures the emulator reports at the end.
WindowSound playTenSecondsInAWindow(int attempt) {
  const std::string raw = tempPath("disk-audio.raw");
  // A display number from the process id, another for each attempt, and another again when
  // a server (another test's, or the last attempt's) still holds it.
  ProcessRun run;
  for (int tried = 0; tried < 3; ++tried) {
    const int display = 100 + (static_cast<int>(getpid()) + (attempt * 3 + tried) * 131) % 5000;
    run = runEmulator("--paced --rom " + quote(sharedRom()) + " --run-for 10 --sound sync",
                      "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + quote(raw) + " xvfb-run -n " +
                          std::to_string(display) + " -s '-screen 0 1024x768x24' ");
    if (run.err.find("Xvfb failed to start") == std::string::npos) break;
  }
  WindowSound result;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::regex figures(
      "sound: ([0-9]+) underruns, latency ([0-9.]+) ms mean, ([0-9.]+) ms worst.* ([0-9]+) hold-ups \\(at most "
      "([0-9.]+) ms behind\\)");
  std::smatch m;
  EXPECT_TRUE(std::regex_search(run.err, m, figures)) << run.err;
  if (m.empty()) return result;
  result.underruns = std::stoi(m[1]);
  result.mean = std::stod(m[2]);
  result.worst = std::stod(m[3]);
  result.holdUps = std::stoi(m[4]);
  result.mostLate = std::stod(m[5]);
  std::printf("window sound, 10 paced seconds: %d underruns, latency %.1f ms mean, %.1f ms worst; "
              "%d hold-ups, at most %.1f ms behind (load %.2f a core)\n",
              result.underruns, result.mean, result.worst, result.holdUps, result.mostLate, loadPerCore());
  // The device took sound: the sync's buzz is in what the driver wrote.
  const std::string bytes = slurp(raw);
  EXPECT_GT(bytes.size(), 48000u * 2 * 5);
  EXPECT_NE(bytes.find_first_not_of('\0'), std::string::npos);
  return result;
}

// Unpaced nothing is heard, and nothing is reported of what was not played.
TEST(SoundProcess, AnUnpacedWindowReportsNoSound) {
  ZX81_REQUIRE_ROM();
  if (!haveCommands({"xvfb-run"})) GTEST_SKIP() << "no xvfb-run";
  const ProcessRun run = runEmulator("--unpaced --rom " + quote(sharedRom()) + " --run-for 10 --sound sync",
                                     "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + quote(tempPath("unpaced.raw")) +
                                         " xvfb-run -a -s '-screen 0 1024x768x24' ");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("sound:"), std::string::npos) << run.err;
}

TEST(SoundProcess, TheWindowPlaysTenPacedSecondsThroughTheDiskDriverWithoutUnderruns) {
  ZX81_REQUIRE_ROM();
  if (!haveCommands({"xvfb-run"})) GTEST_SKIP() << "no xvfb-run";
  // Beside other tests the driver's thread and the emulator's are held up beyond any small
  // latency: there only the figures are printed. ctest runs this test once more alone
  // (SoundWindowAlone), where they count.
  const char* alone = std::getenv("ZX81_SOUND_WINDOW_ALONE");
  if (alone == nullptr || std::string(alone) != "1") {
    playTenSecondsInAWindow(0);
    return;
  }
  // Even alone, a host may stop the emulator for longer than 48 ms of sound lasts (a
  // virtual machine's other guests, a disk), and the SDL disk driver's own thread may lose
  // its turn: the emulator reports the hold-ups it sees. The first run with neither a gap
  // nor a hold-up must keep the latency; a gap that no hold-up explains in every run is a
  // fault; otherwise the host could not show the aim.
  constexpr int kAttempts = 3;
  int unexplained = 0;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const WindowSound sound = playTenSecondsInAWindow(attempt);
    if (HasFailure()) return;
    if (sound.underruns == 0 && sound.holdUps == 0) {
      EXPECT_LE(sound.worst, 60.0);
      EXPECT_LE(sound.mean, 50.0);
      return;
    }
    if (sound.underruns > sound.holdUps) ++unexplained;
  }
  EXPECT_LT(unexplained, kAttempts) << "a gap while the emulator kept the queue fed, in every run";
  GTEST_SKIP() << "no run of " << kAttempts << " without a gap or a hold-up (" << unexplained
               << " with a gap no hold-up explains)";
}

TEST(SoundProcess, AWindowWithoutAnAudioDeviceSaysSoAndRunsOn) {
  ZX81_REQUIRE_ROM();
  if (!haveCommands({"xvfb-run"})) GTEST_SKIP() << "no xvfb-run";
  const int display = 100 + (static_cast<int>(getpid()) * 3 + 17) % 5000;
  const ProcessRun run = runEmulator("--paced --rom " + quote(sharedRom()) + " --run-for 1",
                                     "SDL_AUDIODRIVER=no-such-driver xvfb-run -n " + std::to_string(display) +
                                         " -s '-screen 0 1024x768x24' ");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("zx81: no sound: cannot start SDL audio: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("; the emulator runs on silent"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace zx81::testing
