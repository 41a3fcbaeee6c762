// The way from the emulated picture to the host's FrameMemory.

#include <algorithm>

#include "shell/Emulator.h"
#include "shell/SyncStripes.h"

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

void Emulator::presentSyncOnlyFrame() {
  if (!drawSyncStripes(machine_, host_.frameMemory)) presentFrame();
}

void Emulator::blankScreen() {
  // A sync that comes and goes without making frames shows as stripes, redrawn at every
  // pacing step; a steady one blanks the screen once per frame-less period, and the
  // BackBuffer keeps the picture for the next frame.
  if (drawSyncStripes(machine_, host_.frameMemory)) return;
  if (machine_.video.screenBlanked) return;
  machine_.video.screenBlanked = true;
  host_.frameMemory.fill(static_cast<uint8_t>(machine_.state.inkColour & 0xFF));
}

}  // namespace zx81
