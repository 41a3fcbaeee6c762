#pragma once

// What the fuzz targets share: a machine whose hooks end an input's run at an opcode
// without an instruction, the main loop's cadence over a bounded number of scan lines, and
// a failed check that libFuzzer reports as a crash with its input.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/Zx81Machine.h"

namespace zx81::fuzz {

inline constexpr uint32_t kLinesPerSecond = kTStatesPerSecond / kScanLineTStates;

// A property that must hold for every input; its failure is a finding.
#define ZX81_FUZZ_CHECK(condition)                                                 \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

// Where the targets make their files: /dev/shm when it is there, so that the flushes of
// every SAVE cost no disk writes.
inline std::string scratchDirectory() {
  struct stat st {};
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return "/tmp";
}

struct IllegalInstruction {};

class FuzzHooks : public MachineHooks {
 public:
  void presentFrame() override {}
  [[noreturn]] void illegalInstruction() override { throw IllegalInstruction{}; }
  void reportFileProblem(const std::string&) override {}
};

// Scan lines as the main loop runs them; an opcode without an instruction ends the run.
inline void runScanLines(Zx81Machine& machine, uint32_t lines) {
  try {
    for (uint32_t i = 0; i < lines; ++i) {
      while (machine.cpu.tStateCounter < kScanLineTStates) machine.runInstruction();
      machine.finishScanLine();
      if (machine.state.scanLineCounter % 256 == 0) machine.rebuildKeyboardRows();
    }
  } catch (const IllegalInstruction&) {
  }
}

}  // namespace zx81::fuzz
