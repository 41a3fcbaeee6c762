// The way from the emulated picture to the host's FrameMemory.

#include <algorithm>

#include "shell/Emulator.h"

namespace zx81 {

void Emulator::initVideo() {
  host_.setGraphicsMode();
  // The debugger keeps its own text output state over the same FrameMemory.
  host_.frameMemory.fill(0);
}

void Emulator::presentFrame() {
  static_assert(sizeof(BackBuffer) == sizeof(FrameMemory));
  const bool paced = machine_.state.speedSetting == kSpeedPaced;
  if (paced) {
    // Shown at its own time: the emulation may be up to a pacing step ahead of the clock.
    const uint64_t due = framePacing_.dueTime(machine_.state.scanLineCounter);
    while (host_.readClock() < due) host_.idle();
  }
  std::copy(machine_.backBuffer.begin(), machine_.backBuffer.end(), host_.frameMemory.begin());
  if (paced) host_.showFrame();
}

void Emulator::blankScreen() {
  // Once per frame-less period; the BackBuffer keeps the picture for the next frame.
  if (machine_.video.screenBlanked) return;
  machine_.video.screenBlanked = true;
  host_.frameMemory.fill(static_cast<uint8_t>(machine_.state.inkColour & 0xFF));
}

}  // namespace zx81
