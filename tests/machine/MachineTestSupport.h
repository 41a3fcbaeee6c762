#pragma once

// Fixtures for the machine's unit tests: a machine without a ROM file (memory filled by
// the test), hooks that count, and a fresh temporary directory.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "machine/Zx81Machine.h"
#include "support/TempDir.h"

namespace zx81::test {

using Rows = std::array<uint8_t, 8>;

// KeyboardRows with the given (half-row, bit) keys pressed.
inline Rows pressed(std::initializer_list<std::pair<int, int>> keysDown) {
  Rows rows;
  rows.fill(0xFF);
  for (auto [row, bit] : keysDown) rows[row] &= static_cast<uint8_t>(~(1u << bit));
  return rows;
}

class CountingHooks : public MachineHooks {
 public:
  int framesPresented = 0;
  std::vector<std::string> fileProblems;
  void presentFrame() override { ++framesPresented; }
  void reportFileProblem(const std::string& message) override { fileProblems.push_back(message); }
  void addOnHint(const std::string& hint) override { hints.push_back(hint); }
  std::vector<std::string> hints;
  [[noreturn]] void illegalInstruction() override { throw std::runtime_error("illegal"); }
};

std::vector<uint8_t> readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A machine reset without a ROM file: memory zero apart from the patches.
class BareMachineTest : public ::testing::Test {
 protected:
  BareMachineTest() : machinePtr(std::make_unique<Zx81Machine>(keys, hooks)), m(*machinePtr) {
    m.romPath = "/nonexistent/zx81-test-no-rom";
    m.resetMachine();
    m.rebuildKeyboardRows();
  }

  uint8_t& mem(uint32_t address) { return m.cpu.memory.bytes[address]; }
  void poke(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) mem(address + i) = bytes[i];
  }
  uint16_t peekWord(uint16_t address) { return static_cast<uint16_t>(mem(address) | (mem(address + 1) << 8)); }

  // The main loop's cadence for a number of scan lines.
  void runScanLines(int count) {
    for (int i = 0; i < count; ++i) {
      while (m.cpu.tStateCounter < kScanLineTStates) m.cpu.runInstruction();
      m.finishScanLine();
    }
  }

  KeyStateTable keys{};
  CountingHooks hooks;
  std::unique_ptr<Zx81Machine> machinePtr;
  Zx81Machine& m;
};

}  // namespace zx81::test
