#pragma once

#include <cstdint>

namespace zx81 {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "register pairs overlay their halves in little-endian order");

// One 16-bit pair stored once, its halves overlaying it: INC BC carries from C into B,
// LD B,n changes BC.
#define ZX81_REGISTER_PAIR(pair, high, low) \
  union {                                   \
    uint16_t pair;                          \
    struct {                                \
      uint8_t low;                          \
      uint8_t high;                         \
    };                                      \
  }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
struct Z80Registers {
  ZX81_REGISTER_PAIR(AF, A, F);
  ZX81_REGISTER_PAIR(BC, B, C);
  ZX81_REGISTER_PAIR(DE, D, E);
  ZX81_REGISTER_PAIR(HL, H, L);
  ZX81_REGISTER_PAIR(IX, IXH, IXL);
  ZX81_REGISTER_PAIR(IY, IYH, IYL);
  uint16_t SP;
  uint16_t PC;
  // The alternate set, in the same byte order (A' is the high byte of AF').
  ZX81_REGISTER_PAIR(AF_, A_, F_);
  uint16_t BC_;
  uint16_t DE_;
  uint16_t HL_;
  uint8_t interruptMode;
  uint8_t IFF1;  // 0 or 1
  uint8_t IFF2;  // 0 or 1
  uint8_t I;
  uint8_t refreshCounter;  // R's bits 0-6 in its low 7 bits; its own bit 7 is never read
  uint8_t refreshBit7;     // 0x00 or 0x80

  // R as every reader sees it.
  uint8_t R() const { return static_cast<uint8_t>((refreshCounter & 0x7F) | refreshBit7); }
};
#pragma GCC diagnostic pop

#undef ZX81_REGISTER_PAIR

// Flag bits of F.
enum Flag : uint8_t {
  FlagC = 0x01,
  FlagN = 0x02,
  FlagPV = 0x04,
  Flag3 = 0x08,
  FlagH = 0x10,
  Flag5 = 0x20,
  FlagZ = 0x40,
  FlagS = 0x80,
};

}  // namespace zx81
