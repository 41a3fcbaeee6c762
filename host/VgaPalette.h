#pragma once

// The default palette of the 256-colour VGA mode: 16 CGA colours, 16 greys, nine blocks
// of 24 hues (three intensities by three saturations), 8 black; the first of those 8 here
// holds the one colour of the Chroma 81 (machine/ChromaColours.h) that the others lack.

#include <array>
#include <cstdint>

namespace zx81 {

struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

using Palette = std::array<Rgb, 256>;

// The DAC values, 6 bits per component (0..63), as the VGA BIOS loads them.
const Palette& vgaDacPalette();
// The same scaled to 8 bits per component (v * 255 / 63, rounded).
const Palette& vgaPalette();

}  // namespace zx81
