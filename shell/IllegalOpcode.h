#pragma once

// What the strict processor stopped at, in words for the user: the bytes, where they
// are, what a real Z80 makes of them, and that the full processor mode runs them.

#include <cstdint>
#include <string>

#include "core/AddressSpace.h"

namespace zx81 {

// pc: the program counter when the strict core gave up, just past the bytes it read.
std::string describeIllegalOpcode(const AddressSpace& memory, uint16_t pc);

}  // namespace zx81
