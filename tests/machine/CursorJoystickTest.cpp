// --joystick cursor: the cursor keys and right Ctrl press 5 6 7 8 and 0 unshifted, all at
// once; the other combinations keep working.

#include "MachineTestSupport.h"
#include "host/ScanCodes.h"

namespace zx81::test {
namespace {

struct Case {
  const char* name;
  std::vector<uint8_t> held;
  Rows expected;
};

class CursorJoystickTest : public BareMachineTest, public ::testing::WithParamInterface<Case> {
 protected:
  CursorJoystickTest() { m.setCursorJoystick(true); }
};

TEST_P(CursorJoystickTest, HeldKeysGiveTheseRows) {
  for (uint8_t code : GetParam().held) keys[code] = 0x80;
  m.rebuildKeyboardRows();
  EXPECT_EQ(m.keyboardRows, GetParam().expected);
}

// 5 is half-row 3 bit 4; 6, 7, 8 and 0 are half-row 4 bits 4, 3, 2 and 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CursorJoystickTest,
    ::testing::Values(
        Case{"LeftIsFive", {scan::Keypad4}, pressed({{3, 4}})},
        Case{"DownIsSix", {scan::Keypad2}, pressed({{4, 4}})},
        Case{"UpIsSeven", {scan::Keypad8}, pressed({{4, 3}})},
        Case{"RightIsEight", {scan::Keypad6}, pressed({{4, 2}})},
        // Right Ctrl holds Ctrl as well; only its own entry fires.
        Case{"RightCtrlIsZero", {scan::Ctrl, scan::RightCtrl}, pressed({{4, 0}})},
        Case{"LeftCtrlIsNothing", {scan::Ctrl}, pressed({})},
        Case{"DiagonalAndFireTogether", {scan::Keypad8, scan::Keypad6, scan::RightCtrl},
             pressed({{4, 3}, {4, 2}, {4, 0}})},
        Case{"BackspaceStillRubsOut", {scan::Backspace}, pressed({{0, 0}, {4, 0}})},
        Case{"ADirectionBesideACombination", {scan::Keypad4, scan::Comma},
             pressed({{3, 4}, {0, 0}, {7, 1}})}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(BareMachineTest, WithoutTheJoystickCursorKeysStayShiftedAndRightCtrlIsNothing) {
  keys[scan::Keypad4] = 0x80;
  keys[scan::RightCtrl] = 0x80;
  m.rebuildKeyboardRows();
  EXPECT_EQ(m.keyboardRows, pressed({{0, 0}, {3, 4}}));
}

}  // namespace
}  // namespace zx81::test
