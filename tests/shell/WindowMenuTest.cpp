// F9's menu in the running emulator, driven by keys one a wait as a window delivers them:
// it leaves the machine and its picture as they were, opens a file found by its first
// letters, applies machine settings on a reset, saves them as defaults, and Escape leads
// out of every level.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "MenuKeyDriver.h"
#include "ShellFixture.h"
#include "host/ScanCodes.h"
#include "shell/CommandLine.h"
#include "shell/menu/WindowMenu.h"
#include "shell/settings/SettingsDefaults.h"
#include "support/DebuggerScreenReader.h"

namespace zx81::testing {
namespace {

namespace fs = std::filesystem;
namespace sc = zx81::scan;

constexpr uint8_t kUp = sc::Keypad8, kDown = sc::Keypad2, kRight = sc::Keypad6, kEnd = sc::Keypad1;

class WindowMenuTest : public ShellTest {
 protected:
  void runLines(int n) {
    for (int i = 0; i < n; ++i) emulator->runScanLine();
  }
  void openMenu() { keys.openMenu(host, *emulator); }
  MenuKeyDriver keys;
};

TEST_F(WindowMenuTest, OpeningMovingAndClosingLeavesTheMachineAndItsPictureAsTheyWere) {
  start();
  runLines(5000);
  for (std::size_t i = 0; i < host.frameMemory.size(); ++i) host.frameMemory[i] = static_cast<uint8_t>(i * 7);
  const FrameMemory picture = host.frameMemory;
  const std::vector<uint8_t> before = emulator->takeSnapshot(true);
  bool drawn = false;
  std::string secondItem;
  keys.seen = [&](TestHost& h) {
    if (h.frameMemory != picture) drawn = true;
    if (secondItem.empty()) secondItem = DebuggerScreenReader(h.frameMemory, 1).text(4, 3, 6);
  };
  // Into Machine, RAM and the processor changed but not applied, out again; into Open...
  keys.taps({kDown, kDown, sc::Enter, kRight, kDown, kRight, sc::Escape, kUp, kUp, sc::Enter, sc::Escape, sc::Escape});
  openMenu();
  EXPECT_TRUE(drawn);
  EXPECT_EQ(secondItem, "RECENT");
  EXPECT_TRUE(keys.steps.empty());
  EXPECT_EQ(host.frameMemory, picture);
  EXPECT_EQ(emulator->takeSnapshot(true), before);
  EXPECT_EQ(machine().ramKilobytes(), 16);
  EXPECT_EQ(emulator->menu().pending().ramKilobytes, 32);
  EXPECT_EQ(emulator->menu().pending().cpu, CpuMode::Full);
  bool menuTitle = false;
  for (const std::string& t : host.titles) menuTitle |= t.find(" - menu") != std::string::npos;
  EXPECT_TRUE(menuTitle);
  EXPECT_EQ(host.title.find(" - menu"), std::string::npos) << host.title;
}

TEST_F(WindowMenuTest, EscapeGoesBackOneLevelAndClosesAtTheTopWithNoKeyLeftHeld) {
  start();
  keys.taps({sc::Enter, sc::Escape, kDown, kDown, sc::Enter, sc::Escape, sc::Escape});
  const std::size_t menuSteps = keys.steps.size();
  keys.taps({sc::Enter, sc::Enter});  // after the menu has closed: not the menu's
  std::vector<int> depths;
  keys.seen = [&](TestHost&) { depths.push_back(emulator->menu().model().depth()); };
  openMenu();
  EXPECT_EQ(keys.steps.size(), 4u);
  EXPECT_EQ(depths.size(), menuSteps);
  // Into the browser, back at the top, down twice, into Machine, back, closed (the last
  // wait is for Escape's release).
  EXPECT_EQ(depths, (std::vector<int>{1, 2, 2, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1, 1}));
  EXPECT_EQ(host.keyStates[sc::Escape], 0);
}

TEST_F(WindowMenuTest, ANewRamSizeAndProcessorTakeEffectOnResetWithTheseSettings) {
  start();
  keys.taps({kDown, kDown, sc::Enter, kRight, kDown, kRight, sc::Escape, sc::Escape});
  openMenu();
  EXPECT_EQ(machine().ramKilobytes(), 16);
  // Machine again: the choices wait there; the reset is the last item but one.
  keys.taps({kDown, kDown, sc::Enter, kEnd, kUp, sc::Enter, sc::Escape, sc::Escape});
  openMenu();
  EXPECT_EQ(machine().ramKilobytes(), 32);
  EXPECT_EQ(machine().cpuMode, CpuMode::Full);
  EXPECT_EQ(machine().cpu.regs.PC, 0) << "reset";
}

TEST_F(WindowMenuTest, TheChromaWithFourKilobytesIsRefusedWithAReason) {
  start();
  // RAM 16 -> 4 (left twice is 16 -> 4 -> 2; right four times round is 16 -> 32 -> 48 -> 1 -> 2 -> 4).
  keys.taps({kDown, kDown, sc::Enter, kRight, kRight, kRight, kRight, kRight, kDown, kDown, kDown, kRight, kEnd, kUp,
        sc::Enter, sc::Escape, sc::Escape});
  openMenu();
  EXPECT_EQ(emulator->menu().pending().ramKilobytes, 4);
  EXPECT_TRUE(emulator->menu().pending().chroma81);
  EXPECT_EQ(machine().ramKilobytes(), 16);
}

TEST_F(WindowMenuTest, SaveAsDefaultsWritesTheChoicesWhichTheNextStartReads) {
  const fs::path dir = fs::path(zx81::test::processTempDir()) / "menu-settings";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "zx81.conf") << "# my own\nscale = 2\nram = 1\n";
  options.settingsDirectory = dir.string();
  start();
  // Machine: RAM 16 -> 32, TV to 60 Hz, then the last item, Save as defaults.
  keys.taps({kDown, kDown, sc::Enter, kRight, kDown, kDown, kRight, kEnd, sc::Enter, sc::Escape, sc::Escape});
  openMenu();
  std::ifstream in(dir / "zx81.conf");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().rfind("# my own\nscale = 2\nram = 32\n", 0), 0u) << text.str();
  std::ostringstream err;
  const std::vector<std::string> args = argumentsWithSettings({"zx81"}, (dir / "zx81.conf").string(), err);
  EXPECT_EQ(err.str(), "");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  CommandLine parsed;
  std::ostringstream out, perr;
  ASSERT_FALSE(parseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed, out, perr)) << perr.str();
  EXPECT_EQ(parsed.emulator.ramKilobytes, 32);
  EXPECT_EQ(parsed.emulator.tv, TvStandard::Ntsc);
  EXPECT_EQ(parsed.scale, 2);
  EXPECT_EQ(machine().ramKilobytes(), 16) << "saving applies nothing";
}

TEST_F(WindowMenuTest, OpenFindsAFileByItsFirstLettersAndLoadsItAsADropDoes) {
  const fs::path dir = fs::path(zx81::test::processTempDir()) / "menu-open";
  fs::remove_all(dir);
  fs::create_directories(dir / "disks");
  for (const char* name : {"dignut.p", "frogging.p", "notes.txt"}) std::ofstream(dir / name) << "program";
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  start();
  // "di" is the folder (folders first); "dig" the program.
  keys.taps({sc::Enter, sc::D, sc::I, sc::G, sc::Enter});
  openMenu();
  fs::current_path(here);
  EXPECT_EQ(machine().programName(), (dir / "dignut.p").string());
  EXPECT_EQ(emulator->menu().recent().files(), std::vector<std::string>{(dir / "dignut.p").string()});
  EXPECT_TRUE(keys.steps.empty());
}

TEST_F(WindowMenuTest, RestoreLastStaysOpenToSayThereIsNoneAndClosesOnceOneWasSaved) {
  const fs::path dir = fs::path(zx81::test::processTempDir()) / "menu-snapshots";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  start();
  runLines(3000);
  // Snapshots (the sixth item): Restore last, then Save, then Restore last again.
  keys.taps({kDown, kDown, kDown, kDown, kDown, sc::Enter, kDown, sc::Enter});
  const std::size_t first = keys.steps.size();
  keys.taps({kUp, sc::Enter, kDown, sc::Enter});
  keys.taps({kDown});  // after the menu has closed: not the menu's
  std::vector<int> depths;
  keys.seen = [&](TestHost&) { depths.push_back(emulator->menu().model().depth()); };
  openMenu();
  fs::current_path(here);
  EXPECT_EQ(keys.steps.size(), 2u) << "closed by the restore";
  ASSERT_GT(depths.size(), first + 1);
  EXPECT_EQ(depths[first], 2) << "still open after the first Restore last";
  ASSERT_FALSE(emulator->lastSnapshotPath().empty());
  EXPECT_TRUE(fs::exists(dir / emulator->lastSnapshotPath()));
}

}  // namespace
}  // namespace zx81::testing
