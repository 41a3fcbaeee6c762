// Keeps the KeyboardReads: which half-rows were read, and what the ROM's once-a-frame scan
// says about its key input (see KeyboardReads.h).

#include "machine/Zx81Machine.h"

namespace zx81 {

namespace {

// The ROM's KEYBOARD routine: its first IN (ED 78 at 0x02C1) has run when PC is 0x02C3.
constexpr uint16_t kFirstScanRead = 0x02C3;
constexpr uint16_t kKeyboardRoutineStart = 0x02BB;
constexpr uint16_t kKeyboardRoutineEnd = 0x02E7;
// Where the display routine's call of KEYBOARD returns: the once-a-frame scan.
constexpr uint16_t kDisplayScanReturn = 0x0241;
// Who called the display loop when the ROM runs it in the foreground: the key input in
// FAST mode (CALL Z,0x0229 at 0x04CC) or PAUSE (its call at 0x0F3A), both waiting for a key.
constexpr uint16_t kFastKeyInputReturn = 0x04CF;
constexpr uint16_t kPauseReturn = 0x0F3D;
// In SLOW mode the display routine runs from the NMI, which pushed the interrupted PC
// before the routine pushed AF, BC, DE and HL: the key input's polling loop is
// BIT 0,(CDFLAG) at 0x04CF and JR Z at 0x04D1.
constexpr uint16_t kSlowKeyInputLoop = 0x04CF;
constexpr uint16_t kSlowKeyInputJump = 0x04D1;
constexpr uint16_t kDebounce = 0x4027;
// The ROM's LOAD reading the tape in real time (its INs at 0x0352 and 0x038B).
constexpr uint16_t kLoadReadsBegin = 0x034C;
constexpr uint16_t kLoadReadsEnd = 0x03A6;

}  // namespace

void Zx81Machine::noteKeyboardRead(uint8_t select) {
  for (int row = 0; row < 8; ++row) {
    if (!(select & (1u << row))) ++keyboardReads.rowReads[row];
  }
  // Another ROM's key scan is not the ZX81's: every read is a program's own.
  if (!romShortCuts.all()) {
    ++keyboardReads.otherReads;
    return;
  }
  const uint16_t pc = cpu.regs.PC;
  const uint8_t* m = cpu.memory.bytes;
  const uint16_t sp = cpu.regs.SP;
  const auto word = [m](uint16_t address) {
    return static_cast<uint16_t>(m[address] | (m[static_cast<uint16_t>(address + 1)] << 8));
  };
  const bool inKeyboardRoutine = pc > kKeyboardRoutineStart && pc <= kKeyboardRoutineEnd;
  if (!inKeyboardRoutine || word(sp) != kDisplayScanReturn) {
    if (pc >= kLoadReadsBegin && pc < kLoadReadsEnd) ++keyboardReads.loadReads;
    else ++keyboardReads.otherReads;
    return;
  }
  if (pc != kFirstScanRead) return;  // the same scan's other rows
  KeyboardReads& k = keyboardReads;
  const uint64_t scan = ++k.romScans;
  if (m[kDebounce] == 0xFF) k.lastTakenScan = scan;
  k.debounceIdle = m[kDebounce] == 0;
  const uint16_t caller = word(static_cast<uint16_t>(sp + 2));
  const uint16_t interrupted = word(static_cast<uint16_t>(sp + 10));
  const bool waiting = caller == kFastKeyInputReturn || caller == kPauseReturn ||
                       interrupted == kSlowKeyInputLoop || interrupted == kSlowKeyInputJump;
  // A program of its own, interrupted in RAM, reads the keys its own way (LAST_K, say);
  // only once the ROM has reached its key input, since before that the stack holds
  // nothing yet.
  const bool program = k.romHasWaited && interrupted >= 0x4000 && interrupted < 0x8000;
  if (waiting) k.romHasWaited = true;
  if (waiting || program) k.lastListeningScan = scan;
}

}  // namespace zx81
