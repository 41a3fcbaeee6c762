#pragma once

// A move held down goes on by itself, by the host's clock (the machine stands still while
// the menu is open): the first repeat after kFirstDelayMicros, then one every
// kIntervalMicros. A host that stalls does not make up the moves it missed in one burst.

#include <cstdint>

namespace zx81 {

class HeldRepeat {
 public:
  static constexpr uint64_t kFirstDelayMicros = 400000;
  static constexpr uint64_t kIntervalMicros = 80000;

  // input: what is held now (0: nothing that repeats), pressedNow: it went down since the
  // last call. True when a repeat of it is due.
  bool due(int input, bool pressedNow, uint64_t nowMicros) {
    if (input != input_ || pressedNow) {
      input_ = input;
      next_ = nowMicros + kFirstDelayMicros;
      return false;
    }
    if (input == 0 || nowMicros < next_) return false;
    next_ += kIntervalMicros;
    if (next_ <= nowMicros) next_ = nowMicros + kIntervalMicros;
    return true;
  }

 private:
  int input_ = 0;
  uint64_t next_ = 0;
};

}  // namespace zx81
