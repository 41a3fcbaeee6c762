#pragma once

// The debugger's built-in 8x8 font: 60 glyphs, one per character of FontCharacters.

#include <array>
#include <cstdint>

namespace zx81 {

inline constexpr int kFontGlyphCount = 60;

using Glyph = std::array<uint8_t, 8>;  // byte 0 the top row, bit 7 the leftmost pixel

// The characters the font can draw, in glyph order. '[', ']' and '{' carry the pieces of
// the debugger's frame lines, not bracket shapes.
inline constexpr char FontCharacters[] =
    " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ().\",+->$!:[]{'@_?/=#*;";
static_assert(sizeof(FontCharacters) - 1 == kFontGlyphCount);

extern const std::array<Glyph, kFontGlyphCount> FontGlyphs;

// The glyph index of a character (0x20-0x7F, capitals already applied); 0, the space, for
// a character the font does not have.
int fontGlyphIndex(uint8_t character);

}  // namespace zx81
