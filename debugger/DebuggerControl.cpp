#include <cstdio>

#include "debugger/Debugger.h"
#include "debugger/DebuggerScreen.h"
#include "host/ScanCodes.h"

namespace zx81 {

Debugger::Debugger(Zx81Machine& machine, Host& host, std::function<void()> presentFrame)
    : textOutput{host.frameMemory.data(), kFrameWidth, colour::White, colour::Black, 0, 0},
      machine_(machine),
      host_(host),
      presentFrame_(std::move(presentFrame)) {}

bool Debugger::isHeld(uint8_t scanCode) const { return (host_.keyStates[scanCode] & 0x80) != 0; }

uint8_t Debugger::findHeldKey(const uint8_t* keyList) const {
  for (uint8_t place = 0; keyList[place] != 0; ++place) {
    if (isHeld(keyList[place])) return place;
  }
  return debugkey::None;
}

void Debugger::waitForInput() {
  if (host_.waitForInput()) return;
  std::fprintf(stderr, "debugger: no key left to wait for at PC %04X\n", machine_.cpu.regs.PC);
  throw ProgramExit{3};
}

uint8_t Debugger::waitForKey(const uint8_t* keyList) {
  // A key still down from before (the one that opened the debugger, say) must be let go
  // first, or it would act again at once.
  while (findHeldKey(keyList) != debugkey::None) waitForInput();
  uint8_t code;
  while ((code = findHeldKey(keyList)) == debugkey::None) {
    if (isHeld(scan::F12) && onScreenshot) {
      while (isHeld(scan::F12)) waitForInput();
      onScreenshot();
    }
    waitForInput();
  }
  while (findHeldKey(keyList) != debugkey::None) waitForInput();
  return code;
}

void Debugger::waitForAnyKey() {
  // The key that asked for the wait (F5) is usually still down: it does not end it.
  KeyStateTable ignored = host_.keyStates;
  for (;;) {
    for (std::size_t code = 0; code < ignored.size(); ++code) {
      if (!isHeld(static_cast<uint8_t>(code))) ignored[code] = 0;
      if (isHeld(static_cast<uint8_t>(code)) && ignored[code] == 0) {
        while (isHeld(static_cast<uint8_t>(code))) waitForInput();
        return;
      }
    }
    waitForInput();
  }
}

void Debugger::drawDebuggerScreen() { zx81::drawDebuggerScreen(textOutput, machine_, viewAddress); }

uint16_t& Debugger::targetAddress() {
  if (isHeld(scan::Alt)) return machine_.state.breakpointAddress;
  if (isHeld(scan::Ctrl)) return machine_.state.dumpAddress;
  return viewAddress;
}

void Debugger::runDebugger() {
  viewAddress = machine_.cpu.regs.PC & 0x7FFF;
  if (onModalLoop) onModalLoop(true);
  do {
    drawDebuggerScreen();
  } while (!act(waitForKey(DebuggerKeyList)));
  if (onModalLoop) onModalLoop(false);
}

bool Debugger::act(uint8_t code) {
  if (code <= debugkey::LastHexDigit) {
    uint16_t& target = targetAddress();
    target = static_cast<uint16_t>(target * 16 + code);
    return false;
  }
  switch (code) {
    case debugkey::ShowScreen:
      presentFrame_();
      waitForAnyKey();  // whichever key it is only ends the view
      return false;
    case debugkey::StepOver:
      savedStackPointer = machine_.cpu.regs.SP;
      selectRunMode(RunMode::StepOver);
      return true;
    case debugkey::SingleStep:
      selectRunMode(RunMode::SingleStep);
      return true;
    case debugkey::RunToBreakpoint:
      selectRunMode(RunMode::ToBreakpoint);
      return true;
    case debugkey::Go:
      // Escape is also the main loop's exit key: it must be up before the machine runs.
      while (isHeld(scan::Escape)) waitForInput();
      selectRunMode(RunMode::Normal);
      return true;
    case debugkey::SetBreakpoint:
      machine_.state.breakpointAddress = viewAddress;
      return false;
    case debugkey::Up:
      --targetAddress();
      return false;
    case debugkey::Down:
      ++targetAddress();
      return false;
    case debugkey::PageUp:
      targetAddress() -= 16;
      return false;
    case debugkey::PageDown:
      targetAddress() += 16;
      return false;
    case debugkey::Home:
      targetAddress() = machine_.cpu.regs.PC;
      return false;
    default:
      return false;
  }
}

}  // namespace zx81
