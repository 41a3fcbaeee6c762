#pragma once

// A program area as text: each line as the ROM's LIST shows it (line numbers in four
// columns, keywords spelled out with the spaces LIST prints), and what LIST does not show
// in the escapes of BasicTokens.h, so that the text tokenises back to the same bytes. Every
// line is checked by tokenising it again; one that would not come back the same is written
// with its numbers' hidden forms given, then as raw codes. Bytes that do not form lines
// in number order (after the last line, up to the display file) follow as lines of raw
// codes alone.

#include <cstdint>
#include <string>
#include <vector>

#include "machine/basic/RomNumbers.h"

namespace zx81::basic {

// area: the bytes from 0x407D up to D_FILE.
std::string listProgramArea(const std::vector<uint8_t>& area, RomNumbers& numbers);

// The variables area (VARS up to its 0x80), one variable a line: for inspection only.
std::string listVariables(const std::vector<uint8_t>& vars);

}  // namespace zx81::basic
