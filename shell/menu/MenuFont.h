#pragma once

// The menu's characters: the debugger's 8x8 font where it has the character (capitals,
// digits, most punctuation), and glyphs of the menu's own for the rest of printable ASCII,
// lower case above all. The ZX81's character set has no lower case, but the file system
// has: GAME.P and game.p are two files, and the browser shows them as two.
//
// Text reaches the screen as cells, a byte each: printable ASCII stands for itself, and
// every other character (beyond ASCII, a control character, a byte that is no UTF-8)
// becomes kUnknownCell, drawn as a hollow box, one cell per character however many bytes
// it takes. The box is no letter, so a name never shows with a wrong one.

#include <string>
#include <string_view>

#include "debugger/Font.h"

namespace zx81 {

inline constexpr char kUnknownCell = '\x7F';

// text (UTF-8) as cells.
std::string menuCells(std::string_view text);

// The glyph a cell shows; a byte that is no cell (below 0x20, above 0x7F) shows the box.
const Glyph& menuGlyph(char cell);

}  // namespace zx81
