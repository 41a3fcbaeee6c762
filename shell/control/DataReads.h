#pragma once

// The memory an instruction reads as data (not its own bytes), found from its opcode
// before it runs: for read watchpoints, since memory is a plain array that nothing sees
// read. (HL), (BC), (DE), (nn) and (IX+d)/(IY+d) operands, the stack for POP, RET (when
// taken), RETN/RETI and EX (SP),rr, and the source of the block instructions.

#include <cstdint>

#include "core/AddressSpace.h"
#include "core/Z80Registers.h"

namespace zx81 {

struct DataRead {
  uint16_t address = 0;
  uint8_t length = 0;  // 0: the instruction reads no data
};

DataRead dataReadOf(const AddressSpace& memory, const Z80Registers& regs);

}  // namespace zx81
