#pragma once

// Reads the ZX81 picture in a BackBuffer back as character codes: the 32 x 24 cells of
// 8 x 8 pixels from column 32 on, matched against the ROM's character set (8 bytes a
// character, top row first, at ROM 0x1E00) and its inverse. Display lines start at row 3;
// with the ROM the first line after vertical sync is empty, so its text starts at row 4.
// The reader takes the first row from 3 on at which the fewest cells are unknown,
// preferring row 4.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/Zx81Machine.h"

namespace zx81::test {

inline constexpr int kScreenColumns = 32;
inline constexpr int kScreenRows = 24;
inline constexpr uint16_t kCharacterSetAddress = 0x1E00;
inline constexpr int kUnknownCell = -1;

// One entry per cell, row by row: the ZX81 code (0-63, inverse 128-191) whose pattern the
// cell shows in ink, or kUnknownCell. characterSet: the 512 pattern bytes.
std::vector<int> readScreenCodes(const BackBuffer& buffer, const uint8_t* characterSet,
                                 uint8_t inkColour);
// The same with the cells' first BackBuffer row given.
std::vector<int> readScreenCodesAt(const BackBuffer& buffer, const uint8_t* characterSet,
                                   uint8_t inkColour, int topRow);
// The same for the machine's BackBuffer, its ink colour and the character set in its ROM.
std::vector<int> readScreenCodes(const Zx81Machine& machine);
std::vector<int> readScreenCodes(const Zx81Machine& machine, const BackBuffer& buffer);

// A code as ASCII: letters, digits and symbols as themselves, space as space, the pound
// sign as '`', the graphic characters as '#'. Inverse letters are lower case, the inverse
// space is '_', other inverse characters read as their normal twins; an unknown cell is '~'.
char screenCodeToAscii(int code);

// 24 lines of text, trailing spaces removed.
std::vector<std::string> readScreenText(const std::vector<int>& codes);
std::vector<std::string> readScreenText(const Zx81Machine& machine);
std::vector<std::string> readScreenText(const Zx81Machine& machine, const BackBuffer& buffer);

// All lines joined with '\n', for messages and substring checks.
std::string joinScreenText(const std::vector<std::string>& lines);

}  // namespace zx81::test
