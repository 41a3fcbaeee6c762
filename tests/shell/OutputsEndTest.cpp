// Every output a run writes, under what may end it: SIGINT, SIGTERM and SIGHUP end a
// headless run as Escape does and write them all; a second signal ends it at once with the
// old files as they were; F5 on a full disk leaves nothing; --snapshot-save is checked at
// start.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "PngRead.h"
#include "ProcessSupport.h"
#include "ShellFixture.h"
#include "shell/SnapshotFiles.h"
#include "sound/WavRead.h"
#include "support/ParsedCommandLine.h"

namespace zx81::testing {
namespace {

// The emulator started as a terminal starts it: the ending signals at their default, in dir.
pid_t startEmulator(const fs::path& dir, const std::vector<std::string>& arguments) {
  const std::string program = emulatorProgram();
  const pid_t child = fork();
  if (child != 0) return child;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::chdir(dir.c_str()) != 0) _exit(126);
  const int out = ::open("run.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int in = ::open("/dev/null", O_RDONLY);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  _exit(127);
}

bool waitForFile(const fs::path& path) {
  for (int i = 0; i < 400 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return fs::exists(path);
}

int waitFor(pid_t child) {
  int status = 0;
  for (int i = 0; i < 600; ++i) {
    if (::waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  ADD_FAILURE() << "the emulator did not end";
  return status;
}

std::vector<std::string> outputArguments() {
  return {"--headless", "--rom", sharedRom(), "--sound", "sync", "--record-sound", "sound.wav",
          "--snapshot-save", "end.z81snap", "--printer", "paper.png", "--screenshot", "screen.png",
          "--type", "{shift+s}\"hello\"\\n"};
}

class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, EndsAHeadlessRunWithEveryOutputWritten) {
  ZX81_REQUIRE_ROM();
  const fs::path dir = emptyDir(std::string("ended-by-") + strsignal(GetParam()));
  const pid_t child = startEmulator(dir, outputArguments());
  ASSERT_GT(child, 0);
  // The paper is written once its line is printed: the run is well under way.
  ASSERT_TRUE(waitForFile(dir / "paper.png"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(child, GetParam());
  const int status = waitFor(child);
  const std::string log = slurp(dir / "run.log");
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << log;
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"end.z81snap", "paper.png", "run.log", "screen.png", "sound.wav"}));
  const auto sound = zx81::test::readWav((dir / "sound.wav").string());
  ASSERT_TRUE(sound.ok);
  EXPECT_GT(sound.samples.size(), 44100u / 2);
  SnapshotFile snapshot;
  std::string error;
  EXPECT_TRUE(readSnapshotFile((dir / "end.z81snap").string(), snapshot, error)) << error;
  const RgbPicture paper = readPng((dir / "paper.png").string());
  EXPECT_TRUE(paper.error.empty()) << paper.error;
  EXPECT_EQ(paper.height, 8) << "HELLO";
  EXPECT_NE(screenText(readPng((dir / "screen.png").string())).find("0/0"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) {
                           // sigabbrev_np is glibc's own; the web build's libc has none.
                           return std::string(info.param == SIGINT ? "INT" : info.param == SIGTERM ? "TERM" : "HUP");
                         });

TEST(EndingSignals, ASecondSignalEndsAtOnceWithTheOldFilesIntact) {
  ZX81_REQUIRE_ROM();
  const fs::path dir = emptyDir("ended-twice");
  writeText(dir / "sound.wav", "old sound");
  writeText(dir / "end.z81snap", "old snapshot");
  const pid_t child = startEmulator(dir, outputArguments());
  ASSERT_GT(child, 0);
  ASSERT_TRUE(waitForFile(dir / "paper.png"));
  // Two at once: the second comes while the first's end has not yet written anything.
  ::kill(child, SIGTERM);
  ::kill(child, SIGINT);
  const int status = waitFor(child);
  ASSERT_TRUE(WIFSIGNALED(status)) << slurp(dir / "run.log");
  EXPECT_TRUE(WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM) << WTERMSIG(status);
  EXPECT_EQ(slurp(dir / "sound.wav"), "old sound");
  EXPECT_EQ(slurp(dir / "end.z81snap"), "old snapshot");
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"end.z81snap", "paper.png", "run.log", "sound.wav"}))
      << "no temporary file is left";
}

class FullDiskShellTest : public ShellTest {};

// F5 reserves its new name before it writes; a write that fails gives the name back.
TEST_F(FullDiskShellTest, F5OnAFullDiskLeavesNoEmptySnapshot) {
  start();
  const fs::path dir = emptyDir("f5-full");
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 1000;  // far less than a snapshot: the write fails as on a full disk
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ::testing::internal::CaptureStderr();
  emulator->writeNewSnapshotFile();
  const std::string said = ::testing::internal::GetCapturedStderr();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  fs::current_path(before);
  EXPECT_NE(said.find("cannot write zx81-"), std::string::npos) << said;
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{}) << said;
}

TEST(SnapshotSaveChecks, APlaceThatCannotBeWrittenIsRefusedAtStart) {
  const fs::path dir = emptyDir("snapshot-save-checks");
  writeText(dir / "read-only.z81snap", "old");
  fs::permissions(dir / "read-only.z81snap", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory(dir / "folder.z81snap");
  fs::create_symlink(dir / "elsewhere.z81snap", dir / "link.z81snap");
  struct Case {
    std::string name;
    std::string reason;
  };
  const Case cases[] = {
      {(dir / "no/such/dir/end.z81snap").string(), "No such file or directory"},
      {(dir / "read-only.z81snap").string(), "is read-only"},  // for root too
      {(dir / "folder.z81snap").string(), "is a directory"},
      {(dir / "link.z81snap").string(), "is a symbolic link"},
      {(dir / "end.snap").string(), "must end in .z81snap"},
  };
  for (const Case& c : cases) {
    const test::ParsedCommandLine p = test::parseArguments({"--headless", "--snapshot-save", c.name});
    EXPECT_EQ(p.exit, 2) << c.name;
    EXPECT_NE(p.err.find("--snapshot-save: "), std::string::npos) << p.err;
    EXPECT_NE(p.err.find("\"" + c.name + "\""), std::string::npos) << p.err;
    EXPECT_NE(p.err.find(c.reason), std::string::npos) << p.err;
  }
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"folder.z81snap", "link.z81snap", "read-only.z81snap"}))
      << "the check makes nothing";
  EXPECT_EQ(slurp(dir / "read-only.z81snap"), "old");
  const test::ParsedCommandLine ok = test::parseArguments({"--headless", "--snapshot-save", (dir / "new.z81snap").string()});
  EXPECT_FALSE(ok.exit) << ok.err;
}

}  // namespace
}  // namespace zx81::testing
