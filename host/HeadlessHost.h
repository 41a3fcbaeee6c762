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
  void pollEvents() override {}
  // Nobody can press a key here: only a script can end the wait.
  bool waitForInput() override {
    return inputScript != nullptr && inputScript->skipToNextEvent(keyStates);
  }
};

}  // namespace zx81
