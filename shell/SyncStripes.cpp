#include "shell/SyncStripes.h"

#include <cstring>

namespace zx81 {

bool drawSyncStripes(const Zx81Machine& machine, FrameMemory& frame) {
  constexpr uint32_t kRows = 200;
  constexpr uint32_t kWidth = 320;
  const auto& sync = machine.video.syncAtLineEnd;
  const uint32_t first = machine.state.scanLineCounter - kRows;
  uint32_t on = 0;
  for (uint32_t row = 0; row < kRows; ++row) on += sync[(first + row) & 255] != 0;
  if (on == 0 || on == kRows) return false;
  const auto ink = static_cast<uint8_t>(machine.state.inkColour & 0xFF);
  const auto paper = static_cast<uint8_t>(machine.state.paperColour & 0xFF);
  for (uint32_t row = 0; row < kRows; ++row) {
    std::memset(frame.data() + row * kWidth, sync[(first + row) & 255] ? ink : paper, kWidth);
  }
  return true;
}

}  // namespace zx81
