#pragma once

// Between a program file (memory from 0x4009 up to E_LINE) and its program area (0x407D
// up to D_FILE): taking the area out for listing, and building the file a SAVE would have
// written around a tokenised area, so that LOAD "" loads it with the system variables as
// after any LOAD.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zx81::basic {

// The program area and the variables area (VARS up to E_LINE) of a program file's bytes;
// nullopt, with the reason, when its system variables do not describe them.
struct ProgramParts {
  std::vector<uint8_t> area;
  std::vector<uint8_t> variables;
};
std::optional<ProgramParts> programPartsOf(const std::vector<uint8_t>& file, std::string& error);

// The program file for an area: the system variables of a SAVE typed at the prompt, a
// display file (collapsed under 4K of RAM, as the ROM makes it), no variables.
std::vector<uint8_t> programFileFor(const std::vector<uint8_t>& area, int ramKilobytes);

// Bytes of RAM the program needs from 0x4000 to run at the prompt (its file, the edit line
// and the stack's least); compared with the RAM fitted by the callers.
std::size_t ramNeededFor(const std::vector<uint8_t>& file);

}  // namespace zx81::basic
