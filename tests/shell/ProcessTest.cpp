// The emulator as a process: build/zx81 run headless, its exit codes and screenshots.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ProcessSupport.h"
#include "shell/Emulator.h"
#include "host/VgaPalette.h"
#include "PngRead.h"

namespace zx81::testing {
namespace {

TEST(Process, AWrongOptionEndsWithCodeTwo) {
  const ProcessRun run = runEmulator("--headless --no-such-option");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("no-such-option"), std::string::npos) << run.err;
}

TEST(Process, EmptyRomRunsForTwoSecondsAndWritesABlankedScreenshot) {
  const std::string rom = tempPath("empty.rom");
  std::ofstream(rom).close();
  const std::string shot = tempPath("empty.png");
  const ProcessRun run =
      runEmulator("--headless --rom " + quote(rom) + " --run-for 2 --screenshot " + quote(shot));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find(rom), std::string::npos) << "the missing ROM is named: " << run.err;
  // Standard output holds only what a run is asked to print, and the banner is the window's.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.find(kCreditsBanner), std::string::npos) << run.err;
  const RgbPicture picture = readPng(shot);
  ASSERT_EQ(picture.error, "");
  EXPECT_EQ(picture.width, 320);
  EXPECT_EQ(picture.height, 200);
  // No ROM, no frames: the pacing step has filled the screen with the ink colour, black.
  EXPECT_EQ(picture.count(vgaPalette()[0]), 320u * 200u);
}

TEST(Process, ScreenshotThatCannotBeWrittenIsAFailure) {
  const std::string rom = tempPath("empty2.rom");
  std::ofstream(rom).close();
  const ProcessRun run = runEmulator("--headless --rom " + quote(rom) +
                              " --run-for 0.1 --screenshot /nonexistent-dir/shot.png");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("/nonexistent-dir/shot.png"), std::string::npos) << run.err;
}

// Output into a pipe nobody reads any more (zx81 ... | head -1): the messages and the
// credits banner fail to be written, and the run still ends as asked, screenshot and all.
TEST(Process, OutputIntoAPipeNobodyReadsDoesNotEndTheRun) {
  const std::string rom = tempPath("closed-pipe.rom");
  std::ofstream(rom).close();  // its message is the first thing written
  const std::string shot = tempPath("closed-pipe.png");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const auto previous = std::signal(SIGPIPE, SIG_DFL);  // as a shell starts a command
  const std::string pipeEnd = std::to_string(fds[1]);
  const std::string command = quote(emulatorProgram()) +
                              " --headless --rom " + quote(rom) + " --run-for 0.1 --screenshot " +
                              quote(shot) + " </dev/null >&" + pipeEnd + " 2>&" + pipeEnd;
  const int status = std::system(command.c_str());
  std::signal(SIGPIPE, previous);
  ::close(fds[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "141 is the end by SIGPIPE";
  EXPECT_EQ(readPng(shot).width, 320);
}

TEST(Process, RealRomShowsTheUnpacedRedBorderAroundWhitePaper) {
  ZX81_REQUIRE_ROM();
  const std::string shot = tempPath("rom.png");
  // The ROM shows its first cursor about 2.2 emulated seconds after the reset.
  const ProcessRun run = runEmulator("--headless --rom " + quote(sharedRom()) +
                                     " --run-for 3 --screenshot " + quote(shot));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const RgbPicture picture = readPng(shot);
  ASSERT_EQ(picture.error, "");
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 200);
  const Rgb red = vgaPalette()[4];
  const Rgb white = vgaPalette()[15];
  const Rgb black = vgaPalette()[0];
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 199}, {319, 199}, {10, 100}, {300, 100}}) {
    EXPECT_EQ(picture.at(x, y), red) << x << "," << y;
  }
  EXPECT_EQ(picture.at(160, 100), white);
  // The picture area is paper with the K cursor (an inverse K: some black pixels).
  const std::size_t blacks = picture.count(black);
  EXPECT_GT(blacks, 10u);
  EXPECT_LT(blacks, 2000u);
  EXPECT_GT(picture.count(white), 256u * 180u);
}

// Types PRINT 2+2 and returns the screen's 24 lines as the screenshot shows them.
std::vector<std::string> typedSumScreen(const std::string& options, const std::string& launcher) {
  const std::string shot = tempPath("sum.png");
  const ProcessRun run = runEmulator(options + " --rom " + quote(sharedRom()) +
                                         " --type 'p2+2\\n' --run-for 6 --screenshot " + quote(shot),
                                     launcher);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const RgbPicture picture = readPng(shot);
  EXPECT_EQ(picture.error, "");
  std::vector<std::string> lines;
  std::stringstream s(screenText(picture));
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

TEST(Process, TypedSumIsPrintedByTheRom) {
  ZX81_REQUIRE_ROM();
  const std::vector<std::string> lines = typedSumScreen("--headless", "");
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], "4");
  EXPECT_EQ(lines[23], "0/0");
}

// The window host under a virtual X server: keys typed through it reach the ROM, the
// picture reaches its frame, and the program ends normally.
TEST(Process, WindowUnderXvfbShowsTheSameSum) {
  ZX81_REQUIRE_ROM();
  if (!haveCommands({"xvfb-run"})) GTEST_SKIP() << "no xvfb-run";
  const std::vector<std::string> lines =
      typedSumScreen("--unpaced --scale 2", "xvfb-run -a -s '-screen 0 1024x768x24' ");
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], "4");
  EXPECT_EQ(lines[23], "0/0");
}

TEST(Process, TypedProgramIsListedAndRun) {
  ZX81_REQUIRE_ROM();
  const std::string shot = tempPath("program.png");
  // 10 FOR I=1 TO 3 / 20 PRINT I;"(";I*I;")" / 30 NEXT I / RUN
  const ProcessRun run = runEmulator(
      "--headless --rom " + quote(sharedRom()) +
      " --type '10 fi=1{shift+4}3\\n20 pi;\"(\";i{shift+b}i;\")\"\\n30 ni\\nr\\n'"
      " --run-for 30 --screenshot " + quote(shot));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string text = screenText(readPng(shot));
  EXPECT_NE(text.find("1(1)\n2(4)\n3(9)"), std::string::npos) << text;
  EXPECT_NE(text.find("0/30"), std::string::npos) << text;
}

// ---- files the process must not harm ----

TEST(Process, ScreenshotOntoANamedPipeIsRefusedAndTheTargetLeftAlone) {
  const std::string rom = tempPath("empty3.rom");
  std::ofstream(rom).close();
  const std::string pipe = tempPath("pipe.png");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  // timeout: an emulator that opened the pipe for writing would wait for a reader.
  const ProcessRun run = runEmulator("--headless --rom " + quote(rom) + " --run-for 0.1 --screenshot " +
                                     quote(pipe), "timeout 20 ");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("named pipe"), std::string::npos) << run.err;
  EXPECT_EQ(fs::symlink_status(pipe).type(), fs::file_type::fifo);
}

TEST(Process, ScreenshotIsNotWrittenThroughAPlantedTemporaryLink) {
  const std::string rom = tempPath("empty4.rom");
  std::ofstream(rom).close();
  const std::string victim = tempPath("victim");
  std::ofstream(victim) << "victim";
  const std::string shot = tempPath("planted.png");
  fs::remove(shot + ".tmp");
  fs::create_symlink(victim, shot + ".tmp");
  const ProcessRun run = runEmulator("--headless --rom " + quote(rom) +
                                     " --run-for 0.1 --screenshot " + quote(shot));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(slurp(victim), "victim");
  EXPECT_EQ(readPng(shot).width, 320);
}

// Beyond the file size limit the kernel sends SIGXFSZ, which would end the process: the
// SAVE fails instead, says why, and the emulator runs on.
TEST(Process, SaveBeyondTheFileSizeLimitFailsAndTheEmulatorRunsOn) {
  ZX81_REQUIRE_ROM();
  const fs::path dir = fs::path(tempPath("limited"));
  fs::create_directories(dir);
  // A REM line makes the program longer than the 1 KB limit, which leaves room for the
  // emulator's own messages in its output files. Typing it takes about two minutes.
  const std::string rem = "1e" + std::string(200, 'x') + "\\n";
  const ProcessRun run = runEmulator(
      "--headless --rom " + quote(sharedRom()) + " --type '" + rem + "s\"big\"\\n' --run-for 150",
      "cd " + quote(dir.string()) + " && ulimit -f 1 && ");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("SAVE could not write BIG.P: " + std::string(std::strerror(EFBIG))),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace zx81::testing
