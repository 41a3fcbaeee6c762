#pragma once

// The flat 64 KB configuration: every address writable, fetches unmasked, no traps and no
// display lines. Used to run independent Z80 test programs on the emulator's own core.

#include <cstdint>

#include "core/Z80Core.h"

namespace zx81 {

struct FlatBus {
  static constexpr bool kZx81 = false;

  // Port reads answer with this function of the port address (0xFF when unset).
  uint8_t (*portReader)(uint16_t port) = nullptr;
  // Last port write, for tests.
  uint16_t lastPortWritten = 0;
  uint8_t lastValueWritten = 0;
  unsigned portWrites = 0;
  // Set by an opcode without an instruction; the runner stops on it.
  bool illegal = false;

  uint8_t readPort(uint16_t port) { return portReader ? portReader(port) : 0xFF; }
  void writePort(uint16_t port, uint8_t value) {
    lastPortWritten = port;
    lastValueWritten = value;
    ++portWrites;
  }
  void illegalInstruction() { illegal = true; }
};

using FlatCore = Z80Core<FlatBus>;

}  // namespace zx81
