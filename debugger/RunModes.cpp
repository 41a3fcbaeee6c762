#include "debugger/Debugger.h"

namespace zx81 {

void Debugger::selectRunMode(RunMode mode) { machine_.state.runMode = mode; }

void Debugger::runStep() {
  switch (machine_.state.runMode) {
    case RunMode::Normal: runNormal(); break;
    case RunMode::SingleStep: runSingleStep(); break;
    case RunMode::ToBreakpoint: runToBreakpoint(); break;
    case RunMode::StepOver: runStepOver(); break;
  }
}

void Debugger::runNormal() { machine_.runInstruction(); }

void Debugger::runSingleStep() {
  runNormal();
  runDebugger();
}

// Checked before running, so that a breakpoint at PC stops at once; a single step moves
// past it.
void Debugger::runToBreakpoint() {
  if (machine_.cpu.regs.PC == machine_.state.breakpointAddress) {
    runDebugger();
    return;
  }
  runNormal();
}

// SP back at its value from when the step was asked for means the CALL has returned (or
// the PUSH been popped); an instruction that leaves SP alone stops at once.
void Debugger::runStepOver() {
  runNormal();
  if (machine_.cpu.regs.SP == savedStackPointer ||
      machine_.cpu.regs.PC == machine_.state.breakpointAddress) {
    runDebugger();
  }
}

}  // namespace zx81
