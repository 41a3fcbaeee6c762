#pragma once

// What the machine has done with its keyboard, so that typing (scripted or from the
// window) can hold each key until the ZX81 has seen it down and then up. The counts only
// grow; a reset leaves them alone.
//
// The ZX81 ROM reads the keyboard once a frame, in its display routine (KEYBOARD at 0x02BB,
// called from 0x023E). It takes a key only when two successive scans give the same key
// while DEBOUNCE (0x4027) is 0, and then only if its key input (0x04C1, the loop at
// 0x04CF) is polling at that frame: a key pressed while it is busy (drawing a listing,
// moving memory) is lost, however long it is held. Taking a key sets DEBOUNCE to 0xFF;
// every scan lowers it again (to 0x0F while a key is down, halving it while none is), so
// the next key must wait four scans with no key down.

#include <array>
#include <cstdint>

namespace zx81 {

struct KeyboardReads {
  std::array<uint64_t, 8> rowReads{};  // port reads that selected each half-row
  uint64_t romScans = 0;               // the ROM display routine's once-a-frame scans
  // Numbers (romScans values) of the last scan that found a key taken since the scan
  // before it, and of the last that found the ROM waiting for a key (its key input,
  // INPUT, PAUSE) or a program of its own running in RAM; 0: none yet.
  uint64_t lastTakenScan = 0;
  uint64_t lastListeningScan = 0;
  // Keyboard reads by anything but the display routine: INKEY$, the BREAK check of a
  // running BASIC program, a program's own IN.
  uint64_t otherReads = 0;
  bool romHasWaited = false;  // the ROM has reached its key input since start-up
  // DEBOUNCE was 0 at the last scan: the ROM would take a key seen in the next two. A LOAD
  // brings the saved machine's DEBOUNCE with it (0xFF after the NEWLINE of its SAVE), and a
  // key held down keeps it from running out, so such a key would never be taken.
  bool debounceIdle = false;

  // A reset starts the ROM afresh: it is not waiting for a key until it has reached its
  // key input again. The counts go on.
  void romRestarts() {
    lastTakenScan = romScans;
    lastListeningScan = 0;
    romHasWaited = false;
  }

  // The ROM waits for a key now: it has listened since it last took one.
  bool romListening() const {
    return debounceIdle && lastListeningScan != 0 && lastListeningScan >= lastTakenScan;
  }
  // The ROM scans the keyboard but is busy with the last key it took (or is still
  // starting up): a key pressed now would be lost.
  bool romBusy() const { return romScans != 0 && !romListening(); }
  uint64_t readsOfRows(uint8_t rows) const {
    uint64_t n = 0;
    for (int r = 0; r < 8; ++r) {
      if (rows & (1u << r)) n += rowReads[r];
    }
    return n;
  }
};

}  // namespace zx81
