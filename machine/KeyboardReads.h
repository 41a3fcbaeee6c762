#pragma once

// What the machine has done with its keyboard, so that typing (scripted or from the
// window) can hold each key until the ZX81 has read it. The counts only grow; a reset
// leaves them alone.
//
// A key counts as read once an IN from an even port has selected its half-row while it was
// down, whoever made the IN: the ROM's scan, a program's own IN, BASIC's BREAK check. Only
// the ROM's editor needs more, and what it needs is kept here, in one place:
//
// The ZX81 ROM reads the keyboard once a frame, in its display routine (KEYBOARD at 0x02BB,
// called from 0x023E). Its editor takes a key only when two successive scans give the same
// key while DEBOUNCE (0x4027) is 0, and then only if its key input (0x04C1, the loop at
// 0x04CF) is polling at that frame: a key pressed while it is busy (drawing a listing,
// moving memory) is lost, however long it is held. Taking a key sets DEBOUNCE to 0xFF;
// every scan lowers it again (to 0x0F while a key is down, halving it while none is), so
// the next key must wait four scans with no key down. With another ROM no scan is
// recognised (romScans stays 0) and the reads at the port decide alone.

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
  // Keyboard reads by anything but the display routine and the ROM's LOAD: INKEY$, the
  // BREAK check of a running BASIC program, a program's own IN.
  uint64_t otherReads = 0;
  // Reads by the ROM's LOAD as it reads the tape in real time (it looks at SPACE only, for
  // BREAK). Not kept in snapshots: only its changes count.
  uint64_t loadReads = 0;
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

  // The ROM waits for a key now: it has listened since it last took one. (With the display
  // off this is what the last scan found: see readDown.)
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

// The ROM's display scans come once a frame of 310 lines (262 at 60 Hz); none for two
// frames means the display is off and the ROM's editor is not the one reading.
inline constexpr uint64_t kLinesWithoutAScan = 2 * 310;
// The ROM's debounce forgets a key after four scans without it; a scan is counted at its
// first read, so one counted before a change may still be running when the keys change:
// one more.
inline constexpr uint64_t kScansToForgetAKey = 5;
// A key the waiting ROM has not taken by this many scans it never takes (SHIFT alone).
inline constexpr uint64_t kScansToTakeAKey = 6;

// Whether keys of the half-rows rows, down for linesDown scan lines since the reads were
// atPress, have been read enough to go up: times reads at the port, and, when the ROM's
// editor was waiting at the press (listening) and its scans go on, taken by it or given up.
// The ROM's editor reads keys pressed when the reads were atPress: it was waiting for a key
// then (listening) and its scans go on. A program that switched the display off and reads
// the keys itself leaves the last scan's word stale.
inline bool romEditorReads(const KeyboardReads& now, const KeyboardReads& atPress, bool listening,
                           uint64_t linesDown) {
  return listening && !(now.romScans == atPress.romScans && linesDown >= kLinesWithoutAScan);
}

inline bool keysReadDown(const KeyboardReads& now, const KeyboardReads& atPress, uint8_t rows,
                         bool listening, uint64_t times, uint64_t linesDown) {
  if (now.readsOfRows(rows) - atPress.readsOfRows(rows) < times) return false;
  if (!romEditorReads(now, atPress, listening, linesDown)) return true;
  // The scan after the one that made the key valid finds it taken; the scan counted at the
  // press may still have read the key down.
  return now.lastTakenScan >= atPress.romScans + 2 ||
         now.romScans - atPress.romScans >= kScansToTakeAKey;
}

// Whether keys of the half-rows rows, up since the reads were atRelease, have been seen up:
// by a read at the port, or by enough ROM scans for its debounce to take the next key.
inline bool keysReadUp(const KeyboardReads& now, const KeyboardReads& atRelease, uint8_t rows) {
  const uint64_t scans = now.romScans - atRelease.romScans;
  return scans >= kScansToForgetAKey ||
         (scans == 0 && now.readsOfRows(rows) > atRelease.readsOfRows(rows));
}

}  // namespace zx81
