// The menu's moves held down: keys, the d-pad and the shoulder buttons repeat by the host's
// clock (the test host's, moved a millisecond a wait), stop at the ends of a list, and
// stop when let go; Home, End and the pages in a long file list.

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "MenuKeyDriver.h"
#include "ShellFixture.h"
#include "host/ScanCodes.h"
#include "shell/menu/HeldRepeat.h"
#include "shell/menu/MenuScreen.h"
#include "shell/menu/WindowMenu.h"

namespace zx81::testing {
namespace {

namespace fs = std::filesystem;
namespace sc = zx81::scan;

constexpr uint64_t kMillisecond = 1000;
constexpr int kFiles = 60;  // "../" and these: three pages and more

// The moves a hold of this long makes: the press's own, then one at the first delay and
// one every interval after it.
int movesOfHold(uint64_t micros) {
  if (micros < HeldRepeat::kFirstDelayMicros) return 1;
  return 2 + static_cast<int>((micros - HeldRepeat::kFirstDelayMicros) / HeldRepeat::kIntervalMicros);
}

class MenuRepeatTest : public ShellTest {
 protected:
  void SetUp() override {
    dir = fs::path(zx81::test::processTempDir()) / ("menu-repeat-" + std::string(
        ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int i = 0; i < kFiles; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "game%02d.p", i);
      std::ofstream(dir / name) << "program";
    }
    here = fs::current_path();
    fs::current_path(dir);
    keys.microsPerWait = kMillisecond;
    start();
  }
  void TearDown() override { fs::current_path(here); }

  // The selection the steps queued leave, then Escape out of the browser and the menu.
  int selectedAfter() {
    int selected = -1;
    keys.steps.push_back([&](TestHost&) { selected = emulator->menu().model().level().selected; });
    keys.taps({sc::Escape, sc::Escape});
    keys.openMenu(host, *emulator);
    EXPECT_TRUE(keys.steps.empty()) << "the menu closed early";
    return selected;
  }
  void intoBrowser() { keys.taps({sc::Enter}); }

  fs::path dir, here;
  MenuKeyDriver keys;
};

struct HoldCase {
  const char* name;
  uint8_t key;
  uint64_t heldMicros;
  int step;  // lines a move goes
  friend void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }
};

class HeldKeyTest : public MenuRepeatTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HeldKeyTest, MovesOnceAtOnceThenAfterTheFirstDelayEveryInterval) {
  const HoldCase& c = GetParam();
  intoBrowser();
  keys.hold(c.key, c.heldMicros);
  const int selected = selectedAfter();
  const int expected = std::min(kFiles, movesOfHold(c.heldMicros) * c.step);
  EXPECT_NEAR(selected, expected, c.step) << "held " << c.heldMicros / kMillisecond << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Holds, HeldKeyTest,
    ::testing::Values(HoldCase{"ATap", sc::Keypad2, 50 * kMillisecond, 1},
                      HoldCase{"JustUnderTheFirstDelay", sc::Keypad2, 350 * kMillisecond, 1},
                      HoldCase{"OneSecond", sc::Keypad2, 1000 * kMillisecond, 1},
                      HoldCase{"TwoAndAHalfSeconds", sc::Keypad2, 2500 * kMillisecond, 1},
                      HoldCase{"PageDownForHalfASecond", sc::Keypad3, 500 * kMillisecond, kMenuListRows - 1},
                      // Held long past the end: there it stays, never round to the top.
                      HoldCase{"PastTheEnd", sc::Keypad2, 8000 * kMillisecond, 1}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

TEST_F(MenuRepeatTest, UpHeldFromTheBottomStopsAtTheTop) {
  intoBrowser();
  keys.taps({sc::Keypad1});  // End
  keys.hold(sc::Keypad8, 8000 * kMillisecond);
  EXPECT_EQ(selectedAfter(), 0);
}

TEST_F(MenuRepeatTest, ASinglePressStillGoesRoundTheEnds) {
  keys.taps({sc::Keypad8});  // the top level: from its first item to its last
  int selected = -1, count = 0;
  keys.seen = [&](TestHost&) {
    if (selected < 0 && keys.steps.size() == 1) {
      selected = emulator->menu().model().level().selected;
      count = emulator->menu().model().count();
    }
  };
  keys.taps({sc::Escape});
  keys.openMenu(host, *emulator);
  EXPECT_EQ(selected, count - 1);
}

TEST_F(MenuRepeatTest, LettingGoStopsTheRepeat) {
  intoBrowser();
  keys.hold(sc::Keypad2, 100 * kMillisecond);
  keys.idle(2000);  // two seconds with nothing held
  EXPECT_EQ(selectedAfter(), 1);
}

TEST_F(MenuRepeatTest, HomeAndEndGoToTheEndsOfTheFileList) {
  intoBrowser();
  keys.taps({sc::Keypad1});
  int atEnd = -1;
  keys.steps.push_back([&](TestHost&) { atEnd = emulator->menu().model().level().selected; });
  keys.taps({sc::Keypad7});
  EXPECT_EQ(selectedAfter(), 0);
  EXPECT_EQ(atEnd, kFiles);  // "../" then the files
}

// The controller's moves, as the host's state for them.
void setPad(TestHost& h, uint8_t joystick, uint8_t buttons) {
  h.joystick.held = joystick;
  h.menuButtons.held = buttons;
}

TEST_F(MenuRepeatTest, TheDpadHeldRepeatsAsTheKeysDo) {
  intoBrowser();
  keys.steps.push_back([](TestHost& h) { setPad(h, JoystickState::kDown, 0); });
  keys.idle(1000);
  keys.steps.push_back([](TestHost& h) { setPad(h, 0, 0); });
  EXPECT_NEAR(selectedAfter(), movesOfHold(1000 * kMillisecond), 1);
}

TEST_F(MenuRepeatTest, TheShouldersPageDownAndUpAndRepeatHeld) {
  const int page = kMenuListRows - 1;
  intoBrowser();
  keys.steps.push_back([](TestHost& h) { setPad(h, 0, MenuButtons::kPageDown); });
  keys.steps.push_back([](TestHost& h) { setPad(h, 0, 0); });
  int afterRb = -1;
  keys.steps.push_back([&](TestHost&) { afterRb = emulator->menu().model().level().selected; });
  keys.steps.push_back([](TestHost& h) { setPad(h, 0, MenuButtons::kPageDown); });
  keys.idle(450);  // past the first delay, not yet an interval after it: one page more
  keys.steps.push_back([](TestHost& h) { setPad(h, 0, 0); });
  int afterHeld = -1;
  keys.steps.push_back([&](TestHost&) { afterHeld = emulator->menu().model().level().selected; });
  keys.steps.push_back([](TestHost& h) { setPad(h, 0, MenuButtons::kPageUp); });
  keys.steps.push_back([](TestHost& h) { setPad(h, 0, 0); });
  const int last = selectedAfter();
  EXPECT_EQ(afterRb, page);
  EXPECT_EQ(afterHeld, 3 * page);
  EXPECT_EQ(last, afterHeld - page);
}

}  // namespace
}  // namespace zx81::testing
