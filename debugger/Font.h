#pragma once

// The debugger's built-in 8x8 font: 60 glyphs, one per character of FontCharacters.

#include <array>
#include <cstdint>
#include <string_view>

namespace zx81 {

inline constexpr int kFontGlyphCount = 60;

using Glyph = std::array<uint8_t, 8>;  // byte 0 the top row, bit 7 the leftmost pixel

// The characters the font can draw, in glyph order. '[', ']' and '{' carry the pieces of
// the debugger's frame lines, not bracket shapes.
inline constexpr char FontCharacters[] =
    " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ().\",+->$!:[]{'@_?/=#*;";
static_assert(sizeof(FontCharacters) - 1 == kFontGlyphCount);

// A glyph drawn as rows of 7 pixels ('X' ink, '.' paper), from the top; rows below those
// drawn, and the right column, stay empty.
consteval Glyph drawGlyph(std::string_view art) {
  if (art.size() % 7 != 0 || art.size() > 56) throw "a glyph is drawn as up to 8 rows of 7 pixels";
  Glyph g{};
  for (std::size_t i = 0; i < art.size(); ++i) {
    if (art[i] == 'X') {
      g[i / 7] = static_cast<uint8_t>(g[i / 7] | (0x80 >> (i % 7)));
    } else if (art[i] != '.') {
      throw "pixels are 'X' or '.'";
    }
  }
  return g;
}

extern const std::array<Glyph, kFontGlyphCount> FontGlyphs;

// The glyph index of a character (0x20-0x7F, capitals already applied); 0, the space, for
// a character the font does not have.
int fontGlyphIndex(uint8_t character);

}  // namespace zx81
