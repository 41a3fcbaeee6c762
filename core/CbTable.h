#pragma once

// CbTable: the byte after a CB prefix. Included by Z80Core.h.
//
// Bits 7-6 choose the group (rotate/shift, BIT, RES, SET), bits 5-3 the operation or bit
// number, bits 2-0 the operand (6 = the byte at HL). All 256 entries are instructions,
// SLL (30-37) included. Costs: 8 on a register; 15 on (HL), 12 for BIT n,(HL). In the
// full mode BIT n,(HL) shows MEMPTR's high byte in bits 5 and 3, as the silicon does.

#include <cstdint>

#include "core/Flags.h"
#include "core/MainTable.h"

namespace zx81 {

template <class Core, class Mode>
struct CbTable {
  using Handler = void (*)(Core&);

  template <uint8_t Op>
  static void handler(Core& c) {
    constexpr unsigned x = Op >> 6;
    constexpr unsigned y = (Op >> 3) & 7;
    constexpr unsigned z = Op & 7;
    constexpr uint8_t kMask = static_cast<uint8_t>(1u << y);
    Z80Registers& r = c.regs;

    if constexpr (z == 6) {
      c.tStateCounter += x == 1 ? 12 : 15;
      const uint8_t v = c.readByte(r.HL);
      // Below 0x2000 the write is skipped; the flags still show the computed result.
      if constexpr (x == 0) c.writeByte(r.HL, rotateShift<y, Mode::kFull>(r, v));
      else if constexpr (x == 1 && Mode::kFull) testBitFull(r, v, kMask, c.memptr >> 8);
      else if constexpr (x == 1) testBit(r, v, kMask);
      else if constexpr (x == 2) c.writeByte(r.HL, static_cast<uint8_t>(v & ~kMask));
      else c.writeByte(r.HL, static_cast<uint8_t>(v | kMask));
    } else {
      c.tStateCounter += 8;
      uint8_t& reg = operands::reg8<z>(r);
      if constexpr (x == 0) reg = rotateShift<y, Mode::kFull>(r, reg);
      else if constexpr (x == 1 && Mode::kFull) testBitFull(r, reg, kMask, reg);
      else if constexpr (x == 1) testBit(r, reg, kMask);
      else if constexpr (x == 2) reg = static_cast<uint8_t>(reg & ~kMask);
      else reg = static_cast<uint8_t>(reg | kMask);
    }
  }
};

}  // namespace zx81
