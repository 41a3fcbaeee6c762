// The window's game controllers as the joystick and as the menu's buttons, on SDL's
// offscreen driver: a controller plugged in and pulled out while the program runs (a
// virtual one, SDL's own), its d-pad, left stick, fire, menu and shoulder buttons, the way they reach
// the Kempston port and the cursor joystick's digits, and the menu they drive with no
// joystick fitted.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/SdlGameControllers.h"
#include "host/SdlHost.h"
#include "shell/Emulator.h"
#include "shell/menu/WindowMenu.h"

namespace zx81 {
namespace {

constexpr uint8_t kRight = JoystickState::kRight, kLeft = JoystickState::kLeft,
                  kDown = JoystickState::kDown, kUp = JoystickState::kUp,
                  kFire = JoystickState::kFire;

// A controller of SDL's virtual joystick driver, plugged in for the test's length.
class VirtualController {
 public:
  VirtualController() {
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index_ < 0) return;
    id_ = SDL_JoystickGetDeviceInstanceID(index_);
    joystick_ = SDL_JoystickOpen(index_);
  }
  ~VirtualController() { unplug(); }
  bool plugged() const { return joystick_ != nullptr; }
  SDL_JoystickID id() const { return id_; }
  void button(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
  }
  void axis(SDL_GameControllerAxis axis, int16_t value) {
    SDL_JoystickSetVirtualAxis(joystick_, axis, value);
  }
  void unplug() {
    if (joystick_ == nullptr) return;
    SDL_JoystickClose(joystick_);
    // Its device index moves when one plugged in before it goes.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
    }
    joystick_ = nullptr;
  }

 private:
  int index_ = -1;
  SDL_JoystickID id_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

class ControllerSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // SDL passes controller events only to a window with the keyboard's focus, as keys;
    // an offscreen window never has it.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    std::string error;
    host = SdlHost::create(SdlOptions{}, error);
    ASSERT_NE(host, nullptr) << error;
    host->setGraphicsMode();
  }
  uint8_t held() {
    host->idle();  // fetches the events
    return host->joystick.held;
  }
  uint8_t menuHeld() {
    host->idle();
    return host->menuButtons.held;
  }
  std::unique_ptr<SdlHost> host;
};

TEST_F(ControllerSdl, AControllerPluggedInWhileRunningDrivesTheJoystickUntilPulledOut) {
  EXPECT_EQ(held(), 0);
  VirtualController pad;
  ASSERT_TRUE(pad.plugged()) << SDL_GetError();
  EXPECT_EQ(held(), 0);  // found, and holding nothing yet
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  EXPECT_EQ(held(), kUp);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
  EXPECT_EQ(held(), kUp | kRight);
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(held(), kUp | kRight | kFire);
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  EXPECT_EQ(held(), kFire);
  // Pulled out while its fire button is down: nothing stays held, and the controller is
  // forgotten (an event still queued under its id does nothing).
  const SDL_JoystickID gone = pad.id();
  pad.unplug();
  EXPECT_EQ(held(), 0);
  SDL_Event late{};
  late.type = SDL_CONTROLLERBUTTONDOWN;
  late.cbutton.which = gone;
  late.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  ASSERT_EQ(SDL_PushEvent(&late), 1) << SDL_GetError();
  EXPECT_EQ(held(), 0);

  // A second one plugged in later is found as well.
  VirtualController again;
  ASSERT_TRUE(again.plugged()) << SDL_GetError();
  EXPECT_EQ(held(), 0);
  again.button(SDL_CONTROLLER_BUTTON_B, true);
  EXPECT_EQ(held(), kFire);
}

TEST_F(ControllerSdl, TwoControllersHoldTheJoystickTogether) {
  VirtualController one;
  VirtualController two;
  ASSERT_TRUE(one.plugged() && two.plugged()) << SDL_GetError();
  held();
  one.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  two.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  EXPECT_EQ(held(), kLeft | kDown);
  two.unplug();
  EXPECT_EQ(held(), kLeft);
}

// Controller events as SDL delivers them, pushed into its queue, for a controller that is
// plugged in: each list of events and what the joystick holds after them.
struct Pushed {
  enum Kind { Down, Up, Axis } kind;
  int what;  // the button or the axis
  int16_t value = 0;
};

struct EventCase {
  const char* name;
  std::vector<Pushed> events;
  uint8_t held;
  uint8_t menu = 0;  // the menu buttons held after them
};

class ControllerEventTest : public ControllerSdl, public ::testing::WithParamInterface<EventCase> {};

TEST_P(ControllerEventTest, HoldsWhatTheEventsSay) {
  VirtualController pad;
  ASSERT_TRUE(pad.plugged()) << SDL_GetError();
  ASSERT_EQ(held(), 0);
  for (const Pushed& p : GetParam().events) {
    SDL_Event event{};
    if (p.kind == Pushed::Axis) {
      event.type = SDL_CONTROLLERAXISMOTION;
      event.caxis.which = pad.id();
      event.caxis.axis = static_cast<Uint8>(p.what);
      event.caxis.value = p.value;
    } else {
      event.type = p.kind == Pushed::Down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
      event.cbutton.which = pad.id();
      event.cbutton.button = static_cast<Uint8>(p.what);
      event.cbutton.state = p.kind == Pushed::Down ? SDL_PRESSED : SDL_RELEASED;
    }
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  EXPECT_EQ(held(), GetParam().held);
  EXPECT_EQ(host->menuButtons.held, GetParam().menu);
}

constexpr int kX = SDL_CONTROLLER_AXIS_LEFTX, kY = SDL_CONTROLLER_AXIS_LEFTY;
constexpr uint8_t kChoose = MenuButtons::kChoose, kBack = MenuButtons::kBack, kMenu = MenuButtons::kMenu,
                  kPageUp = MenuButtons::kPageUp, kPageDown = MenuButtons::kPageDown;

INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerEventTest,
    ::testing::Values(
        EventCase{"DpadRight", {{Pushed::Down, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}}, kRight},
        EventCase{"DpadLeft", {{Pushed::Down, SDL_CONTROLLER_BUTTON_DPAD_LEFT}}, kLeft},
        EventCase{"DpadDown", {{Pushed::Down, SDL_CONTROLLER_BUTTON_DPAD_DOWN}}, kDown},
        EventCase{"DpadUp", {{Pushed::Down, SDL_CONTROLLER_BUTTON_DPAD_UP}}, kUp},
        EventCase{"DpadDiagonal",
                  {{Pushed::Down, SDL_CONTROLLER_BUTTON_DPAD_UP},
                   {Pushed::Down, SDL_CONTROLLER_BUTTON_DPAD_LEFT}},
                  kUp | kLeft},
        EventCase{"DpadLetGo",
                  {{Pushed::Down, SDL_CONTROLLER_BUTTON_DPAD_UP},
                   {Pushed::Up, SDL_CONTROLLER_BUTTON_DPAD_UP}},
                  0},
        EventCase{"AIsFireAndChoose", {{Pushed::Down, SDL_CONTROLLER_BUTTON_A}}, kFire, kChoose},
        EventCase{"BIsFireAndBack", {{Pushed::Down, SDL_CONTROLLER_BUTTON_B}}, kFire, kBack},
        // Fire stays held while either button is.
        EventCase{"AAndBThenALetGo",
                  {{Pushed::Down, SDL_CONTROLLER_BUTTON_A},
                   {Pushed::Down, SDL_CONTROLLER_BUTTON_B},
                   {Pushed::Up, SDL_CONTROLLER_BUTTON_A}},
                  kFire, kBack},
        EventCase{"BothLetGo",
                  {{Pushed::Down, SDL_CONTROLLER_BUTTON_A},
                   {Pushed::Down, SDL_CONTROLLER_BUTTON_B},
                   {Pushed::Up, SDL_CONTROLLER_BUTTON_A},
                   {Pushed::Up, SDL_CONTROLLER_BUTTON_B}},
                  0},
        // Start and Guide are the menu's alone: no fire, no direction.
        EventCase{"StartIsTheMenu", {{Pushed::Down, SDL_CONTROLLER_BUTTON_START}}, 0, kMenu},
        EventCase{"GuideIsTheMenu", {{Pushed::Down, SDL_CONTROLLER_BUTTON_GUIDE}}, 0, kMenu},
        EventCase{"StartHeldWhileGuideLetGo",
                  {{Pushed::Down, SDL_CONTROLLER_BUTTON_START},
                   {Pushed::Down, SDL_CONTROLLER_BUTTON_GUIDE},
                   {Pushed::Up, SDL_CONTROLLER_BUTTON_GUIDE}},
                  0, kMenu},
        EventCase{"OtherButtonsAreNothing",
                  {{Pushed::Down, SDL_CONTROLLER_BUTTON_X},
                   {Pushed::Down, SDL_CONTROLLER_BUTTON_Y},
                   {Pushed::Down, SDL_CONTROLLER_BUTTON_BACK},
                   {Pushed::Down, SDL_CONTROLLER_BUTTON_LEFTSTICK}},
                  0},
        // The shoulders page the menu's lists, and are nothing for the joystick.
        EventCase{"LeftShoulderIsPageUp", {{Pushed::Down, SDL_CONTROLLER_BUTTON_LEFTSHOULDER}}, 0, kPageUp},
        EventCase{"RightShoulderIsPageDown", {{Pushed::Down, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}}, 0, kPageDown},
        EventCase{"BothShouldersLetGo",
                  {{Pushed::Down, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
                   {Pushed::Down, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
                   {Pushed::Up, SDL_CONTROLLER_BUTTON_LEFTSHOULDER}},
                  0, kPageDown},
        EventCase{"StickInsideTheDeadZone", {{Pushed::Axis, kX, 7000}, {Pushed::Axis, kY, -3000}}, 0},
        EventCase{"StickRight", {{Pushed::Axis, kX, 20000}}, kRight},
        EventCase{"StickFullyLeft", {{Pushed::Axis, kX, -32768}}, kLeft},
        EventCase{"StickDown", {{Pushed::Axis, kY, 20000}}, kDown},
        EventCase{"StickUpLeft", {{Pushed::Axis, kX, -20000}, {Pushed::Axis, kY, -20000}}, kUp | kLeft},
        // A push a little off straight right is right alone.
        EventCase{"StickRightABitUp", {{Pushed::Axis, kX, 30000}, {Pushed::Axis, kY, -9000}}, kRight},
        EventCase{"StickBackToTheMiddle", {{Pushed::Axis, kX, 30000}, {Pushed::Axis, kX, 0}}, 0},
        EventCase{"TheRightStickIsNothing",
                  {{Pushed::Axis, SDL_CONTROLLER_AXIS_RIGHTX, 30000},
                   {Pushed::Axis, SDL_CONTROLLER_AXIS_RIGHTY, 30000}},
                  0},
        EventCase{"DpadAndStickTogether",
                  {{Pushed::Down, SDL_CONTROLLER_BUTTON_DPAD_DOWN}, {Pushed::Axis, kX, -25000},
                   {Pushed::Down, SDL_CONTROLLER_BUTTON_A}},
                  kDown | kLeft | kFire, kChoose}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST_F(ControllerSdl, EventsOfAControllerNeverOpenedAreLeftAlone) {
  SDL_Event event{};
  event.type = SDL_CONTROLLERBUTTONDOWN;
  event.cbutton.which = 12345;
  event.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  EXPECT_EQ(held(), 0);
}

// Runs the emulator's main loop for some scan lines, fetching the window's events first.
void runLines(Emulator& emulator, SdlHost& host, int lines) {
  host.idle();
  for (int i = 0; i < lines; ++i) {
    emulator.runScanLine();
    if ((emulator.machine().state.scanLineCounter & 255) == 0) emulator.atBlockPoint();
  }
}

TEST_F(ControllerSdl, TheKempstonPortReadsTheController) {
  EmulatorOptions options;
  options.romPath = "/nonexistent/zx81-test-no-rom";
  options.devices.kempstonJoystick = true;
  Emulator emulator(*host, options);
  emulator.startUp();
  VirtualController pad;
  ASSERT_TRUE(pad.plugged()) << SDL_GetError();
  runLines(emulator, *host, 512);
  EXPECT_EQ(emulator.machine().readPort(0x001F), 0x00);
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
  pad.button(SDL_CONTROLLER_BUTTON_B, true);
  runLines(emulator, *host, 512);
  EXPECT_EQ(emulator.machine().readPort(0x001F), kDown | kLeft | kFire);
  EXPECT_EQ(emulator.machine().keyboardRows, (std::array<uint8_t, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                                      0xFF, 0xFF, 0xFF}));
  pad.unplug();
  runLines(emulator, *host, 512);
  EXPECT_EQ(emulator.machine().readPort(0x001F), 0x00);
}

TEST_F(ControllerSdl, AsACursorJoystickTheControllerPressesTheDigits) {
  EmulatorOptions options;
  options.romPath = "/nonexistent/zx81-test-no-rom";
  options.cursorJoystick = true;
  Emulator emulator(*host, options);
  emulator.startUp();
  VirtualController pad;
  ASSERT_TRUE(pad.plugged()) << SDL_GetError();
  runLines(emulator, *host, 512);
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  runLines(emulator, *host, 512);
  // 8 and 0: half-row 4, bits 2 and 0; no SHIFT.
  EXPECT_EQ(emulator.machine().keyboardRows, (std::array<uint8_t, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFA,
                                                                      0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(emulator.machine().readPort(0x001F), 0xFF);
}

TEST_F(ControllerSdl, WithoutAJoystickTheControllerDoesNothing) {
  EmulatorOptions options;
  options.romPath = "/nonexistent/zx81-test-no-rom";
  Emulator emulator(*host, options);
  emulator.startUp();
  VirtualController pad;
  ASSERT_TRUE(pad.plugged()) << SDL_GetError();
  runLines(emulator, *host, 512);
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  runLines(emulator, *host, 512);
  EXPECT_EQ(host->joystick.held, kRight | kFire);  // the host sees it; the ZX81 does not
  EXPECT_EQ(emulator.machine().keyboardRows, (std::array<uint8_t, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                                      0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(emulator.machine().readPort(0x001F), 0xFF);
}

// A window host whose every key wait first moves a controller on, a step a wait, as a
// player would while the menu waits for them.
class SteppedSdlHost : public SdlHost {
 public:
  SteppedSdlHost() : SdlHost(SdlOptions{}) {}
  std::deque<std::function<void()>> steps;
  std::function<void()> seen;  // at every wait, before its step
  std::vector<std::string> titles;
  bool waitForInput() override {
    if (seen) seen();
    if (steps.empty()) {
      // Nothing left to do and still waiting: the menu never closed.
      ADD_FAILURE() << "still waiting once every step was taken";
      throw ProgramExit{1};
    }
    const std::function<void()> step = steps.front();
    steps.pop_front();
    step();
    return SdlHost::waitForInput();
  }
  void setTitle(const std::string& title) override {
    titles.push_back(title);
    SdlHost::setTitle(title);
  }
};

TEST(ControllerMenu, WithoutAJoystickAControllerOpensDrivesAndClosesTheMenuAndNothingElse) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  // The window's host is made here as the web page's is: SDL started first.
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
  SteppedSdlHost host;
  host.setGraphicsMode();
  EmulatorOptions options;
  options.romPath = "/nonexistent/zx81-test-no-rom";
  Emulator emulator(host, options);
  emulator.startUp();
  VirtualController pad;
  ASSERT_TRUE(pad.plugged()) << SDL_GetError();
  runLines(emulator, host, 512);

  const auto button = [&](SDL_GameControllerButton b, bool down) {
    host.steps.push_back([&pad, b, down] { pad.button(b, down); });
  };
  const auto tap = [&](SDL_GameControllerButton b) {
    button(b, true);
    button(b, false);
  };
  // Start's release opens it; then down twice (the stick, the d-pad), A into Machine, B
  // back out, down again, Start to close.
  button(SDL_CONTROLLER_BUTTON_START, false);
  host.steps.push_back([&pad] { pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 30000); });
  host.steps.push_back([&pad] { pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0); });
  tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  tap(SDL_CONTROLLER_BUTTON_A);
  tap(SDL_CONTROLLER_BUTTON_B);
  tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  button(SDL_CONTROLLER_BUTTON_START, true);
  button(SDL_CONTROLLER_BUTTON_START, false);  // the menu waits for it before it goes
  std::vector<std::pair<int, int>> seen;  // the menu's depth and selection at each wait
  bool keyHeld = false;
  host.seen = [&] {
    seen.emplace_back(emulator.menu().model().depth(), emulator.menu().model().level().selected);
    for (uint8_t state : host.keyStates) keyHeld |= state != 0;
  };
  pad.button(SDL_CONTROLLER_BUTTON_START, true);
  runLines(emulator, host, 512);
  EXPECT_TRUE(host.steps.empty());
  ASSERT_FALSE(seen.empty());
  // Into Machine (depth 2) and out of it, the third item selected at the end.
  EXPECT_EQ(seen.back(), (std::pair<int, int>{1, 3}));
  bool inMachine = false;
  for (const auto& [depth, selected] : seen) inMachine |= depth == 2;
  EXPECT_TRUE(inMachine);
  bool menuTitle = false;
  for (const std::string& t : host.titles) menuTitle |= t.find(" - menu") != std::string::npos;
  EXPECT_TRUE(menuTitle);
  EXPECT_EQ(host.titles.back().find(" - menu"), std::string::npos) << "closed";
  // Nothing reached the machine: no key, no port, the same machine as before.
  EXPECT_FALSE(keyHeld);
  EXPECT_EQ(emulator.machine().keyboardRows, (std::array<uint8_t, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                                      0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(emulator.machine().readPort(0x001F), 0xFF);
  pad.unplug();
  host.setTextMode();
}

TEST(ControllerMenu, WithAKempstonJoystickBClosesTheMenuAndItsFireNeverReachesTheMachine) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
  SteppedSdlHost host;
  host.setGraphicsMode();
  EmulatorOptions options;
  options.romPath = "/nonexistent/zx81-test-no-rom";
  options.devices.kempstonJoystick = true;
  Emulator emulator(host, options);
  emulator.startUp();
  VirtualController pad;
  ASSERT_TRUE(pad.plugged()) << SDL_GetError();
  runLines(emulator, host, 512);
  // Start's release opens it; B at the top closes it, and the menu waits for B's release
  // (the last step) before the machine goes on.
  host.steps.push_back([&pad] { pad.button(SDL_CONTROLLER_BUTTON_START, false); });
  host.steps.push_back([&pad] { pad.button(SDL_CONTROLLER_BUTTON_B, true); });
  host.steps.push_back([&pad] { pad.button(SDL_CONTROLLER_BUTTON_B, false); });
  pad.button(SDL_CONTROLLER_BUTTON_START, true);
  runLines(emulator, host, 512);
  EXPECT_TRUE(host.steps.empty()) << "B's release was waited for in the menu";
  EXPECT_EQ(emulator.machine().readPort(0x001F), 0x00);
  // The joystick is the machine's again.
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  runLines(emulator, host, 512);
  EXPECT_EQ(emulator.machine().readPort(0x001F), kFire);
  pad.unplug();
  host.setTextMode();
}

}  // namespace
}  // namespace zx81
