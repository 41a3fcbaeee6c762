/*
 * Advances the machine by at most one runInstruction call per runStep, as the run mode in the
 * machine's state selects; when a mode's stop condition holds, runDebugger prints PC and returns
 * to Normal.
 */
#include "debugger/Debugger.h"

#include <cstdio>

namespace zx81 {

Debugger::Debugger(Zx81Machine& machine, Host& host, std::function<void()> presentFrame)
    : machine_(machine), host_(host), presentFrame_(std::move(presentFrame)) {}

void Debugger::selectRunMode(RunMode mode) { machine_.state.runMode = mode; }

void Debugger::runStep() {
  switch (machine_.state.runMode) {
    case RunMode::Normal: runNormal(); break;
    case RunMode::SingleStep: runSingleStep(); break;
    case RunMode::ToBreakpoint: runToBreakpoint(); break;
    case RunMode::StepOver: runStepOver(); break;
  }
}

void Debugger::runNormal() { machine_.cpu.runInstruction(); }

void Debugger::runSingleStep() {
  runNormal();
  runDebugger();
}

void Debugger::runToBreakpoint() {
  // Tested before stepping, so the instruction at the breakpoint has not run yet.
  if (machine_.cpu.regs.PC == machine_.state.breakpointAddress) {
    runDebugger();
    return;
  }
  runNormal();
}

void Debugger::runStepOver() {
  runNormal();
  if (machine_.cpu.regs.SP == savedStackPointer ||
      machine_.cpu.regs.PC == machine_.state.breakpointAddress) {
    runDebugger();
  }
}

// Placeholder until the debugger screen exists: report and carry on running.
void Debugger::runDebugger() {
  // Drops bit 15: PC 0x8123 gives 0x0123.
  viewAddress = machine_.cpu.regs.PC & 0x7FFF;
  std::fprintf(stderr, "debugger: PC=%04X\n", machine_.cpu.regs.PC);
  // Without this, runToBreakpoint would report the same PC on every call, as it returns there
  // without stepping.
  selectRunMode(RunMode::Normal);
}

}  // namespace zx81
