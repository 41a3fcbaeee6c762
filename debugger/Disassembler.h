#pragma once

// The table-driven disassembler: expands the mnemonic templates (MnemonicTables.h) for the
// bytes at an address. An instruction's length is whatever its expansion consumed.

#include <cstdint>
#include <string>

#include "core/AddressSpace.h"
#include "core/CpuMode.h"
#include "debugger/TextOutput.h"

namespace zx81 {

// Where the expansion sends its characters.
class DisassemblySink {
 public:
  virtual void put(uint8_t c) = 0;

 protected:
  ~DisassemblySink() = default;
};

// A run of DD and FD bytes is followed at most this far, so that a memory full of prefixes
// still ends the walk.
inline constexpr unsigned kPrefixWalkLimit = 65536;

struct DisassemblyResult {
  uint16_t nextAddress;  // the address after the instruction's last byte, wrapped
  unsigned length;       // bytes consumed
};

// Expands the instruction at `address` into `sink`. Memory is read with all 16 address
// bits; a 16-bit operand at 0xFFFF takes its high byte from the guard byte. The full
// processor mode names what that mode runs beyond the strict set (ED mirrors, OUT (C),0,
// the indexed bit forms that load a register).
DisassemblyResult disassemble(const AddressSpace& memory, uint16_t address,
                              DisassemblySink& sink, CpuMode mode = CpuMode::Strict);

// Prints the instruction through putCharacter, in the output's current colour and position;
// returns the next instruction's address.
uint16_t disassembleInstruction(const AddressSpace& memory, uint16_t address,
                                TextOutputState& out, CpuMode mode = CpuMode::Strict);

struct DisassembledText {
  std::string text;  // as the listing shows it: letters in capitals
  uint16_t nextAddress;
  unsigned length;
};
DisassembledText disassembleToText(const AddressSpace& memory, uint16_t address,
                                   CpuMode mode = CpuMode::Strict);

}  // namespace zx81
