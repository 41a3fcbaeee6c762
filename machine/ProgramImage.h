#pragma once

// What a loaded program image's system variables say about it. The ROM takes any bytes;
// these checks only tell the user when the pointers that hold the memory together cannot
// describe the file (a damaged or truncated file, or one of some other machine).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zx81 {

// The system variables run from 0x4009 to the program area at 0x407D.
inline constexpr uint16_t kProgramImageStart = 0x4009;
inline constexpr uint16_t kProgramArea = 0x407D;

// What is wrong with D_FILE, VARS and E_LINE of an image of `count` bytes loaded from
// 0x4009, one sentence each; empty when nothing is. In order they must be: the program
// area, D_FILE, VARS, E_LINE; D_FILE and VARS inside the loaded bytes, and E_LINE no further
// than just past them (many files stop before E_LINE's own byte).
//
// Given the machine it is loaded into, D_FILE and VARS lying past the bytes loaded are said
// only when the program cannot run: not when, on a machine of 1, 2 or 4K, the RAM's
// repeats bring them back inside what was loaded (a 1K program may hold 0x7Cxx for 0x40xx),
// and not when the program starts itself before the ROM shows its display file: its next
// line (NXTLIN) is one of its own lines, or its bytes cover the machine stack where the
// ROM's return after LOAD (through ERR_SP) is taken from.
struct LoadingMachine {
  int ramKilobytes = 16;
  uint16_t errSp = 0;  // ERR_SP as it stood when the LOAD began (0: unknown)
};
std::vector<std::string> systemVariableProblems(const uint8_t* image, std::size_t count,
                                                const LoadingMachine& machine = {});
// The same as one warning about the image loaded from `where`; empty when nothing is wrong.
std::string systemVariableWarning(const std::string& where, const uint8_t* image, std::size_t count,
                                  const LoadingMachine& machine = {});

}  // namespace zx81
