// The main loop over memory full of NOPs (a JP 0 at 0x7FFD keeps PC below the display
// area), headless, against a bare loop making the same number of runInstruction calls.
// Both run in this process, one after the other, several times; the best of each counts.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/HeadlessHost.h"
#include "shell/Emulator.h"

using namespace zx81;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint64_t kLines = 256ull * 4000;  // about 65 emulated seconds
constexpr uint64_t kStepsPerLine = (kScanLineTStates + 3) / 4;  // NOPs, 4 T-states each

void fillWithNops(Zx81Machine& machine) {
  std::memset(machine.cpu.memory.bytes, 0, sizeof machine.cpu.memory.bytes);
  machine.cpu.memory.bytes[0x7FFD] = 0xC3;  // JP 0x0000
  machine.cpu.memory.bytes[0x7FFE] = 0x00;
  machine.cpu.memory.bytes[0x7FFF] = 0x00;
  machine.cpu.regs = Z80Registers{};
  machine.cpu.regs.SP = 0xF000;
  machine.cpu.tStateCounter = 0;
}

double mainLoopSeconds(const std::string& rom) {
  HeadlessHost host;
  EmulatorOptions options;
  options.romPath = rom;
  options.runForLines = kLines;
  Emulator emulator(host, options);
  emulator.startUp();
  fillWithNops(emulator.machine());
  const auto start = Clock::now();
  try {
    emulator.mainLoop();
  } catch (const ProgramExit&) {
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double bareLoopSeconds(const std::string& rom, uint64_t steps) {
  HeadlessHost host;
  EmulatorOptions options;
  options.romPath = rom;
  Emulator emulator(host, options);
  emulator.startUp();
  Zx81Machine& machine = emulator.machine();
  fillWithNops(machine);
  auto& cpu = machine.cpu;
  const auto start = Clock::now();
  for (uint64_t i = 0; i < steps; ++i) cpu.runInstruction();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (cpu.tStateCounter == 42) std::puts("");  // keeps the loop's work observable
  return seconds;
}

}  // namespace

int main() {
  // A ROM of zeros: the NOP memory is set up after the reset anyway.
  const std::string rom = "/tmp/mainloop-bench-zeros.rom";
  const std::vector<char> zeros(8192, 0);
  std::ofstream(rom, std::ios::binary).write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  const uint64_t expectedSteps = kLines * kStepsPerLine;

  double bestMain = 1e9;
  double bestBare = 1e9;
  for (int round = 0; round < 5; ++round) {
    bestMain = std::min(bestMain, mainLoopSeconds(rom));
    bestBare = std::min(bestBare, bareLoopSeconds(rom, expectedSteps));
  }
  std::printf("mainloop-bench: %llu scan lines, %llu steps (NOPs and a JP 0)\n",
              static_cast<unsigned long long>(kLines), static_cast<unsigned long long>(expectedSteps));
  std::printf("  main loop : %.2f ns per step, %.0f scan lines per host second (%.1f x real time)\n",
              bestMain * 1e9 / static_cast<double>(expectedSteps), kLines / bestMain,
              kLines / bestMain / (3250000.0 / kScanLineTStates));
  std::printf("  bare loop : %.2f ns per step (runInstruction only)\n",
              bestBare * 1e9 / static_cast<double>(expectedSteps));
  std::printf("  ratio     : %.3f (main loop time / bare loop time)\n", bestMain / bestBare);
  return 0;
}
