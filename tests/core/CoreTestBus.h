#pragma once

// A minimal bus in the ZX81 configuration for processor tests: masked fetches, protected
// 0x0000-0x1FFF, display lines at PC bit 15. Everything that leaves the processor is
// recorded so a test can check what was called, with which arguments, and the T-state
// count at the moment of the call.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/Z80Core.h"

namespace zx81 {

struct CoreTestBus {
  static constexpr bool kZx81 = true;

  struct PortRead {
    uint16_t port;
    int32_t tStates;  // the counter when the read happened
  };
  struct PortWrite {
    uint16_t port;
    uint8_t value;
    int32_t tStates;  // the counter when the write happened
  };

  // The value every readPort answers.
  uint8_t portValue = 0xFF;
  // When set, a write to a port with low byte 0xFE zeroes this counter, as the ZX81's
  // NMI generator switch does.
  int32_t* tStateCounter = nullptr;

  std::vector<PortRead> portReads;
  std::vector<PortWrite> portWrites;
  // Writes that the core handed over because they lay outside its directWriteSpan.
  std::vector<std::pair<uint16_t, uint8_t>> outsideWrites;
  unsigned illegalInstructions = 0;
  unsigned displayLines = 0;
  unsigned saveNameTraps = 0;
  unsigned saveTraps = 0;
  unsigned loadTraps = 0;
  unsigned textRows = 0;
  unsigned marginLines = 0;

  int32_t counterNow() const { return tStateCounter ? *tStateCounter : 0; }

  uint8_t readPort(uint16_t port) {
    portReads.push_back({port, counterNow()});
    return portValue;
  }
  void writePort(uint16_t port, uint8_t value) {
    portWrites.push_back({port, value, counterNow()});
    if (tStateCounter && (port & 0xFF) == 0xFE) *tStateCounter = 0;
  }
  void illegalInstruction() { ++illegalInstructions; }
  void writeOutsideDirectRam(uint16_t address, uint8_t value) {
    outsideWrites.emplace_back(address, value);
  }
  template <class Mode>
  void generateDisplayLine() {
    ++displayLines;
  }
  void saveNameTrap() { ++saveNameTraps; }
  void saveTrap() { ++saveTraps; }
  void loadTrap() { ++loadTraps; }
  void drawTextRow() { ++textRows; }
  void marginTrap() { ++marginLines; }
};

using CoreTestCpu = Z80Core<CoreTestBus>;

// A processor on a fresh CoreTestBus with the bus watching its T-state counter.
struct CoreTestRig {
  CoreTestBus bus;
  CoreTestCpu cpu{&bus};

  CoreTestRig() { bus.tStateCounter = &cpu.tStateCounter; }
  CoreTestRig(const CoreTestRig&) = delete;
  CoreTestRig& operator=(const CoreTestRig&) = delete;

  // Stores bytes directly (past the write rule), as the ROM loading does.
  // Keeps the guard byte equal to byte 0, as the reset does.
  void poke(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
      cpu.memory.bytes[address] = b;
      if (address == 0) cpu.memory.bytes[AddressSpace::kGuard] = b;
      address = static_cast<uint16_t>(address + 1);
    }
  }
  uint8_t peek(uint16_t address) const { return cpu.memory.bytes[address]; }
  // Places code at PC = address and runs `steps` processor steps.
  void run(uint16_t address, const std::vector<uint8_t>& code, int steps = 1) {
    poke(address, code);
    cpu.regs.PC = address;
    for (int i = 0; i < steps; ++i) cpu.runInstruction();
  }
};

}  // namespace zx81
