#include "shell/menu/MenuFont.h"

#include <array>
#include <cstdint>

namespace zx81 {

namespace {

// A glyph drawn as 8 rows of 7 pixels ('X' ink, '.' paper), in the debugger font's manner:
// upright strokes two pixels wide, level ones a row high, the right column left empty. The
// capitals stand on row 6, and so do these; x-height is five rows (2 to 6), ascenders rise
// to row 0 as the capitals do. Row 7 is the descenders' alone: a letter that goes below
// the line (g j p q y) sits its bowl a row higher, on row 5, to leave room for its tail.
consteval Glyph draw(std::string_view art) {
  if (art.size() != 56) throw "a glyph is drawn as 8 rows of 7 pixels";
  return drawGlyph(art);
}

struct OwnGlyph {
  char character;
  Glyph glyph;
};

constexpr OwnGlyph kOwnGlyphs[] = {
    {'a', draw("......."
               "......."
               ".XXXXX."
               ".....XX"
               ".XXXXXX"
               "XX...XX"
               ".XXXXXX"
               ".......")},
    {'b', draw("XX....."
               "XX....."
               "XXXXXX."
               "XX...XX"
               "XX...XX"
               "XX...XX"
               "XXXXXX."
               ".......")},
    {'c', draw("......."
               "......."
               ".XXXXX."
               "XX....."
               "XX....."
               "XX....."
               ".XXXXX."
               ".......")},
    {'d', draw(".....XX"
               ".....XX"
               ".XXXXXX"
               "XX...XX"
               "XX...XX"
               "XX...XX"
               ".XXXXXX"
               ".......")},
    {'e', draw("......."
               "......."
               ".XXXXX."
               "XX...XX"
               "XXXXXXX"
               "XX....."
               ".XXXXX."
               ".......")},
    {'f', draw("...XXXX"
               "..XX..."
               "XXXXXX."
               "..XX..."
               "..XX..."
               "..XX..."
               "..XX..."
               ".......")},
    {'g', draw("......."
               "......."
               ".XXXXXX"
               "XX...XX"
               "XX...XX"
               ".XXXXXX"
               ".....XX"
               ".XXXXX.")},
    {'h', draw("XX....."
               "XX....."
               "XXXXXX."
               "XX...XX"
               "XX...XX"
               "XX...XX"
               "XX...XX"
               ".......")},
    {'i', draw("..XX..."
               "......."
               ".XXX..."
               "..XX..."
               "..XX..."
               "..XX..."
               ".XXXX.."
               ".......")},
    {'j', draw("....XX."
               "......."
               "...XXX."
               "....XX."
               "....XX."
               "....XX."
               "XX..XX."
               ".XXXX..")},
    {'k', draw("XX....."
               "XX....."
               "XX..XX."
               "XX.XX.."
               "XXXX..."
               "XX.XX.."
               "XX..XX."
               ".......")},
    // With a foot, so that it is told from the capital I and the digit 1.
    {'l', draw("XXX...."
               ".XX...."
               ".XX...."
               ".XX...."
               ".XX...."
               ".XX...."
               "..XXX.."
               ".......")},
    {'m', draw("......."
               "......."
               "XXX.XX."
               "XXXXXXX"
               "XX.X.XX"
               "XX.X.XX"
               "XX.X.XX"
               ".......")},
    {'n', draw("......."
               "......."
               "XXXXXX."
               "XX...XX"
               "XX...XX"
               "XX...XX"
               "XX...XX"
               ".......")},
    {'o', draw("......."
               "......."
               ".XXXXX."
               "XX...XX"
               "XX...XX"
               "XX...XX"
               ".XXXXX."
               ".......")},
    {'p', draw("......."
               "......."
               "XXXXXX."
               "XX...XX"
               "XX...XX"
               "XXXXXX."
               "XX....."
               "XX.....")},
    {'q', draw("......."
               "......."
               ".XXXXXX"
               "XX...XX"
               "XX...XX"
               ".XXXXXX"
               ".....XX"
               ".....XX")},
    {'r', draw("......."
               "......."
               "XX.XXX."
               "XXX..XX"
               "XX....."
               "XX....."
               "XX....."
               ".......")},
    {'s', draw("......."
               "......."
               ".XXXXXX"
               "XX....."
               ".XXXXX."
               ".....XX"
               "XXXXXX."
               ".......")},
    {'t', draw("..XX..."
               "..XX..."
               "XXXXXX."
               "..XX..."
               "..XX..."
               "..XX..."
               "...XXX."
               ".......")},
    {'u', draw("......."
               "......."
               "XX...XX"
               "XX...XX"
               "XX...XX"
               "XX...XX"
               ".XXXXXX"
               ".......")},
    {'v', draw("......."
               "......."
               "XX...XX"
               "XX...XX"
               ".XX.XX."
               "..XXX.."
               "...X..."
               ".......")},
    {'w', draw("......."
               "......."
               "XX...XX"
               "XX.X.XX"
               "XX.X.XX"
               "XXXXXXX"
               ".XX.XX."
               ".......")},
    {'x', draw("......."
               "......."
               "XX...XX"
               ".XX.XX."
               "..XXX.."
               ".XX.XX."
               "XX...XX"
               ".......")},
    {'y', draw("......."
               "......."
               "XX...XX"
               "XX...XX"
               "XX...XX"
               ".XXXXXX"
               ".....XX"
               ".XXXXX.")},
    {'z', draw("......."
               "......."
               "XXXXXXX"
               "....XX."
               "..XXX.."
               ".XX...."
               "XXXXXXX"
               ".......")},
    // The debugger's [ ] { are pieces of its frame lines; in a name they are brackets.
    {'[', draw(".XXXX.."
               ".XX...."
               ".XX...."
               ".XX...."
               ".XX...."
               ".XX...."
               ".XXXX.."
               ".......")},
    {']', draw(".XXXX.."
               "...XX.."
               "...XX.."
               "...XX.."
               "...XX.."
               "...XX.."
               ".XXXX.."
               ".......")},
    {'{', draw("...XXX."
               "..XX..."
               "..XX..."
               "XXX...."
               "..XX..."
               "..XX..."
               "...XXX."
               ".......")},
    {'}', draw("XXX...."
               "..XX..."
               "..XX..."
               "...XXX."
               "..XX..."
               "..XX..."
               "XXX...."
               ".......")},
    {'<', draw("...XX.."
               "..XX..."
               ".XX...."
               "XX....."
               ".XX...."
               "..XX..."
               "...XX.."
               ".......")},
    {'%', draw("XX....X"
               "XX...X."
               "....X.."
               "...X..."
               "..X...."
               ".X...XX"
               "X....XX"
               ".......")},
    {'&', draw(".XXX..."
               "XX.XX.."
               "XX.XX.."
               ".XXX..."
               "XX.XX.X"
               "XX..XX."
               ".XXX.XX"
               ".......")},
    {'\\', draw("X......"
                ".X....."
                "..X...."
                "...X..."
                "....X.."
                ".....X."
                "......."
                ".......")},
    {'|', draw("..XX..."
               "..XX..."
               "..XX..."
               "..XX..."
               "..XX..."
               "..XX..."
               "..XX..."
               ".......")},
    {'^', draw("..XXX.."
               ".XX.XX."
               "XX...XX"
               "......."
               "......."
               "......."
               "......."
               ".......")},
    {'`', draw(".XX...."
               "..XX..."
               "...XX.."
               "......."
               "......."
               "......."
               "......."
               ".......")},
    {'~', draw("......."
               "......."
               ".XXX.XX"
               "XX.XXX."
               "......."
               "......."
               "......."
               ".......")},
    // The box: a character the menu cannot draw. Thin, square and as tall as a capital, it
    // reads as no letter or digit (the O and the 0 are round and bold).
    {kUnknownCell, draw("XXXXXXX"
                        "X.....X"
                        "X.....X"
                        "X.....X"
                        "X.....X"
                        "X.....X"
                        "XXXXXXX"
                        ".......")},
};

// Every cell (0x20-0x7F) to its glyph, built once.
const std::array<Glyph, 96>& glyphTable() {
  static const std::array<Glyph, 96> table = [] {
    std::array<Glyph, 96> t{};
    for (int c = 0x20; c < 0x80; ++c) {
      const int index = fontGlyphIndex(static_cast<uint8_t>(c));
      // The debugger's glyph 0 is the space, which it also gives what it cannot draw.
      t[c - 0x20] = c == ' ' || index != 0 ? FontGlyphs[index] : Glyph{};
    }
    for (const OwnGlyph& own : kOwnGlyphs) t[static_cast<uint8_t>(own.character) - 0x20] = own.glyph;
    return t;
  }();
  return table;
}

// The length of the UTF-8 character starting text[at], or 0 when the bytes there are no
// well-formed one (a stray continuation byte, an overlong form, a surrogate, a cut end).
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  std::size_t length = 0;
  uint8_t low = 0x80;  // the second byte's range
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string menuCells(std::string_view text) {
  std::string cells;
  cells.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<uint8_t>(text[at]);
    if (c >= 0x20 && c < 0x7F) {
      cells += static_cast<char>(c);
      ++at;
    } else if (c < 0x80) {
      cells += kUnknownCell;  // a control character or DEL
      ++at;
    } else {
      const std::size_t length = utf8Length(text, at);
      cells += kUnknownCell;  // the whole character, or the one byte that is none
      at += length == 0 ? 1 : length;
    }
  }
  return cells;
}

const Glyph& menuGlyph(char cell) {
  const auto c = static_cast<uint8_t>(cell);
  return glyphTable()[c >= 0x20 && c < 0x80 ? c - 0x20 : kUnknownCell - 0x20];
}

}  // namespace zx81
