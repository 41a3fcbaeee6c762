#include <gtest/gtest.h>

#include <memory>
#include <initializer_list>
#include <set>
#include <vector>

#include "support/DebuggerScreenReader.h"
#include "DebuggerTestRig.h"
#include "debugger/Font.h"
#include "debugger/TextOutput.h"

namespace zx81 {
namespace {

constexpr uint8_t kBackground = 0x55;  // a colour no test draws with

class TextOutputTest : public ::testing::Test {
 protected:
  TextOutputTest() {
    frame->fill(kBackground);
    out.frame = frame->data();
  }

  uint8_t pixel(int x, int y) const { return (*frame)[y * kFrameWidth + x]; }
  // Every pixel of a cell.
  Glyph cellBits(int row, int column, uint8_t ink) const {
    Glyph g{};
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (pixel(column * 8 + x, row * 8 + y) == ink) g[y] |= static_cast<uint8_t>(0x80 >> x);
      }
    }
    return g;
  }
  bool cellAll(int row, int column, uint8_t colour) const {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (pixel(column * 8 + x, row * 8 + y) != colour) return false;
      }
    }
    return true;
  }

  std::unique_ptr<FrameMemory> frame = std::make_unique<FrameMemory>();
  TextOutputState out;
};

TEST(FontTest, GlyphsAreDistinctAndKeepTheirGaps) {
  std::set<Glyph> seen;
  for (int i = 0; i < kFontGlyphCount; ++i) {
    const char c = FontCharacters[i];
    EXPECT_TRUE(seen.insert(FontGlyphs[i]).second) << "glyph of '" << c << "' repeats";
    if (c == '[' || c == ']' || c == '{') continue;
    EXPECT_EQ(FontGlyphs[i][7], 0) << "bottom row of '" << c << "'";
    for (int row = 0; row < 8; ++row) {
      EXPECT_EQ(FontGlyphs[i][row] & 0x01, 0) << "right column of '" << c << "'";
    }
    if (c != ' ') {
      int ink = 0;
      for (uint8_t b : FontGlyphs[i]) ink += __builtin_popcount(b);
      EXPECT_GE(ink, 4) << "'" << c << "' is nearly empty";
    }
  }
  EXPECT_EQ(FontGlyphs[0], Glyph{}) << "the space";
}

// The frame is joined from these three pieces, so their bytes are fixed.
TEST(FontTest, LineDrawingPiecesJoinUp) {
  EXPECT_EQ(FontGlyphs[fontGlyphIndex('[')], (Glyph{0, 0, 0, 0xFF, 0xFF, 0, 0, 0}));
  EXPECT_EQ(FontGlyphs[fontGlyphIndex(']')],
            (Glyph{0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}));
  EXPECT_EQ(FontGlyphs[fontGlyphIndex('{')], (Glyph{0x18, 0x18, 0x18, 0xFF, 0xFF, 0, 0, 0}));
}

TEST(FontTest, ZeroIsSlashedAndDiffersFromO) {
  const Glyph& zero = FontGlyphs[fontGlyphIndex('0')];
  const Glyph& o = FontGlyphs[fontGlyphIndex('O')];
  ASSERT_NE(zero, o);
  // The slash puts ink inside the ring, which the O leaves empty.
  int inside = 0;
  for (int row = 2; row <= 4; ++row) inside += __builtin_popcount(zero[row] & 0x38);
  EXPECT_GE(inside, 2);
}

TEST_F(TextOutputTest, CharacterIsDrawnInInkOnPaperAtItsCell) {
  out.ink = 14;
  out.paper = 1;
  out.column = 5;
  out.row = 3;
  putCharacter(out, 'A');
  EXPECT_EQ(cellBits(3, 5, 14), FontGlyphs[fontGlyphIndex('A')]);
  EXPECT_EQ(cellBits(3, 5, 1), static_cast<Glyph>([] {
              Glyph inverse = FontGlyphs[fontGlyphIndex('A')];
              for (auto& b : inverse) b = static_cast<uint8_t>(~b);
              return inverse;
            }()));
  // Neighbouring cells are untouched.
  EXPECT_TRUE(cellAll(3, 4, kBackground));
  EXPECT_TRUE(cellAll(3, 6, kBackground));
  EXPECT_TRUE(cellAll(2, 5, kBackground));
  EXPECT_TRUE(cellAll(4, 5, kBackground));
  EXPECT_EQ(out.column, 6);
  EXPECT_EQ(out.row, 3);
}

TEST_F(TextOutputTest, PositionWrapsAtLineEndAndAtTheLastCell) {
  out.column = 39;
  out.row = 7;
  putCharacter(out, 'X');
  EXPECT_EQ(out.column, 0);
  EXPECT_EQ(out.row, 8);

  out.column = 39;
  out.row = 24;
  putCharacter(out, 'Y');
  EXPECT_EQ(cellBits(24, 39, out.ink), FontGlyphs[fontGlyphIndex('Y')]);
  EXPECT_EQ(out.column, 0);
  EXPECT_EQ(out.row, 0);
}

TEST_F(TextOutputTest, NewLineGoesToColumnZeroOfTheNextRowAndWraps) {
  out.column = 17;
  out.row = 4;
  putCharacter(out, text::NewLine);
  EXPECT_EQ(out.column, 0);
  EXPECT_EQ(out.row, 5);
  out.column = 3;
  out.row = 24;
  putCharacter(out, text::NewLine);
  EXPECT_EQ(out.column, 0);
  EXPECT_EQ(out.row, 0);
  EXPECT_EQ(pixel(0, 0), kBackground) << "a new line draws nothing";
}

TEST_F(TextOutputTest, LowerCaseIsDrawnAsCapitals) {
  for (char c = 'a'; c <= 'z'; ++c) {
    out.column = 0;
    out.row = 0;
    putCharacter(out, static_cast<uint8_t>(c));
    EXPECT_EQ(cellBits(0, 0, out.ink), FontGlyphs[fontGlyphIndex(static_cast<uint8_t>(c - 32))])
        << c;
  }
}

TEST_F(TextOutputTest, CharacterOutsideTheFontIsABlankCellOnPaper) {
  out.paper = 9;
  for (uint8_t c : std::initializer_list<uint8_t>{'<', '~', '\\', '%', '&', '`', '|', '}', 0x7F}) {
    frame->fill(kBackground);
    out.column = 10;
    out.row = 10;
    putCharacter(out, c);
    EXPECT_TRUE(cellAll(10, 10, 9)) << "character " << int(c);
    EXPECT_EQ(out.column, 11) << "character " << int(c);
  }
}

TEST_F(TextOutputTest, BytesThatAreNoCodesChangeNothing) {
  out.ink = 3;
  out.paper = 4;
  out.column = 12;
  out.row = 13;
  std::vector<uint8_t> bytes;
  for (int c = 0x00; c < 0x20; ++c) {
    if (c != text::Clear && c != text::NewLine) bytes.push_back(static_cast<uint8_t>(c));
  }
  for (int c = 0xE0; c <= 0xFF; ++c) bytes.push_back(static_cast<uint8_t>(c));
  for (uint8_t c : bytes) {
    putCharacter(out, c);
    EXPECT_EQ(out.ink, 3) << int(c);
    EXPECT_EQ(out.paper, 4) << int(c);
    EXPECT_EQ(out.column, 12) << int(c);
    EXPECT_EQ(out.row, 13) << int(c);
  }
  for (uint8_t p : *frame) ASSERT_EQ(p, kBackground);
}

TEST_F(TextOutputTest, ColourAndPositionCodes) {
  struct Case {
    uint8_t code;
    int ink, paper, column, row;  // -1: unchanged from 1, 2, 3, 4
  };
  const Case cases[] = {
      {0x80, 0, -1, -1, -1},  {0x8F, 15, -1, -1, -1}, {0x8B, 11, -1, -1, -1},
      {0x90, -1, 0, -1, -1},  {0x9E, -1, 14, -1, -1}, {0xA0, -1, -1, 0, -1},
      {0xC7, -1, -1, 39, -1}, {0xC8, -1, -1, -1, 0},  {0xDF, -1, -1, -1, 23},
  };
  for (const Case& c : cases) {
    out.ink = 1;
    out.paper = 2;
    out.column = 3;
    out.row = 4;
    putCharacter(out, c.code);
    EXPECT_EQ(out.ink, c.ink < 0 ? 1 : c.ink) << int(c.code);
    EXPECT_EQ(out.paper, c.paper < 0 ? 2 : c.paper) << int(c.code);
    EXPECT_EQ(out.column, c.column < 0 ? 3 : c.column) << int(c.code);
    EXPECT_EQ(out.row, c.row < 0 ? 4 : c.row) << int(c.code);
  }
  for (uint8_t p : *frame) ASSERT_EQ(p, kBackground);
}

TEST_F(TextOutputTest, ClearFillsTheFrameWithPaperAndGoesHome) {
  out.paper = 6;
  out.column = 20;
  out.row = 20;
  putCharacter(out, text::Clear);
  for (uint8_t p : *frame) ASSERT_EQ(p, 6);
  EXPECT_EQ(out.column, 0);
  EXPECT_EQ(out.row, 0);
}

TEST_F(TextOutputTest, ClearFrameUsesIndexZeroWhateverThePaper) {
  out.paper = 6;
  out.column = 20;
  clearFrame(out);
  for (uint8_t p : *frame) ASSERT_EQ(p, 0);
  EXPECT_EQ(out.column, 20);
}

TEST_F(TextOutputTest, HexNumbers) {
  frame->fill(0);
  putHexWord(out, 0xBEEF);
  putHexByte(out, 0x07);
  putHexDigit(out, 0x3A);  // only the low four bits
  putHexWord(out, 0x0000);
  DebuggerScreenReader reader(*frame);
  EXPECT_EQ(reader.text(0, 0, 11), "BEEF07A0000");
  EXPECT_EQ(out.column, 11);
}

TEST(DebuggerTextOutput, ConstructorSetsUpTheHostFrameWithoutClearingIt) {
  ScriptedHost host;
  host.frameMemory.fill(7);
  RecordingHooks hooks;
  Zx81Machine machine(host.keyStates, hooks);
  Debugger debugger(machine, host, [] {});
  EXPECT_EQ(debugger.textOutput.frame, host.frameMemory.data());
  EXPECT_EQ(debugger.textOutput.lineWidth, 320);
  EXPECT_EQ(debugger.textOutput.ink, 15);
  EXPECT_EQ(debugger.textOutput.paper, 0);
  EXPECT_EQ(debugger.textOutput.column, 0);
  EXPECT_EQ(debugger.textOutput.row, 0);
  for (uint8_t p : host.frameMemory) ASSERT_EQ(p, 7);
}

}  // namespace
}  // namespace zx81
