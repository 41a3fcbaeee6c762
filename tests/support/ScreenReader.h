#pragma once

// Reads the ZX81 picture in a BackBuffer back as character codes and text, through the
// emulator's own reader (shell/ScreenText.h: the cells, the character set, the top row it
// chooses), with what the tests want beside it: the machine's own buffer, ink and ROM, and
// lines without their trailing spaces.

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
