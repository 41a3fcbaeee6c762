// Ink and paper of the four colour schemes, and the BackBuffer refill.

#include <algorithm>

#include "machine/Zx81Machine.h"

namespace zx81 {

const std::array<ColourScheme, 4> colourSchemeTable = {{
    {0, 15},   // black on white
    {15, 0},   // white on black
    {10, 0},   // light green on black
    {0, 11},   // black on light cyan
}};

namespace {
constexpr uint32_t replicate(uint8_t index) { return index * 0x01010101u; }
}  // namespace

void Zx81Machine::fillPaper() {
  // Unpaced, the whole buffer is red; drawn lines repaint the picture area in paper, so
  // the border shows the speed setting.
  const uint8_t colour = state.speedSetting == kSpeedUnpaced
                             ? kUnpacedBorderColour
                             : static_cast<uint8_t>(state.paperColour);
  std::fill(backBuffer.begin(), backBuffer.end(), colour);
}

void Zx81Machine::applyColourScheme() {
  const ColourScheme& scheme = colourSchemeTable[state.colourScheme & 3];
  state.inkColour = replicate(scheme.ink);
  state.paperColour = replicate(scheme.paper);
  fillPaper();
}

}  // namespace zx81
