#pragma once

// The keyboard's changes (Host::keyQueue) taken into the KeyStateTable in step with the
// machine, at the 256-line points: a ZX81 key goes down when pressed and up when released,
// but not before an IN has read it down once (or, when the ROM's editor waits for it, the
// editor has taken it), and the next change of a ZX81 key waits until the machine has read
// the last one up, so that no tap is lost, however short, and none doubles. Keys the ZX81
// has not (the hot keys, Ctrl, Alt) pass at once, whatever waits before them, but are let
// go no sooner than the point after their press.

#include <cstdint>

#include "host/Host.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

class KeyLatch {
 public:
  // lines of emulated time have passed since the last call.
  void step(Host& host, const Zx81Machine& machine, uint32_t lines);

  // A key the machine does not read goes on after this long (a program that looks at
  // the keyboard rarely, or not at all).
  static constexpr uint32_t kLongestWaitLines = 50 * 310;  // a second

 private:
  // The last change of a ZX81 key has been read by the machine: the next may come.
  bool mayApply(const Zx81Machine& machine) const;

  uint64_t now_ = 0;
  uint64_t lastAt_ = 0;      // when the last ZX81 key changed
  KeyboardReads atLast_;     // what the machine had read then
  uint8_t lastRows_ = 0;     // the half-rows of that key; 0: none yet
  bool lastDown_ = false;
  bool lastWhileListening_ = false;
};

}  // namespace zx81
