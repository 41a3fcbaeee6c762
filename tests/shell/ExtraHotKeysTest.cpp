// F3, F11, F12 and Pause, the window title, and program files dropped on the window.

#include <ctime>
#include <filesystem>
#include <fstream>

#include "PngRead.h"
#include "ShellFixture.h"
#include "host/ScanCodes.h"
#include "support/DebuggerScreenReader.h"
#include "shell/Autoload.h"
#include "shell/WindowTitle.h"

namespace zx81::testing {
namespace {

namespace fs = std::filesystem;

// Releases the key at the first wait, as a person lifting it would.
std::function<bool(TestHost&)> releaseAtOnce(uint8_t code) {
  return [code](TestHost& h) {
    h.release(code);
    return true;
  };
}

TEST_F(ShellTest, F3SwitchesTheSpeedLikeKeypadPlusOnRelease) {
  start();
  host.onWait = releaseAtOnce(scan::F3);
  host.press(scan::F3);
  emulator->atBlockPoint();
  EXPECT_EQ(host.waits, 1);
  EXPECT_EQ(state().speedSetting, kSpeedPaced);
  EXPECT_EQ(host.title, "zx81 - paced");
  host.press(scan::F3);
  emulator->atBlockPoint();
  EXPECT_EQ(state().speedSetting, kSpeedUnpaced);
  EXPECT_EQ(host.title, "zx81 - unpaced");
}

TEST_F(ShellTest, F11TogglesFullscreenOncePerPressAfterItsRelease) {
  start();
  int waitsSeen = 0;
  host.onWait = [&](TestHost& h) {
    EXPECT_EQ(h.fullscreenToggles, 0) << "nothing happens while the key is down";
    if (++waitsSeen == 2) h.release(scan::F11);
    return true;
  };
  host.press(scan::F11);
  emulator->atBlockPoint();
  EXPECT_EQ(host.fullscreenToggles, 1);
  emulator->atBlockPoint();
  EXPECT_EQ(host.fullscreenToggles, 1);
}

// The window queues its key changes, and a busy host may hand over a whole tap, press and
// release, at one block point: the hot key still acts, once.
TEST_F(ShellTest, AHotKeyTappedWholeBetweenTwoBlockPointsActsOnce) {
  start();
  host.queueKeys = true;
  host.onWait = [](TestHost& h) { return h.applyQueuedKey(); };  // as the window's wait does
  host.keyEvent(scan::F11, true);
  host.keyEvent(scan::F11, false);
  emulator->atBlockPoint();
  EXPECT_EQ(host.fullscreenToggles, 1);
  emulator->atBlockPoint();
  EXPECT_EQ(host.fullscreenToggles, 1);
  EXPECT_EQ(host.keyStates[scan::F11], 0);
  EXPECT_TRUE(host.keyQueue.empty());
}

// Runs the test in a directory of its own: F12 writes into the current directory.
class InFreshDirectory {
 public:
  InFreshDirectory() {
    static int count = 0;
    dir_ = fs::path(zx81::test::processTempDir()) / ("cwd-" + std::to_string(++count));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  ~InFreshDirectory() { fs::current_path(old_); }
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_, old_;
};

std::string stampIn(int seconds) {
  const std::time_t t = std::time(nullptr) + seconds;
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "zx81-%Y%m%d-%H%M%S", &local);
  return stamp;
}

TEST_F(ShellTest, F12WritesANewTimeStampedPngBesideOldOnesWithoutReplacingThem) {
  InFreshDirectory cwd;
  // The names of this second and the next few are taken already.
  std::vector<fs::path> old;
  for (int s = 0; s < 4; ++s) {
    old.push_back(cwd.path() / (stampIn(s) + ".png"));
    std::ofstream(old.back()) << "old";
  }
  start();
  emulator->atBlockPoint();  // the first pacing step blanks the screen: no frame yet
  for (int i = 0; i < 64000; ++i) host.frameMemory[i] = static_cast<uint8_t>(i % 7);
  host.onWait = releaseAtOnce(scan::F12);
  host.press(scan::F12);
  ::testing::internal::CaptureStderr();
  emulator->atBlockPoint();
  const std::string err = ::testing::internal::GetCapturedStderr();

  std::vector<fs::path> made;
  for (const auto& entry : fs::directory_iterator(cwd.path())) {
    if (std::find(old.begin(), old.end(), entry.path()) == old.end()) made.push_back(entry.path());
  }
  ASSERT_EQ(made.size(), 1u) << err;
  const std::string name = made[0].filename().string();
  EXPECT_EQ(name.rfind("zx81-", 0), 0u) << name;
  EXPECT_NE(err.find("screenshot written to " + name), std::string::npos) << err;
  for (const fs::path& p : old) {
    std::ifstream in(p);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old") << p;
  }
  const RgbPicture picture = readPng(made[0].string());
  ASSERT_EQ(picture.error, "");
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 200);
  // The picture the window shows, pixel for pixel.
  int differing = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      differing += picture.at(x, y) != vgaPalette()[host.frameMemory[y * 320 + x]];
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(ShellTest, F12WhereNothingCanBeWrittenSaysSoAndRunsOn) {
  InFreshDirectory cwd;
  fs::remove(cwd.path());  // even root cannot create a file in a removed directory
  start();
  host.onWait = releaseAtOnce(scan::F12);
  host.press(scan::F12);
  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(emulator->atBlockPoint());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("screenshot: cannot write zx81-"), std::string::npos) << err;
}

TEST_F(ShellTest, F12InTheDebuggerWritesTheDebuggerScreen) {
  InFreshDirectory cwd;
  start();
  int step = 0;
  host.onWait = [&](TestHost& h) {
    switch (step++) {
      case 0: h.press(scan::F12); break;
      case 1: h.release(scan::F12); break;
      case 2: h.press(scan::Escape); break;  // go
      default: h.release(scan::Escape); break;
    }
    return step < 20;
  };
  host.press(scan::F10);
  emulator->atBlockPoint();
  host.release(scan::F10);
  ::testing::internal::CaptureStderr();
  emulator->runScanLine();  // one step, then the debugger, until Escape
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(state().runMode, RunMode::Normal) << err;

  std::vector<fs::path> made;
  for (const auto& entry : fs::directory_iterator(cwd.path())) made.push_back(entry.path());
  ASSERT_EQ(made.size(), 1u) << err;
  EXPECT_NE(err.find("screenshot written to " + made[0].filename().string()), std::string::npos)
      << err;
  const RgbPicture picture = readPng(made[0].string());
  ASSERT_EQ(picture.error, "");
  ASSERT_EQ(picture.width, 320);
  FrameMemory shown{};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      for (int index = 0; index < 256; ++index) {
        if (vgaPalette()[index] == picture.at(x, y)) {
          shown[y * 320 + x] = static_cast<uint8_t>(index);
          break;
        }
      }
    }
  }
  const DebuggerScreenReader screen(shown);
  EXPECT_EQ(screen.text(0, 14, 12), "Z80 DEBUGGER");
  EXPECT_EQ(screen.text(10, 1, 2), "PC");
}

// Pause, then what the test does while paused, then Pause again.
TEST_F(ShellTest, PauseHoldsTheMachineUntilPressedAgainAndTheTitleSaysSo) {
  start();
  for (int i = 0; i < 300; ++i) emulator->runScanLine();
  const uint32_t lines = state().scanLineCounter;
  const uint16_t pc = machine().cpu.regs.PC;
  int step = 0;
  host.onWait = [&](TestHost& h) {
    switch (step++) {
      case 0: h.release(scan::Pause); break;  // the press that pauses ends
      case 1:
      case 2: EXPECT_NE(h.title.find("paused"), std::string::npos) << h.title; break;
      case 3: h.press(scan::Pause); break;  // the press that resumes
      default: h.release(scan::Pause); break;
    }
    return true;
  };
  host.press(scan::Pause);
  emulator->atBlockPoint();
  EXPECT_GE(step, 5);
  EXPECT_EQ(state().scanLineCounter, lines) << "no scan line ran while paused";
  EXPECT_EQ(machine().cpu.regs.PC, pc);
  EXPECT_EQ(host.title, "zx81 - unpaced");
  EXPECT_NE(std::find(host.titles.begin(), host.titles.end(), "zx81 - unpaced - paused"),
            host.titles.end());
}

TEST_F(ShellTest, EscapeWhilePausedEndsTheProgram) {
  start();
  int step = 0;
  host.onWait = [&](TestHost& h) {
    if (step++ == 0) {
      h.release(scan::Pause);
    } else {
      h.press(scan::Escape);
    }
    return true;
  };
  host.press(scan::Pause);
  EXPECT_THROW(emulator->atBlockPoint(), ProgramExit);
}

TEST_F(ShellTest, PauseResumesWhenNoKeyCanEverCome) {
  start();
  host.press(scan::Pause);  // no onWait: nothing will ever be pressed again
  emulator->atBlockPoint();
  EXPECT_EQ(host.title, "zx81 - unpaced");
}

TEST_F(ShellTest, TheDebuggerNamesItselfInTheTitleWhileItHolds) {
  start();
  std::vector<std::string> seen;
  host.onWait = [&](TestHost& h) {
    seen.push_back(h.title);
    h.press(scan::Escape);  // Go
    return seen.size() < 50;
  };
  host.press(scan::F10);
  emulator->atBlockPoint();
  host.release(scan::F10);
  EXPECT_THROW(while (true) emulator->runScanLine(), ProgramExit);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "zx81 - unpaced - debugger");
}

struct TitleCase {
  TitleFacts facts;
  std::string title;
};

class WindowTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitleTest, SaysWhatHolds) { EXPECT_EQ(windowTitle(GetParam().facts), GetParam().title); }

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowTitleTest,
    ::testing::Values(
        TitleCase{{}, "zx81 - unpaced"},
        TitleCase{{"games/frogging.p", true, false, false, ""}, "zx81 - frogging.p - paced"},
        TitleCase{{"C:\\zx\\DIG.P", false, true, false, ""}, "zx81 - DIG.P - unpaced - paused"},
        TitleCase{{"DEMO", true, true, true, ""}, "zx81 - DEMO - paced - paused - debugger"},
        TitleCase{{"", false, false, false, "no ROM"}, "zx81 - unpaced - no ROM"},
        TitleCase{{"DEMO", true, false, false, "", true}, "zx81 - DEMO - paced - printing"}));

// ---- dropped files ----

TEST(DroppedFiles, OnlyReadableNonEmptyProgramFilesAreTaken) {
  const fs::path dir = fs::path(zx81::test::processTempDir()) / "drops";
  fs::create_directories(dir);
  const auto make = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  EXPECT_EQ(droppedFileProblem(make("game.p", "x")), "");
  EXPECT_EQ(droppedFileProblem(make("GAME.P", "x")), "");
  EXPECT_EQ(droppedFileProblem(make("game.81", "x")), "");
  EXPECT_NE(droppedFileProblem(make("shot.png", "x")).find("not a program file"), std::string::npos);
  EXPECT_NE(droppedFileProblem(make("empty.p", "")).find("empty"), std::string::npos);
  EXPECT_NE(droppedFileProblem((dir / "missing.p").string()).find("not a regular file"),
            std::string::npos);
  fs::create_directories(dir / "folder.p");
  EXPECT_NE(droppedFileProblem((dir / "folder.p").string()).find("not a regular file"),
            std::string::npos);
}

TEST_F(ShellTest, ADroppedProgramResetsTheMachineAndTypesLoadQuoteQuote) {
  const fs::path file = fs::path(zx81::test::processTempDir()) / "dropped.p";
  std::ofstream(file, std::ios::binary) << "program";
  start();
  for (int i = 0; i < 600; ++i) emulator->runScanLine();
  machine().cpu.memory.bytes[0x5000] = 0x42;
  host.droppedFile = file.string();
  ::testing::internal::CaptureStderr();
  emulator->atBlockPoint();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("loading " + file.string()), std::string::npos) << err;
  EXPECT_EQ(machine().cpu.memory.bytes[0x5000], 0) << "reset";
  EXPECT_EQ(machine().programName(), file.string());
  EXPECT_EQ(host.title, "zx81 - dropped.p - unpaced");
  // J, then SHIFT-P twice, then NEWLINE, from the ROM's usual start delay on.
  std::vector<std::vector<uint8_t>> pressed;
  KeyStateTable before = host.keyStates;
  for (int block = 0; block < 60 * 5; ++block) {
    for (int i = 0; i < 256; ++i) emulator->runScanLine();
    emulator->atBlockPoint();
    std::vector<uint8_t> down;
    for (int code = 0; code < 128; ++code) {
      if ((host.keyStates[code] & 0x80) && !(before[code] & 0x80)) down.push_back(code);
    }
    if (!down.empty()) pressed.push_back(down);
    before = host.keyStates;
  }
  const std::vector<std::vector<uint8_t>> expected = {
      {scan::J}, {scan::Apostrophe}, {scan::Apostrophe}, {scan::Enter}};
  EXPECT_EQ(pressed, expected);
}

TEST_F(ShellTest, ADroppedFileThatIsNoProgramChangesNothing) {
  const fs::path file = fs::path(zx81::test::processTempDir()) / "picture.png";
  std::ofstream(file, std::ios::binary) << "png";
  options.programName = "KEPT";
  start();
  for (int i = 0; i < 600; ++i) emulator->runScanLine();
  machine().cpu.memory.bytes[0x5000] = 0x42;
  const uint32_t lines = state().scanLineCounter;
  host.droppedFile = file.string();
  ::testing::internal::CaptureStderr();
  emulator->atBlockPoint();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("not a program file"), std::string::npos) << err;
  EXPECT_EQ(machine().cpu.memory.bytes[0x5000], 0x42);
  EXPECT_EQ(state().scanLineCounter, lines);
  EXPECT_EQ(machine().programName(), "KEPT");
}

}  // namespace
}  // namespace zx81::testing
