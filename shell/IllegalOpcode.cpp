#include "shell/IllegalOpcode.h"

#include <cstdio>

#include "debugger/Disassembler.h"

namespace zx81 {

namespace {

// Instruction bytes come from the address with bit 15 cleared, as the processor fetches
// them (a display file runs above 0x8000 from the memory below it).
uint8_t fetched(const AddressSpace& memory, uint16_t address) { return memory.bytes[address & 0x7FFF]; }

}  // namespace

std::string describeIllegalOpcode(const AddressSpace& memory, uint16_t pc) {
  // The strict core stops after DD CB d op (four bytes) or after a prefix and its opcode.
  const auto back4 = static_cast<uint16_t>(pc - 4);
  const uint8_t first = fetched(memory, back4);
  const bool indexedBit = (first == 0xDD || first == 0xFD) && fetched(memory, static_cast<uint16_t>(pc - 3)) == 0xCB;
  const uint16_t start = indexedBit ? back4 : static_cast<uint16_t>(pc - 2);

  std::string bytes;
  char hex[8];
  for (uint16_t a = start; a != pc; ++a) {
    std::snprintf(hex, sizeof hex, "%s%02X", bytes.empty() ? "" : " ", fetched(memory, a));
    bytes += hex;
  }
  char where[16];
  std::snprintf(where, sizeof where, "0x%04X", start);

  const DisassembledText full = disassembleToText(memory, static_cast<uint16_t>(start & 0x7FFF), CpuMode::Full);
  const bool edNoOperation = fetched(memory, start) == 0xED && full.text == "NOP";
  if (edNoOperation) {
    return bytes + " at " + where +
           " is no Z80 instruction: a real Z80 runs it as an 8 T-state no-operation, as --cpu full does";
  }
  return bytes + " at " + where + " is an undocumented Z80 instruction (" + full.text +
         "): --cpu full runs it as a real Z80 does";
}

}  // namespace zx81
