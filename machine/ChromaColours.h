#pragma once

// The Chroma 81's colours as the display draws them: the control byte it latches from port
// 0x7FEF, where the colour of each character comes from, and its 16 colours (IGRB) as
// indices of the host's palette.

#include <array>
#include <cstdint>

namespace zx81 {

// The control byte %00EMIGRB.
inline constexpr uint8_t kChromaColourOn = 0x20;       // E
inline constexpr uint8_t kChromaAttributeMode = 0x10;  // M: 1 attribute file, 0 character code
inline constexpr uint8_t kChromaBorderMask = 0x0F;     // IGRB

// Mode 0: one colour byte per character (64 and their inverses) and line.
inline constexpr uint16_t kChromaColourTable = 0xC000;
inline constexpr uint16_t chromaCharacterColourAddress(uint8_t code, uint8_t line) {
  return static_cast<uint16_t>(kChromaColourTable + (((code & 0x3F) | ((code & 0x80) >> 1)) * 8) + line);
}
// Mode 1: the byte at the character's display-file address with A14 and A15 set.
inline constexpr uint16_t chromaAttributeAddress(uint16_t displayAddress) {
  return static_cast<uint16_t>(displayAddress | 0xC000);
}

// IGRB (bit 0 blue, 1 red, 2 green, 3 bright) to the palette index that shows it: the dim
// colours at two thirds of full level (the VGA palette's CGA entries, and its entry 248 for
// the yellow CGA lacks), the bright ones at full level (its first hue block). Bright black
// is black: the interface has 15 colours.
inline constexpr std::array<uint8_t, 16> kChromaPaletteIndex = {
    0, 1, 4, 5, 2, 3, 248, 7,     // black blue red magenta green cyan yellow white
    0, 32, 40, 36, 48, 52, 44, 15  // the same, bright
};

inline constexpr uint8_t chromaInk(uint8_t colours) { return kChromaPaletteIndex[colours & 0x0F]; }
inline constexpr uint8_t chromaPaper(uint8_t colours) { return kChromaPaletteIndex[colours >> 4]; }

}  // namespace zx81
