#pragma once

// A machine and a debugger on a scripted host: the host's key states change only when
// the debugger waits for input, one scripted step per wait, and the wait fails once the
// script is used up.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <utility>
#include <vector>

#include "debugger/Debugger.h"
#include "host/Host.h"
#include "host/ScanCodes.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

class ScriptedHost : public Host {
 public:
  struct KeyChange {
    uint8_t scanCode;
    bool held;
  };

  // One step per wait; an empty step is a wait in which nothing changes.
  std::deque<std::vector<KeyChange>> steps;
  unsigned waits = 0;

  void press(uint8_t scanCode) { steps.push_back({{scanCode, true}}); }
  void release(uint8_t scanCode) { steps.push_back({{scanCode, false}}); }
  void idle() { steps.push_back({}); }
  // A whole key press: down in one wait, up in the next.
  void tap(uint8_t scanCode) {
    press(scanCode);
    release(scanCode);
  }
  // A key pressed and let go while a modifier is held.
  void tapWith(uint8_t modifier, uint8_t scanCode) {
    press(modifier);
    tap(scanCode);
    release(modifier);
  }
  void tapAll(std::initializer_list<uint8_t> scanCodes) {
    for (uint8_t code : scanCodes) tap(code);
  }

  void setGraphicsMode() override {}
  void setTextMode() override {}
  uint16_t readTick() override { return 0; }
  void pollEvents() override {}
  bool waitForInput() override {
    ++waits;
    if (steps.empty()) return false;
    for (const KeyChange& change : steps.front()) {
      keyStates[change.scanCode] = change.held ? 0x80 : 0x00;
    }
    steps.pop_front();
    return true;
  }
};

class RecordingHooks : public MachineHooks {
 public:
  unsigned presented = 0;
  unsigned illegal = 0;
  void presentFrame() override { ++presented; }
  void illegalInstruction() override { ++illegal; }
};

struct DebuggerTestRig {
  ScriptedHost host;
  RecordingHooks hooks;
  Zx81Machine machine{host.keyStates, hooks};
  unsigned framesShown = 0;
  Debugger debugger{machine, host, [this] { ++framesShown; }};

  DebuggerTestRig() {
    machine.cpu.regs.SP = 0x7000;
    machine.cpu.regs.PC = 0x4000;
  }

  // Places bytes into memory directly, past the write rule.
  void load(uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) machine.cpu.memory.bytes[address++] = b;
  }

  // Opens the debugger as the F10 hot key would, then lets the main loop call the run
  // mode routine until the debugger hands back normal running (or maxSteps is reached).
  void runSession(int maxSteps = 10000) {
    debugger.runDebugger();
    for (int i = 0; i < maxSteps && machine.state.runMode != RunMode::Normal; ++i) {
      debugger.runStep();
    }
  }
};

}  // namespace zx81
