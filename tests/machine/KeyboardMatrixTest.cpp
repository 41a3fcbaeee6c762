#include "MachineTestSupport.h"
#include "host/ScanCodes.h"

namespace zx81::test {
namespace {

constexpr std::pair<int, int> kShift{0, 0};

struct Case {
  const char* name;
  std::vector<uint8_t> held;
  Rows expected;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class KeyboardMatrixTest : public BareMachineTest, public ::testing::WithParamInterface<Case> {};

TEST_P(KeyboardMatrixTest, HeldKeysGiveTheseRows) {
  for (uint8_t code : GetParam().held) keys[code] = 0x80;
  m.rebuildKeyboardRows();
  EXPECT_EQ(m.keyboardRows, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardMatrixTest,
    ::testing::Values(
        Case{"NoKey", {}, pressed({})},
        Case{"LetterQ", {scan::Q}, pressed({{2, 0}})},
        Case{"LettersInTwoRows", {scan::V, scan::H}, pressed({{0, 4}, {6, 4}})},
        Case{"DigitsRunBackwardsInRowFour", {0x0B, 0x07}, pressed({{4, 0}, {4, 4}})},
        Case{"EnterSpaceFullStop", {scan::Enter, scan::Space, scan::FullStop},
             pressed({{6, 0}, {7, 0}, {7, 1}})},
        Case{"RightShiftIsShiftThroughTheMatrix", {scan::RightShift}, pressed({kShift})},
        Case{"LeftShiftIsShiftThroughTheList", {scan::LeftShift}, pressed({kShift})},
        Case{"LeftShiftWithALetter", {scan::LeftShift, scan::A}, pressed({kShift, {1, 0}})},
        Case{"BackspaceIsShiftZero", {scan::Backspace}, pressed({kShift, {4, 0}})},
        Case{"CursorLeftIsShiftFive", {scan::Keypad4}, pressed({kShift, {3, 4}})},
        Case{"CursorUpIsShiftSeven", {scan::Keypad8}, pressed({kShift, {4, 3}})},
        Case{"CursorDownIsShiftSix", {scan::Keypad2}, pressed({kShift, {4, 4}})},
        Case{"CursorRightIsShiftEight", {scan::Keypad6}, pressed({kShift, {4, 2}})},
        Case{"SemicolonIsShiftX", {scan::Semicolon}, pressed({kShift, {0, 2}})},
        Case{"ShiftSemicolonIsShiftZOnly", {scan::LeftShift, scan::Semicolon},
             pressed({kShift, {0, 1}})},
        Case{"RightShiftSemicolonIsShiftZ", {scan::RightShift, scan::Semicolon},
             pressed({kShift, {0, 1}})},
        Case{"CommaIsShiftFullStop", {scan::Comma}, pressed({kShift, {7, 1}})},
        Case{"MinusIsShiftJ", {scan::Minus}, pressed({kShift, {6, 3}})},
        Case{"EqualsIsShiftL", {scan::Equals}, pressed({kShift, {6, 1}})},
        Case{"ShiftEqualsIsShiftKOnly", {scan::LeftShift, scan::Equals}, pressed({kShift, {6, 2}})},
        Case{"ApostropheIsShiftP", {scan::Apostrophe}, pressed({kShift, {5, 0}})},
        Case{"LeftBracketIsShiftI", {scan::LeftBracket}, pressed({kShift, {5, 2}})},
        Case{"RightBracketIsShiftO", {scan::RightBracket}, pressed({kShift, {5, 1}})},
        Case{"OnlyTheEarlierOfTwoCombinations", {scan::Keypad4, scan::Keypad8},
             pressed({kShift, {3, 4}})},
        Case{"LeftShiftWithAnEarlierEntry", {scan::LeftShift, scan::Backspace},
             pressed({kShift, {4, 0}})},
        Case{"CombinationOnTopOfTheMatrix", {scan::Minus, scan::Q}, pressed({kShift, {6, 3}, {2, 0}})}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(KeyCombinationListTest, HoldsTheEntriesAsBytes) {
  // Entry 2 and entry 6, and the list's end.
  const std::vector<uint8_t> entry2 = {0x4B, 1, 0x01, 4, 0x10, 0};
  const std::vector<uint8_t> entry6 = {0xA7, 1, 0x01, 1, 0x02, 0};
  EXPECT_TRUE(std::equal(entry2.begin(), entry2.end(), KeyCombinationList.begin() + 6));
  EXPECT_TRUE(std::equal(entry6.begin(), entry6.end(), KeyCombinationList.begin() + 30));
  const std::vector<uint8_t> tail = {0x2A, 1, 0x01, 0, 0};
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), KeyCombinationList.end() - 5));
}

TEST_F(BareMachineTest, RowsChangeOnlyWhenRebuilt) {
  keys[scan::A] = 0x80;
  EXPECT_EQ(m.keyboardRows[1], 0xFF);
  m.rebuildKeyboardRows();
  EXPECT_EQ(m.keyboardRows[1], 0xFE);
  keys[scan::A] = 0;
  EXPECT_EQ(m.keyboardRows[1], 0xFE);
  m.rebuildKeyboardRows();
  EXPECT_EQ(m.keyboardRows[1], 0xFF);
}

}  // namespace
}  // namespace zx81::test
