#include "shell/KeyScript.h"

#include <gtest/gtest.h>

#include "host/ScanCodes.h"

namespace zx81 {
namespace {

using Keys = std::vector<uint8_t>;
constexpr uint8_t kShift = scan::LeftShift;

KeyStroke keys(Keys k) { return {std::move(k), 0}; }
KeyStroke wait(uint32_t lines) { return {{}, lines}; }

struct ParseCase {
  const char* text;
  std::vector<KeyStroke> strokes;
};

class KeyScriptParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(KeyScriptParseTest, GivesTheKeysOfEachCharacter) {
  const KeyScriptParse parsed = parseKeyScript(GetParam().text);
  EXPECT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.strokes, GetParam().strokes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyScriptParseTest,
    ::testing::Values(
        ParseCase{"p", {keys({scan::P})}}, ParseCase{"P", {keys({scan::P})}},
        ParseCase{"z9", {keys({scan::Z}), keys({scan::Digit9})}},
        ParseCase{"01", {keys({scan::Digit0}), keys({scan::Digit1})}},
        ParseCase{" .", {keys({scan::Space}), keys({scan::FullStop})}},
        ParseCase{";", {keys({scan::Semicolon})}},
        ParseCase{":", {keys({kShift, scan::Semicolon})}},
        ParseCase{",", {keys({scan::Comma})}}, ParseCase{"-", {keys({scan::Minus})}},
        ParseCase{"=", {keys({scan::Equals})}},
        ParseCase{"+", {keys({kShift, scan::Equals})}},
        ParseCase{"\"", {keys({scan::Apostrophe})}},
        ParseCase{"'", {keys({scan::Apostrophe})}},
        ParseCase{"()", {keys({scan::LeftBracket}), keys({scan::RightBracket})}},
        ParseCase{"\\n", {keys({scan::Enter})}}, ParseCase{"\n", {keys({scan::Enter})}},
        ParseCase{"{enter}", {keys({scan::Enter})}},
        ParseCase{"{ Enter }", {keys({scan::Enter})}},
        ParseCase{"{kp-plus}{f10}{F12}",
                  {keys({scan::KeypadPlus}), keys({scan::F10}), keys({scan::F12})}},
        ParseCase{"{left}{right}{up}{down}",
                  {keys({scan::Keypad4}), keys({scan::Keypad6}), keys({scan::Keypad8}),
                   keys({scan::Keypad2})}},
        ParseCase{"{backspace}{escape}{shift}",
                  {keys({scan::Backspace}), keys({scan::Escape}), keys({kShift})}},
        ParseCase{"{ctrl+alt+5}", {keys({scan::Ctrl, scan::Alt, scan::Digit5})}},
        ParseCase{"{shift+b}", {keys({kShift, scan::B})}},
        ParseCase{"{wait 2}", {wait(31401)}}, ParseCase{"{wait 0.5}", {wait(7850)}},
        ParseCase{"{WAIT 0}", {wait(0)}}, ParseCase{"{wait .5}", {wait(7850)}},
        ParseCase{"{wait 2e-1}", {wait(3140)}}, ParseCase{"{wait 3.}", {wait(47101)}},
        ParseCase{"p2+2\\n", {keys({scan::P}), keys({scan::Digit2}), keys({kShift, scan::Equals}),
                              keys({scan::Digit2}), keys({scan::Enter})}},
        ParseCase{"\xC2\xA3", {keys({kShift, scan::Space})}},  // £ is SHIFT SPACE
        ParseCase{"1\xC2\xA3" "2", {keys({scan::Digit1}), keys({kShift, scan::Space}), keys({scan::Digit2})}},
        ParseCase{"", {}}));

class KeyScriptErrorTest : public ::testing::TestWithParam<const char*> {};

TEST_P(KeyScriptErrorTest, IsRefusedWithAMessage) {
  const KeyScriptParse parsed = parseKeyScript(GetParam());
  EXPECT_NE(parsed.error, "");
  EXPECT_TRUE(parsed.strokes.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, KeyScriptErrorTest,
                         ::testing::Values("*", "a/b", "\\", "\\t", "{", "{enter", "}", "{}",
                                           "{bogus}", "{shift+}", "{+a}", "{wait}",
                                           "{wait -1}", "{wait x}", "{wait 1 2}",
                                           "{wait 99999}", "{waiting}", "ab\xE2\x82\xAC", "\xC2",
                                           "\xC2" "a", "{wait 0x1}", "{wait +1}", "{wait 1e}",
                                           "{wait .}", "{wait inf}", "{wait nan}"));

// A character the ZX81 has no key for is named whole, not as the first byte of its UTF-8.
TEST(KeyScriptErrors, NameARefusedCharacterWhole) {
  const KeyScriptParse parsed = parseKeyScript("ab\xE2\x82\xAC");
  EXPECT_NE(parsed.error.find("'\xE2\x82\xAC' at position 3"), std::string::npos) << parsed.error;
}

TEST(PastedText, TypesThePoundSignAndLeavesOutWholeCharactersItHasNoKeyFor) {
  std::string skipped;
  const std::vector<KeyStroke> strokes = pastedStrokes("a\xC2\xA3\xE2\x82\xAC" "b\r\n", skipped);
  const std::vector<KeyStroke> expected = {keys({scan::A}), keys({kShift, scan::Space}), keys({scan::B}),
                                           keys({scan::Enter})};
  EXPECT_EQ(strokes, expected);
  EXPECT_EQ(skipped, "\xE2\x82\xAC");
}

// Steps a script in 256-line points and records when the key first shows held and
// released again.
struct Transition {
  uint64_t line;
  uint8_t key;
  bool held;
};

std::vector<Transition> record(KeyScript& script, const Keys& watched, uint64_t lines) {
  KeyStateTable table{};
  std::vector<Transition> out;
  KeyStateTable before{};
  for (uint64_t now = 256; now <= lines; now += 256) {
    script.advance(256, table);
    for (uint8_t k : watched) {
      if (table[k] != before[k]) out.push_back({now, k, table[k] != 0});
    }
    before = table;
  }
  return out;
}

TEST(KeyScriptTiming, KeysFollowEachOtherWithTheirHoldAndReleaseTimes) {
  KeyScriptTiming timing;
  timing.startLines = 1000;
  timing.holdLines = 600;
  timing.releaseLines = 500;
  timing.perKeyOnTheLineLines = 0;
  KeyScript script(parseKeyScript("ab").strokes, timing);
  const auto t = record(script, {scan::A, scan::B}, 20000);
  ASSERT_EQ(t.size(), 4u);
  // Each delay counts from the point where the previous event was applied.
  EXPECT_EQ(t[0].line, 1024u);  // first point at or after 1000
  EXPECT_TRUE(t[0].held && t[0].key == scan::A);
  EXPECT_EQ(t[1].line, 1024u + 768);  // 600 rounded up to whole points
  EXPECT_FALSE(t[1].held);
  EXPECT_EQ(t[2].line, 1792u + 512);
  EXPECT_TRUE(t[2].held && t[2].key == scan::B);
  EXPECT_EQ(t[3].line, 2304u + 768);
  EXPECT_TRUE(script.finished());
}

TEST(KeyScriptTiming, EnterIsFollowedByALongerPause) {
  KeyScriptTiming timing;
  timing.startLines = 0;
  timing.holdLines = 256;
  timing.releaseLines = 256;
  timing.afterEnterLines = 1000;
  timing.perKeyOnTheLineLines = 0;
  KeyScript script(parseKeyScript("\\na{enter}").strokes, timing);
  const auto t = record(script, {scan::Enter, scan::A}, 10000);
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[1].line, 512u);          // Enter released
  EXPECT_EQ(t[2].line, 512u + 1280);   // 256 + 1,000 later, rounded up to a point
  EXPECT_EQ(t[2].key, scan::A);
  EXPECT_EQ(t[4].line, 2048u + 256);   // {enter} pressed 256 after A's release
  EXPECT_EQ(t[5].line, 2560u);
  EXPECT_TRUE(script.finished()) << "no pause is kept after the last key";
}

// The ROM takes longer over each key of a long line: every key typed since the last Enter
// lengthens the release after it, and Enter starts the count again.
TEST(KeyScriptTiming, TheReleaseGrowsWithTheKeysOnTheLine) {
  KeyScriptTiming timing;
  timing.startLines = 0;
  timing.holdLines = 0;
  timing.releaseLines = 0;
  timing.afterEnterLines = 0;
  timing.perKeyOnTheLineLines = 1000;
  const std::vector<KeyStroke> strokes = parseKeyScript("abc\\nde").strokes;
  KeyScript script(strokes, timing);
  std::vector<uint64_t> pressDelays;
  for (const KeyScript::Event& e : script.events()) {
    if (e.press) pressDelays.push_back(e.delayLines);
  }
  EXPECT_EQ(pressDelays, (std::vector<uint64_t>{0, 1000, 2000, 3000, 0, 1000}));
}

TEST(KeyScriptTiming, WaitsAddEmulatedSecondsBeforeTheNextKey) {
  KeyScriptTiming timing;
  timing.startLines = 0;
  timing.holdLines = 256;
  timing.releaseLines = 256;
  KeyScript script(parseKeyScript("a{wait 1}b{wait 0.5}").strokes, timing);
  const auto t = record(script, {scan::A, scan::B}, 24576);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].line, 256u);
  EXPECT_EQ(t[1].line, 512u);
  // 256 release + 15,700 waited = 15,956: the first point at or after 512 + 15,956.
  EXPECT_EQ(t[2].line, 16640u);
  EXPECT_EQ(t[3].line, 16896u);
  // The closing wait keeps the script going 7,850 lines after the last release: it ends
  // at the point 24,832, one after the last one recorded.
  EXPECT_FALSE(script.finished());
  KeyStateTable table{};
  script.advance(256, table);
  EXPECT_TRUE(script.finished());
}

TEST(KeyScriptTiming, ClosingWaitEndsAfterItsTime) {
  KeyScriptTiming timing;
  timing.startLines = 0;
  KeyScript script(parseKeyScript("{wait 0.1}").strokes, timing);  // 1,563 lines
  KeyStateTable table{};
  int points = 0;
  while (!script.finished()) {
    script.advance(256, table);
    ++points;
  }
  EXPECT_EQ(points, 7);  // 7 * 256 = 1,792 is the first point past 1,563
}

TEST(KeyScriptTiming, ANewlyPressedKeyIsHeldAtLeastOnePointEvenWithZeroHold) {
  KeyScriptTiming timing;
  timing.startLines = 0;
  timing.holdLines = 0;
  timing.releaseLines = 0;
  KeyScript script(parseKeyScript("ab").strokes, timing);
  const auto t = record(script, {scan::A, scan::B}, 2048);
  ASSERT_EQ(t.size(), 4u);
  for (std::size_t i = 1; i < t.size(); ++i) EXPECT_GT(t[i].line, t[i - 1].line);
}

// Whoever looks when the key goes up (the debugger reads Ctrl then) still finds the
// modifier held: it goes down a change before the key and up a change after it.
TEST(KeyScriptTiming, ModifiersGoDownBeforeTheKeyAndUpAfterIt) {
  struct Case {
    const char* text;
    Keys modifiers;
    uint8_t key;
  };
  for (const Case& c : {Case{"+", {kShift}, scan::Equals}, Case{"{ctrl+4}", {scan::Ctrl}, scan::Digit4},
                        Case{"{alt+shift+f}", {scan::Alt, kShift}, scan::F}}) {
    KeyScriptTiming timing;
    timing.startLines = 0;
    KeyScript script(parseKeyScript(c.text).strokes, timing);
    KeyStateTable table{};
    std::vector<KeyStateTable> states;
    while (script.skipToNextEvent(table)) states.push_back(table);
    ASSERT_EQ(states.size(), 4u) << c.text;
    const auto held = [&](std::size_t i, uint8_t code) { return states[i][code] == 0x80; };
    for (uint8_t m : c.modifiers) {
      EXPECT_TRUE(held(0, m) && held(1, m) && held(2, m)) << c.text;
      EXPECT_FALSE(held(3, m)) << c.text;
    }
    EXPECT_FALSE(held(0, c.key)) << c.text << ": the modifier first";
    EXPECT_TRUE(held(1, c.key)) << c.text;
    EXPECT_FALSE(held(2, c.key)) << c.text << ": the key up while the modifier is held";
  }
  // A modifier alone is the key itself: one press, one release.
  KeyScript shift(parseKeyScript("{shift}").strokes);
  EXPECT_EQ(shift.events().size(), 2u);
}

TEST(KeyScriptSkip, WaitsWithoutEmulatedTimeTakeTheNextEventAtOnce) {
  KeyScript script(parseKeyScript("{f2}x").strokes);
  KeyStateTable table{};
  ASSERT_TRUE(script.skipToNextEvent(table));
  EXPECT_EQ(table[scan::F2], 0x80);
  ASSERT_TRUE(script.skipToNextEvent(table));
  EXPECT_EQ(table[scan::F2], 0);
  // After a skip the next delay counts from now: X comes a whole release time later.
  script.advance(256, table);
  EXPECT_EQ(table[scan::X], 0);
  for (uint32_t l = 256; l < KeyScriptTiming{}.releaseLines + 256; l += 256) {
    script.advance(256, table);
  }
  EXPECT_EQ(table[scan::X], 0x80);
  ASSERT_TRUE(script.skipToNextEvent(table));
  EXPECT_EQ(table[scan::X], 0);
  EXPECT_FALSE(script.skipToNextEvent(table));
  EXPECT_TRUE(script.finished());
}

}  // namespace
}  // namespace zx81
