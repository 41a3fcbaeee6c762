#pragma once

// Eight pixels of a character line in the Chroma 81's colours, written at once.

#include <array>
#include <cstring>

#include "machine/ChromaColours.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

// For each colour byte: its paper in all eight pixel bytes, and what turns paper into ink.
struct ChromaRowColours {
  uint64_t paper8;
  uint64_t toInk8;
};

inline constexpr std::array<ChromaRowColours, 256> kChromaRowColours = [] {
  std::array<ChromaRowColours, 256> rows{};
  for (uint32_t colours = 0; colours < 256; ++colours) {
    const uint64_t paper8 = chromaPaper(static_cast<uint8_t>(colours)) * 0x0101010101010101ull;
    const uint64_t ink8 = chromaInk(static_cast<uint8_t>(colours)) * 0x0101010101010101ull;
    rows[colours] = {paper8, paper8 ^ ink8};
  }
  return rows;
}();

// The pattern's 1 bits in the colour byte's ink, its 0 bits in its paper.
inline void drawColourRow(uint8_t* pixels, uint8_t pattern, uint8_t colours) {
  const ChromaRowColours& c = kChromaRowColours[colours];
  const uint64_t row = c.paper8 ^ (c.toInk8 & kPatternPixelMasks[pattern]);
  std::memcpy(pixels, &row, sizeof row);
}

}  // namespace zx81
