#pragma once

// The picture read back as ZX81 characters: the 24 rows of 32 cells of 8 x 8 pixels from
// column 32, each matched against the ROM's character set (64 patterns of 8 bytes at
// 0x1E00) and their inverse. Letters, digits and symbols read as themselves, inverse
// letters as lower case, the pound sign as '`', the inverse space as '_', other inverse
// characters as their normal twins; the block graphics as '#' and a cell that matches no
// pattern (hi-res pixels, another character set, colour) as '~'. The control channel's
// screen command and the tests read the screen this way.

#include <cstdint>
#include <string>
#include <vector>

#include "host/Host.h"

namespace zx81 {

inline constexpr int kScreenTextRows = 24;
inline constexpr int kScreenTextColumns = 32;
inline constexpr uint16_t kRomCharacterSet = 0x1E00;
inline constexpr int kUnknownCell = -1;

// One entry a cell, row by row: the ZX81 code (0-63, inverse 128-191) whose pattern the
// cell shows in inkColour, or kUnknownCell. characterSet: the 512 pattern bytes. Cells
// start at row 3 or a little below (with the ROM the first display line after the sync is
// blank, so text starts at row 4): the first row from 4, 3, 5 .. 8 at which the fewest
// cells are unknown is taken.
std::vector<int> readScreenCodes(const FrameMemory& frame, const uint8_t* characterSet, uint8_t inkColour);
// The same with the cells' first row given.
std::vector<int> readScreenCodesAt(const FrameMemory& frame, const uint8_t* characterSet, uint8_t inkColour,
                                   int topRow);
// A cell's code as the character above.
char screenCharacter(int code);
// 24 lines of 32 characters.
std::vector<std::string> screenLines(const std::vector<int>& codes);
std::vector<std::string> readScreenText(const FrameMemory& frame, const uint8_t* characterSet,
                                        uint8_t inkColour);

}  // namespace zx81
