#pragma once

// Where the display takes the 8 pixels of a character's line from.
//
// With I below 0x40 the ULA puts its own address on the memory's low lines during the
// refresh cycle: I's top seven bits on A9-A15, the character code's low six bits on A3-A8
// and the line counter on A0-A2, so a set of 64 patterns lies at (I & 0xFE) * 256: the
// ROM's at 0x1E00, a user's in RAM at 0x2000-0x3FFF. Bit 7 of the code inverts.
//
// With I at 0x40 or more the pattern is the byte at the refresh address itself, I * 256 + R
// (the WRX hi-res wiring: RAM answers the refresh cycle), whatever the code.
//
// The CHR$128 board takes over A9 of the RAM at 0x2000-0x3FFF during the refresh cycle when
// bit 0 of I (A8 in that cycle) is set: A9 becomes the code's bit 7, which then selects the
// second 64 patterns. 128 patterns of 8 bytes, 1K, from (I & 0xFC) * 256. The board only
// supplies the pattern: the ULA still inverts a code with bit 7 set, so software for the
// board stores its second 64 patterns inverted.

#include <cstdint>

namespace zx81 {

enum class PatternRule : uint8_t {
  Standard,    // the bare machine: ROM or RAM below 0x4000 by code, WRX above
  Chr128,      // the CHR$128 board
  Quicksilva,  // the Quicksilva character board
};

// A character's 8 pattern bytes: from address on, each XORed with invert.
struct PatternSource {
  uint32_t address;
  uint8_t invert;
};

// Whether I points the ULA at a character set (below 0x4000) rather than at the refresh
// address.
constexpr bool patternsFromCharacterSet(uint8_t i) { return i < 0x40; }

struct StandardPatterns {
  static constexpr PatternRule kRule = PatternRule::Standard;
  // For I below 0x40.
  static constexpr PatternSource source(uint8_t i, uint8_t code) {
    return {((i & 0xFEu) << 8) + (code & 0x3Fu) * 8u, static_cast<uint8_t>(code & 0x80 ? 0xFF : 0)};
  }
};

struct Chr128Patterns {
  static constexpr PatternRule kRule = PatternRule::Chr128;
  static constexpr PatternSource source(uint8_t i, uint8_t code) {
    // The board watches the RAM at 0x2000-0x3FFF only: the ROM's set stays as it is.
    if ((i & 0xE1) != 0x21) return StandardPatterns::source(i, code);
    return {((i & 0xFCu) << 8) + ((code & 0x80u) << 2) + (code & 0x3Fu) * 8u,
            static_cast<uint8_t>(code & 0x80 ? 0xFF : 0)};
  }
};

// The Quicksilva character board (QS CHRS), switched on: 1K of RAM at 0x8400-0x87FF that
// stands in for the ROM's patterns, 0x8400-0x85FF for codes 0-63 and 0x8600-0x87FF for
// codes 128-191. It answers the pattern reads that would reach the ROM (I below 0x20) and
// leaves a set in the RAM at 0x2000-0x3FFF, and WRX, alone. The ULA still inverts codes
// with bit 7 set, so the second 64 are stored inverted (the board's published
// description: Quicksilva's leaflet and the QS Character Board notes).
struct QuicksilvaPatterns {
  static constexpr PatternRule kRule = PatternRule::Quicksilva;
  static constexpr uint32_t kRam = 0x8400;
  static constexpr PatternSource source(uint8_t i, uint8_t code) {
    if (i >= 0x20) return StandardPatterns::source(i, code);
    return {kRam + ((code & 0x80u) << 2) + (code & 0x3Fu) * 8u, static_cast<uint8_t>(code & 0x80 ? 0xFF : 0)};
  }
};

// The pattern byte of one character line.
template <class Patterns>
inline uint8_t patternByte(const uint8_t* memory, uint8_t i, uint8_t code, uint8_t line,
                           uint8_t refreshLow) {
  if (!patternsFromCharacterSet(i)) return memory[(i << 8) | refreshLow];
  const PatternSource s = Patterns::source(i, code);
  return static_cast<uint8_t>(memory[s.address + line] ^ s.invert);
}

}  // namespace zx81
