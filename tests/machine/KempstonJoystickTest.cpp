// --joystick kempston: port 0x1F reads the joystick active high (right, left, down, up,
// fire in bits 0-4, bits 5-7 zero); the cursor keys and right Ctrl drive it instead of
// the keyboard, and so do the host's game controllers; every other port reads as before.

#include "MachineTestSupport.h"
#include "host/ScanCodes.h"
#include "machine/devices/KempstonJoystick.h"

namespace zx81::test {
namespace {

// The bare machine and the interface alone: no sound board either.
DeviceOptions withoutAddOns() {
  DeviceOptions options;
  options.sound = SoundBoards{false, false, false, false};
  options.addOnHints = false;  // nothing watching the bus either
  return options;
}

DeviceOptions withKempston() {
  DeviceOptions options = withoutAddOns();
  options.kempstonJoystick = true;
  return options;
}

class KempstonTest : public BareMachineTest {
 protected:
  KempstonTest() {
    m.fitAddOns(withKempston());
    m.setJoystickInput(&controllers);
  }
  void hold(std::initializer_list<uint8_t> codes) {
    keys.fill(0);
    for (uint8_t code : codes) keys[code] = 0x80;
    m.rebuildKeyboardRows();
  }
  JoystickState controllers;
};

struct KeyCase {
  const char* name;
  std::vector<uint8_t> held;
  uint8_t reads;
};

class KempstonKeysTest : public KempstonTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KempstonKeysTest, PortReadsTheHeldKeys) {
  keys.fill(0);
  for (uint8_t code : GetParam().held) keys[code] = 0x80;
  m.rebuildKeyboardRows();
  // A8-A15 carry whatever A held: the interface does not look at them.
  for (uint16_t high : {0x00, 0xFF, 0x7F, 0xEE}) {
    EXPECT_EQ(m.readPort(static_cast<uint16_t>(high << 8 | 0x1F)), GetParam().reads)
        << "high byte " << high;
  }
  // The joystick's keys press nothing on the keyboard.
  EXPECT_EQ(m.keyboardRows, pressed({}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KempstonKeysTest,
    ::testing::Values(KeyCase{"Nothing", {}, 0x00},
                      KeyCase{"Right", {scan::Keypad6}, 0x01},
                      KeyCase{"Left", {scan::Keypad4}, 0x02},
                      KeyCase{"Down", {scan::Keypad2}, 0x04},
                      KeyCase{"Up", {scan::Keypad8}, 0x08},
                      KeyCase{"Fire", {scan::RightCtrl}, 0x10},
                      KeyCase{"UpRight", {scan::Keypad8, scan::Keypad6}, 0x09},
                      KeyCase{"DownLeftAndFire", {scan::Keypad2, scan::Keypad4, scan::RightCtrl}, 0x16},
                      KeyCase{"EverythingAtOnce",
                              {scan::Keypad2, scan::Keypad4, scan::Keypad6, scan::Keypad8, scan::RightCtrl},
                              0x1F},
                      // Right Ctrl holds Ctrl as well; Ctrl alone is no fire button.
                      KeyCase{"LeftCtrlIsNoFire", {scan::Ctrl}, 0x00}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(KempstonTest, ControllersAndKeysHoldTheJoystickTogether) {
  controllers.held = JoystickState::kUp | JoystickState::kFire;
  hold({scan::Keypad4});
  EXPECT_EQ(m.readPort(0x001F), 0x1A);
  controllers.held = 0;
  // What a controller lets go of reaches the port when the keys are next taken in.
  EXPECT_EQ(m.readPort(0x001F), 0x1A);
  m.rebuildKeyboardRows();
  EXPECT_EQ(m.readPort(0x001F), 0x02);
}

TEST_F(KempstonTest, OtherKeysStillType) {
  // Backspace is still SHIFT 0, and a digit is itself.
  hold({scan::Backspace, scan::Keypad6});
  EXPECT_EQ(m.keyboardRows, pressed({{0, 0}, {4, 0}}));
  EXPECT_EQ(m.readPort(0x001F), 0x01);
  hold({0x08});  // 7
  EXPECT_EQ(m.keyboardRows, pressed({{4, 3}}));
  EXPECT_EQ(m.readPort(0x001F), 0x00);
}

// The same machine without the interface, with the same keys held: its port reads are what
// the Kempston machine's must be everywhere but at 0x1F.
TEST_F(KempstonTest, EveryOtherPortReadsAsWithoutTheInterface) {
  KeyStateTable plainKeys{};
  CountingHooks plainHooks;
  Zx81Machine plain(plainKeys, plainHooks);
  plain.romPath = m.romPath;
  plain.resetMachine();
  for (const uint8_t code : {scan::Keypad2, scan::Keypad4, scan::Keypad6, scan::Keypad8,
                             scan::RightCtrl, scan::RightShift, scan::A}) {
    keys[code] = 0x80;
    plainKeys[code] = 0x80;
  }
  m.rebuildKeyboardRows();
  plain.setCursorJoystick(true);  // the joystick keys press nothing but 5-8 and 0 here
  plain.rebuildKeyboardRows();
  // Take out what the cursor joystick pressed: the plain machine's keyboard is then the
  // Kempston machine's, whose joystick keys press no key.
  plain.keyboardRows = m.keyboardRows;
  int compared = 0;
  for (uint32_t high : {0x00u, 0x7Fu, 0xFEu, 0xFFu}) {
    for (uint32_t low = 0; low < 256; ++low) {
      if (low == 0x1F) continue;
      const auto port = static_cast<uint16_t>(high << 8 | low);
      ASSERT_EQ(m.readPort(port), plain.readPort(port)) << std::hex << port;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 4 * 255);
  // SHIFT and A are read through the keyboard port as ever.
  EXPECT_EQ(m.readPort(0xFEFE), 0x7E);
  EXPECT_EQ(m.readPort(0xFDFE), 0x7E);
  EXPECT_EQ(m.readPort(0x00FF), 0xFF);
  EXPECT_EQ(m.readPort(0x000F), 0xFF);  // A5 low like 0x1F, but not the interface's port
}

TEST_F(BareMachineTest, WithoutTheInterfacePort1FReadsFfWhateverIsHeld) {
  JoystickState controllers{JoystickState::kAll};
  m.setJoystickInput(&controllers);
  keys[scan::Keypad6] = 0x80;
  keys[scan::RightCtrl] = 0x80;
  m.rebuildKeyboardRows();
  EXPECT_EQ(m.readPort(0x001F), 0xFF);
  EXPECT_EQ(m.readPort(0xFF1F), 0xFF);
  // Nor do the controllers press anything without a joystick: the cursor key moves the
  // BASIC cursor (SHIFT 8) and right Ctrl is nothing.
  EXPECT_EQ(m.keyboardRows, pressed({{0, 0}, {4, 2}}));
}

struct ControllerCase {
  const char* name;
  uint8_t held;
  Rows expected;
};

class CursorControllerTest : public BareMachineTest,
                             public ::testing::WithParamInterface<ControllerCase> {};

// With --joystick cursor a controller presses 5 6 7 8 and 0 as the cursor keys do.
TEST_P(CursorControllerTest, ControllerPressesTheDigits) {
  JoystickState controllers{GetParam().held};
  m.setCursorJoystick(true);
  m.setJoystickInput(&controllers);
  m.rebuildKeyboardRows();
  EXPECT_EQ(m.keyboardRows, GetParam().expected);
  EXPECT_EQ(m.readPort(0x001F), 0xFF);  // no interface fitted
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CursorControllerTest,
    ::testing::Values(ControllerCase{"Left", JoystickState::kLeft, pressed({{3, 4}})},
                      ControllerCase{"Down", JoystickState::kDown, pressed({{4, 4}})},
                      ControllerCase{"Up", JoystickState::kUp, pressed({{4, 3}})},
                      ControllerCase{"Right", JoystickState::kRight, pressed({{4, 2}})},
                      ControllerCase{"Fire", JoystickState::kFire, pressed({{4, 0}})},
                      ControllerCase{"UpLeftAndFire",
                                     JoystickState::kUp | JoystickState::kLeft | JoystickState::kFire,
                                     pressed({{4, 3}, {3, 4}, {4, 0}})}),
    [](const ::testing::TestParamInfo<ControllerCase>& info) {
      return std::string(info.param.name);
    });

// The tests' own program (fixtures/kempstonlog.asm) reads port 0x1F in a loop and logs
// each new value beside the keyboard's SHIFT and 0-6 half-rows.
TEST_F(KempstonTest, AProgramReadsTheJoystickThroughThePort) {
  const std::vector<uint8_t> program = readWholeFile(ZX81_KEMPSTON_LOG);
  ASSERT_FALSE(program.empty());
  poke(0x4200, program);
  m.cpu.regs.PC = 0x4200;
  auto step = [&](std::initializer_list<uint8_t> codes, uint8_t fromControllers = 0) {
    controllers.held = fromControllers;
    hold(codes);
    runScanLines(4);
  };
  step({});
  step({scan::Keypad6});
  step({scan::Keypad6, scan::Keypad8});
  step({scan::Keypad6, scan::Keypad8, scan::RightCtrl});
  step({scan::Keypad4, scan::Keypad2});
  step({0x08});  // the 7 key: nothing for the joystick, half-row 4 bit 3 for the keyboard
  step({}, JoystickState::kDown | JoystickState::kFire);
  step({scan::Keypad8}, JoystickState::kDown);
  step({}, 0);
  const std::vector<uint8_t> expected = {
      0x00, 0x7F,  // nothing held; the keyboard reads 0x7F (bit 7 low: no tape signal)
      0x01, 0x7F,  // right: no SHIFT, no 8
      0x09, 0x7F,  // up and right
      0x19, 0x7F,  // and fire
      0x06, 0x7F,  // down and left
      0x00, 0x77,  // the 7 key
      0x14, 0x7F,  // a controller's down and fire
      0x0C, 0x7F,  // the up key and a controller's down
      0x00, 0x7F,
      0x00, 0x00,  // nothing more logged
  };
  std::vector<uint8_t> log(expected.size());
  for (std::size_t i = 0; i < log.size(); ++i) log[i] = mem(0x4300 + i);
  EXPECT_EQ(log, expected);
}

// A snapshot's section holds what the switches hold; a fresh interface loaded from it
// reads the same, and bytes it cannot take leave it as it was.
TEST(KempstonJoystickState, RoundTripsAndRefusesWhatItNeverSaved) {
  KempstonJoystick saved;
  saved.setJoystick(JoystickState{JoystickState::kUp | JoystickState::kLeft | JoystickState::kFire});
  std::vector<uint8_t> bytes;
  saved.saveState(bytes);
  KempstonJoystick loaded;
  ASSERT_TRUE(loaded.loadState(bytes.data(), bytes.size(), saved.stateVersion()));
  for (uint16_t port : {0x001F, 0xA51F, 0x00FE, 0x003F}) {
    uint8_t fromSaved = 0xFF;
    uint8_t fromLoaded = 0xFF;
    saved.readPort(port, fromSaved, 0);
    loaded.readPort(port, fromLoaded, 0);
    EXPECT_EQ(fromLoaded, fromSaved) << std::hex << port;
  }
  uint8_t value = 0xFF;
  loaded.readPort(0x001F, value, 0);
  EXPECT_EQ(value, 0x1A);

  const std::vector<std::pair<std::vector<uint8_t>, uint32_t>> refused = {
      {{}, 1}, {{0x01, 0x00}, 1}, {{0x20}, 1}, {{0x80}, 1}, {{0x01}, 2}, {{0x01}, 0}};
  for (const auto& [data, version] : refused) {
    EXPECT_FALSE(loaded.loadState(data.data(), data.size(), version)) << data.size();
    EXPECT_EQ(loaded.held(), saved.held());
  }
}

// The snapshot section goes with the machine's own list: fitted once, named, found.
TEST_F(KempstonTest, TheMachineListsTheInterface) {
  ASSERT_EQ(m.devices().all().size(), 1u);
  EXPECT_STREQ(m.devices().all()[0]->name(), "kempston");
  ASSERT_NE(m.devices().find<KempstonJoystick>(), nullptr);
  m.fitAddOns(withoutAddOns());
  EXPECT_TRUE(m.devices().empty());
  hold({scan::Keypad6});
  EXPECT_EQ(m.readPort(0x001F), 0xFF);
  EXPECT_EQ(m.keyboardRows, pressed({{0, 0}, {4, 2}}));  // the cursor key moves the cursor again
}

}  // namespace
}  // namespace zx81::test
