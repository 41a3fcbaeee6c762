#include "host/ScanCodes.h"

#include <gtest/gtest.h>

namespace zx81 {
namespace {

// USB HID keyboard usages, which SDL's scancodes equal.
struct Mapping {
  int usage;
  uint8_t code;
  const char* key;
};

class ScanCodesTest : public ::testing::TestWithParam<Mapping> {};

TEST_P(ScanCodesTest, GivesTheSetOneCode) {
  EXPECT_EQ(scanCodeFromUsbUsage(GetParam().usage), GetParam().code) << GetParam().key;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ScanCodesTest,
    ::testing::Values(
        Mapping{4, scan::A, "A"}, Mapping{5, scan::B, "B"}, Mapping{16, scan::M, "M"},
        Mapping{29, scan::Z, "Z"}, Mapping{30, scan::Digit1, "1"}, Mapping{38, 0x0A, "9"},
        Mapping{39, scan::Digit0, "0"}, Mapping{40, scan::Enter, "Enter"},
        Mapping{41, scan::Escape, "Escape"}, Mapping{42, scan::Backspace, "Backspace"},
        Mapping{44, scan::Space, "Space"}, Mapping{45, scan::Minus, "-"},
        Mapping{46, scan::Equals, "="}, Mapping{47, scan::LeftBracket, "["},
        Mapping{48, scan::RightBracket, "]"}, Mapping{51, scan::Semicolon, ";"},
        Mapping{52, scan::Apostrophe, "'"}, Mapping{54, scan::Comma, ","},
        Mapping{55, scan::FullStop, "."}, Mapping{58, scan::F1, "F1"},
        Mapping{59, scan::F2, "F2"}, Mapping{62, scan::F5, "F5"}, Mapping{67, scan::F10, "F10"},
        Mapping{68, scan::F11, "F11"}, Mapping{69, scan::F12, "F12"},
        // extended keys act as their keypad twins
        Mapping{82, scan::Keypad8, "Up"}, Mapping{81, scan::Keypad2, "Down"},
        Mapping{80, scan::Keypad4, "Left"}, Mapping{79, scan::Keypad6, "Right"},
        Mapping{74, scan::Keypad7, "Home"}, Mapping{75, scan::Keypad9, "Page Up"},
        Mapping{78, scan::Keypad3, "Page Down"}, Mapping{77, scan::Keypad1, "End"},
        Mapping{87, scan::KeypadPlus, "keypad +"}, Mapping{96, scan::Keypad8, "keypad 8"},
        Mapping{90, scan::Keypad2, "keypad 2"}, Mapping{88, scan::Enter, "keypad Enter"},
        Mapping{224, scan::Ctrl, "left Ctrl"}, Mapping{228, scan::Ctrl, "right Ctrl"},
        Mapping{226, scan::Alt, "left Alt"}, Mapping{230, scan::Alt, "right Alt"},
        Mapping{225, scan::LeftShift, "left Shift"}, Mapping{229, scan::RightShift, "right Shift"},
        Mapping{0, 0, "none"}, Mapping{70, 0, "Print Screen"}, Mapping{-1, 0, "negative"},
        Mapping{5000, 0, "out of range"}));

TEST(ScanCodes, NoUsageGivesACodeWithTheReleaseBit) {
  for (int usage = 0; usage < 300; ++usage) EXPECT_LT(scanCodeFromUsbUsage(usage), 0x80);
}

}  // namespace
}  // namespace zx81
