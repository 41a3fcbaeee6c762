#pragma once

// The host without a window: the FrameMemory is plain memory, keys come only from an
// InputScript (or the test that owns the host), the tick from the monotonic clock.

#include "host/Host.h"

namespace zx81 {

class HeadlessHost : public Host {
 public:
  void setGraphicsMode() override {}
  void setTextMode() override {}
  uint16_t readTick() override { return monotonicTick(); }
  void idle() override;
  void showFrame() override;

  // The pictures shown so far (paced), on the clock of readClock, for benchmarks.
  struct ShownPictures {
    uint64_t count = 0;
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t largestGap = 0;
  };
  ShownPictures shown;
  void pollEvents() override {}
  // A headless run's output streams are its script's: the credits banner is the window's.
  void printText(std::string_view /*text*/) override {}
  // Nobody can press a key here: only a script can end the wait.
  bool waitForInput() override {
    return inputScript != nullptr && inputScript->skipToNextEvent(keyStates);
  }
};

}  // namespace zx81
