#pragma once

// The shell's keyboard programs (tests/shell/fixtures) in a running emulator: loaded over
// whatever runs, started, and what keypoll counted. For the test programs that define
// ZX81_SHELL_FIXTURE_DIR.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/Emulator.h"

namespace zx81::test {

inline constexpr uint16_t kKeyProgramStart = 0x6000;
inline constexpr uint16_t kKeyPollDown = 0x6100;     // polls that found a key down
inline constexpr uint16_t kKeyPollPresses = 0x6102;  // changes from up to down
inline constexpr double kKeyPollTStatesPerPoll = 82;  // with the key down
inline constexpr double kZx81ClockHz = 3.25e6;

inline std::vector<uint8_t> keyProgram(const std::string& name) {
  std::ifstream in(std::string(ZX81_SHELL_FIXTURE_DIR) + "/" + name + ".bin", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Puts the program at kKeyProgramStart and jumps there.
inline void startKeyProgram(Zx81Machine& machine, const std::string& name) {
  const std::vector<uint8_t> code = keyProgram(name);
  std::memcpy(machine.cpu.memory.bytes + kKeyProgramStart, code.data(), code.size());
  machine.mirrorFittedRam();
  machine.cpu.regs.PC = kKeyProgramStart;
}

// Emulated seconds that keypoll found a key of its half-row down, all presses together.
inline double keyPollSecondsDown(const Zx81Machine& machine) {
  const uint8_t* m = machine.cpu.memory.bytes;
  const unsigned polls = m[kKeyPollDown] | (m[kKeyPollDown + 1] << 8);
  return polls * kKeyPollTStatesPerPoll / kZx81ClockHz;
}
inline int keyPollPresses(const Zx81Machine& machine) {
  return machine.cpu.memory.bytes[kKeyPollPresses];
}

// The emulator's main loop for some emulated seconds, block points and all.
inline void runEmulatorFor(Emulator& emulator, double seconds) {
  const auto lines = static_cast<uint64_t>(seconds * kScanLinesPerSecond);
  for (uint64_t i = 0; i < lines; ++i) {
    emulator.runScanLine();
    if ((emulator.machine().state.scanLineCounter & 255) == 0) emulator.atBlockPoint();
  }
}

}  // namespace zx81::test
