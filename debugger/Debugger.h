#pragma once

// The built-in Z80 debugger: run modes, the modal key loop, its screen and the
// disassembler. While it waits for keys the machine and all its counters stand still.

#include <cstdint>
#include <functional>

#include "host/Host.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

class Debugger {
 public:
  // presentFrame shows the last emulated picture (F5).
  Debugger(Zx81Machine& machine, Host& host, std::function<void()> presentFrame);

  void selectRunMode(RunMode mode);
  // One call of the current RunMode routine.
  void runStep();

  void runNormal();
  void runSingleStep();
  void runToBreakpoint();
  void runStepOver();

  // The modal loop: draws the screen, acts on keys, returns once a run mode is chosen.
  // When a key wait can never end (headless, no scripted key left) it reports the PC on
  // standard error and throws ProgramExit{3}.
  void runDebugger();

  uint16_t viewAddress = 0;
  uint16_t savedStackPointer = 0;

 private:
  Zx81Machine& machine_;
  Host& host_;
  std::function<void()> presentFrame_;
};

}  // namespace zx81
