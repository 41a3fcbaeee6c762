#pragma once

// The built-in Z80 debugger: run modes, the modal key loop, its screen and the
// disassembler. While it waits for keys the machine and all its counters stand still.

#include <cstdint>
#include <functional>

#include "debugger/TextOutput.h"
#include "host/Host.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

// The keys the debugger answers to, as set-1 scan codes ended by 0. A key's debugger code
// is its place in the list.
inline constexpr uint8_t DebuggerKeyList[] = {
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,  // 0-9: hex digits
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21,                          // A-F: hex digits
    0x3F,                                                        // F5: emulated screen
    0x41,                                                        // F7: step over
    0x42,                                                        // F8: single step
    0x43,                                                        // F9: run to breakpoint
    0x01,                                                        // Escape: go
    0x3B,                                                        // F1: breakpoint := view
    0x48, 0x50, 0x49, 0x51,  // up, down, page up, page down: -1, +1, -16, +16
    0x47,                    // Home: target := PC
    0x00,
};

// Debugger codes: places in DebuggerKeyList.
namespace debugkey {
inline constexpr uint8_t LastHexDigit = 0x0F;
inline constexpr uint8_t ShowScreen = 0x10;
inline constexpr uint8_t StepOver = 0x11;
inline constexpr uint8_t SingleStep = 0x12;
inline constexpr uint8_t RunToBreakpoint = 0x13;
inline constexpr uint8_t Go = 0x14;
inline constexpr uint8_t SetBreakpoint = 0x15;
inline constexpr uint8_t Up = 0x16;
inline constexpr uint8_t Down = 0x17;
inline constexpr uint8_t PageUp = 0x18;
inline constexpr uint8_t PageDown = 0x19;
inline constexpr uint8_t Home = 0x1A;
inline constexpr uint8_t None = 0xFF;
}  // namespace debugkey

class Debugger {
 public:
  // presentFrame shows the last emulated picture (F5). Sets up the text output on the
  // host's frame (ink 15, paper 0, home) without clearing it.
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

  // The place in `keyList` (ended by 0) of the first key held, or 0xFF when none is.
  uint8_t findHeldKey(const uint8_t* keyList) const;
  // Waits for a whole press and release of a key of the list and returns its place: a
  // key acts once per press, on its release. F12, not in the list, writes a screenshot on
  // its release meanwhile (when onScreenshot is set).
  uint8_t waitForKey(const uint8_t* keyList);
  // Waits for a whole press and release of any key at all; keys already down when it
  // starts count only once they have been let go and pressed again.
  void waitForAnyKey();

  void drawDebuggerScreen();

  // Told when the modal loop starts (true) and ends (false); may be empty.
  std::function<void(bool)> onModalLoop;
  // Writes what the screen shows (the debugger screen) to a file; may be empty.
  std::function<void()> onScreenshot;

  uint16_t viewAddress = 0;
  uint16_t savedStackPointer = 0;
  TextOutputState textOutput;

 private:
  // Carries out one debugger code; true when it leaves the debugger.
  bool act(uint8_t code);
  // The address that digits and cursor keys change: the breakpoint while Alt is held,
  // else the dump address while Ctrl is held, else the view address.
  uint16_t& targetAddress();
  bool isHeld(uint8_t scanCode) const;
  // One wait between polls; ends the program when no input can come any more.
  void waitForInput();

  Zx81Machine& machine_;
  Host& host_;
  std::function<void()> presentFrame_;
};

}  // namespace zx81
