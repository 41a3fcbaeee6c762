#include "debugger/Font.h"

#include <string_view>

namespace zx81 {

namespace {

// Each glyph is 7 rows of 7 pixels: the bottom row and the right column stay empty so that
// neighbouring cells never touch.
consteval Glyph draw(std::string_view art) {
  if (art.size() != 49) throw "a glyph is drawn as 7 rows of 7 pixels";
  return drawGlyph(art);
}

}  // namespace

const std::array<Glyph, kFontGlyphCount> FontGlyphs = {{
    // space
    Glyph{},
    // 0, slashed so that it never reads as O
    draw(".XXXXX."
         "XX...XX"
         "XX..XXX"
         "XX.XXXX"
         "XXXX.XX"
         "XXX..XX"
         ".XXXXX."),
    // 1
    draw("..XX..."
         ".XXX..."
         "XXXX..."
         "..XX..."
         "..XX..."
         "..XX..."
         "XXXXXX."),
    // 2
    draw(".XXXXX."
         "XX...XX"
         ".....XX"
         "..XXXX."
         ".XX...."
         "XX....."
         "XXXXXXX"),
    // 3
    draw(".XXXXX."
         "XX...XX"
         ".....XX"
         "...XXX."
         ".....XX"
         "XX...XX"
         ".XXXXX."),
    // 4
    draw("...XXX."
         "..XXXX."
         ".XX.XX."
         "XX..XX."
         "XXXXXXX"
         "....XX."
         "....XX."),
    // 5
    draw("XXXXXXX"
         "XX....."
         "XXXXXX."
         ".....XX"
         ".....XX"
         "XX...XX"
         ".XXXXX."),
    // 6
    draw("..XXXX."
         ".XX...."
         "XX....."
         "XXXXXX."
         "XX...XX"
         "XX...XX"
         ".XXXXX."),
    // 7
    draw("XXXXXXX"
         ".....XX"
         "....XX."
         "...XX.."
         "..XX..."
         "..XX..."
         "..XX..."),
    // 8
    draw(".XXXXX."
         "XX...XX"
         "XX...XX"
         ".XXXXX."
         "XX...XX"
         "XX...XX"
         ".XXXXX."),
    // 9
    draw(".XXXXX."
         "XX...XX"
         "XX...XX"
         ".XXXXXX"
         ".....XX"
         "....XX."
         ".XXXX.."),
    // A
    draw("..XXX.."
         ".XX.XX."
         "XX...XX"
         "XX...XX"
         "XXXXXXX"
         "XX...XX"
         "XX...XX"),
    // B
    draw("XXXXXX."
         "XX...XX"
         "XX...XX"
         "XXXXXX."
         "XX...XX"
         "XX...XX"
         "XXXXXX."),
    // C
    draw(".XXXXX."
         "XX...XX"
         "XX....."
         "XX....."
         "XX....."
         "XX...XX"
         ".XXXXX."),
    // D
    draw("XXXXX.."
         "XX..XX."
         "XX...XX"
         "XX...XX"
         "XX...XX"
         "XX..XX."
         "XXXXX.."),
    // E
    draw("XXXXXXX"
         "XX....."
         "XX....."
         "XXXXXX."
         "XX....."
         "XX....."
         "XXXXXXX"),
    // F
    draw("XXXXXXX"
         "XX....."
         "XX....."
         "XXXXXX."
         "XX....."
         "XX....."
         "XX....."),
    // G
    draw(".XXXXX."
         "XX...XX"
         "XX....."
         "XX..XXX"
         "XX...XX"
         "XX...XX"
         ".XXXXXX"),
    // H
    draw("XX...XX"
         "XX...XX"
         "XX...XX"
         "XXXXXXX"
         "XX...XX"
         "XX...XX"
         "XX...XX"),
    // I
    draw("XXXXXX."
         "..XX..."
         "..XX..."
         "..XX..."
         "..XX..."
         "..XX..."
         "XXXXXX."),
    // J
    draw("..XXXXX"
         ".....XX"
         ".....XX"
         ".....XX"
         "XX...XX"
         "XX...XX"
         ".XXXXX."),
    // K
    draw("XX...XX"
         "XX..XX."
         "XX.XX.."
         "XXXX..."
         "XX.XX.."
         "XX..XX."
         "XX...XX"),
    // L
    draw("XX....."
         "XX....."
         "XX....."
         "XX....."
         "XX....."
         "XX....."
         "XXXXXXX"),
    // M
    draw("XX...XX"
         "XXX.XXX"
         "XXXXXXX"
         "XX.X.XX"
         "XX...XX"
         "XX...XX"
         "XX...XX"),
    // N
    draw("XX...XX"
         "XXX..XX"
         "XXXX.XX"
         "XX.XXXX"
         "XX..XXX"
         "XX...XX"
         "XX...XX"),
    // O
    draw(".XXXXX."
         "XX...XX"
         "XX...XX"
         "XX...XX"
         "XX...XX"
         "XX...XX"
         ".XXXXX."),
    // P
    draw("XXXXXX."
         "XX...XX"
         "XX...XX"
         "XXXXXX."
         "XX....."
         "XX....."
         "XX....."),
    // Q
    draw(".XXXXX."
         "XX...XX"
         "XX...XX"
         "XX...XX"
         "XX.X.XX"
         "XX..XX."
         ".XXX.XX"),
    // R
    draw("XXXXXX."
         "XX...XX"
         "XX...XX"
         "XXXXXX."
         "XX.XX.."
         "XX..XX."
         "XX...XX"),
    // S
    draw(".XXXXX."
         "XX...XX"
         "XX....."
         ".XXXXX."
         ".....XX"
         "XX...XX"
         ".XXXXX."),
    // T
    draw("XXXXXX."
         "..XX..."
         "..XX..."
         "..XX..."
         "..XX..."
         "..XX..."
         "..XX..."),
    // U
    draw("XX...XX"
         "XX...XX"
         "XX...XX"
         "XX...XX"
         "XX...XX"
         "XX...XX"
         ".XXXXX."),
    // V
    draw("XX...XX"
         "XX...XX"
         "XX...XX"
         "XX...XX"
         ".XX.XX."
         "..XXX.."
         "...X..."),
    // W
    draw("XX...XX"
         "XX...XX"
         "XX...XX"
         "XX.X.XX"
         "XXXXXXX"
         "XXX.XXX"
         "XX...XX"),
    // X
    draw("XX...XX"
         "XX...XX"
         ".XX.XX."
         "..XXX.."
         ".XX.XX."
         "XX...XX"
         "XX...XX"),
    // Y
    draw("XX...XX"
         "XX...XX"
         ".XX.XX."
         "..XXX.."
         "..XX..."
         "..XX..."
         "..XX..."),
    // Z
    draw("XXXXXXX"
         "....XX."
         "...XX.."
         "..XX..."
         ".XX...."
         "XX....."
         "XXXXXXX"),
    // (
    draw("...XX.."
         "..XX..."
         ".XX...."
         ".XX...."
         ".XX...."
         "..XX..."
         "...XX.."),
    // )
    draw(".XX...."
         "..XX..."
         "...XX.."
         "...XX.."
         "...XX.."
         "..XX..."
         ".XX...."),
    // .
    draw("......."
         "......."
         "......."
         "......."
         "......."
         ".XX...."
         ".XX...."),
    // "
    draw(".XX.XX."
         ".XX.XX."
         "......."
         "......."
         "......."
         "......."
         "......."),
    // ,
    draw("......."
         "......."
         "......."
         "......."
         "..XX..."
         "..XX..."
         ".XX...."),
    // +
    draw("......."
         "..XX..."
         "..XX..."
         "XXXXXX."
         "..XX..."
         "..XX..."
         "......."),
    // -
    draw("......."
         "......."
         "......."
         "XXXXXX."
         "......."
         "......."
         "......."),
    // >
    draw("XX....."
         ".XX...."
         "..XX..."
         "...XX.."
         "..XX..."
         ".XX...."
         "XX....."),
    // $
    draw("..XX..."
         ".XXXXX."
         "XXXX..."
         ".XXXXX."
         "..XX.XX"
         "XXXXXX."
         "..XX..."),
    // !
    draw("..XX..."
         "..XX..."
         "..XX..."
         "..XX..."
         "..XX..."
         "......."
         "..XX..."),
    // :
    draw("......."
         "..XX..."
         "..XX..."
         "......."
         "..XX..."
         "..XX..."
         "......."),
    // '[': horizontal bar through the middle of the cell, joining its neighbours
    Glyph{0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00},
    // ']': vertical bar down the middle of the cell
    Glyph{0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18},
    // '{': the horizontal bar with the upper half of the vertical one
    Glyph{0x18, 0x18, 0x18, 0xFF, 0xFF, 0x00, 0x00, 0x00},
    // '
    draw("..XX..."
         "..XX..."
         ".XX...."
         "......."
         "......."
         "......."
         "......."),
    // @
    draw(".XXXXX."
         "XX...XX"
         "XX.XXXX"
         "XX.XXXX"
         "XX.XXX."
         "XX....."
         ".XXXXX."),
    // _
    draw("......."
         "......."
         "......."
         "......."
         "......."
         "......."
         "XXXXXXX"),
    // ?
    draw(".XXXXX."
         "XX...XX"
         "....XX."
         "...XX.."
         "..XX..."
         "......."
         "..XX..."),
    // '/'
    draw("......X"
         ".....X."
         "....X.."
         "...X..."
         "..X...."
         ".X....."
         "......."),
    // '='
    draw("......."
         "......."
         ".XXXXX."
         "......."
         ".XXXXX."
         "......."
         "......."),
    // '#'
    draw("..X.X.."
         ".XXXXX."
         "..X.X.."
         "..X.X.."
         ".XXXXX."
         "..X.X.."
         "......."),
    // '*'
    draw("......."
         ".X.X.X."
         "..XXX.."
         ".XXXXX."
         "..XXX.."
         ".X.X.X."
         "......."),
    // ';'
    draw("......."
         "...XX.."
         "...XX.."
         "......."
         "...XX.."
         "....X.."
         "...X..."),
}};

namespace {

// Character (0x20-0x7F) to glyph index, built once from FontCharacters.
constexpr std::array<uint8_t, 96> buildGlyphIndex() {
  std::array<uint8_t, 96> index{};
  for (int i = 0; i < kFontGlyphCount; ++i) {
    index[static_cast<uint8_t>(FontCharacters[i]) - 0x20] = static_cast<uint8_t>(i);
  }
  return index;
}

constexpr std::array<uint8_t, 96> kGlyphIndex = buildGlyphIndex();

}  // namespace

int fontGlyphIndex(uint8_t character) {
  if (character < 0x20 || character > 0x7F) return 0;
  return kGlyphIndex[character - 0x20];
}

}  // namespace zx81
