#pragma once

// Eight pixels of a character line in the Chroma 81's colours, written at once.

#include <cstring>

#include "machine/ChromaColours.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

// The pattern's 1 bits in the colour byte's ink, its 0 bits in its paper.
inline void drawColourRow(uint8_t* pixels, uint8_t pattern, uint8_t colours) {
  const uint64_t mask = kPatternPixelMasks[pattern];
  const uint64_t row = (chromaPaper(colours) * 0x0101010101010101ull & ~mask) |
                       (chromaInk(colours) * 0x0101010101010101ull & mask);
  std::memcpy(pixels, &row, sizeof row);
}

}  // namespace zx81
