#pragma once

// EdTable: the byte after an ED prefix. Included by Z80Core.h.
//
// Every entry is resolved at compile time: the operands and the operation of each second
// byte are fixed by `if constexpr` on Op, so a handler is a few loads and stores. Each
// handler adds its cost before touching memory or a port (a port write may zero the
// counter and so drop the cost of the very instruction that made it). The full mode's
// entries are a table of their own (fullHandler), so the strict ones stay as they are.

#include <cstdint>

#include "core/Flags.h"
#include "core/Operands.h"

namespace zx81 {

template <class Core, class Mode>
struct EdTable {
  using Handler = void (*)(Core&);

  // A repeating block instruction that goes round again: the surcharge, and PC back at
  // the ED byte so that the next step runs the next pass as a new instruction.
  static void repeatBlock(Core& c) {
    c.tStateCounter += 5;
    c.regs.PC = static_cast<uint16_t>(c.regs.PC - 2);
  }

  // LDI / LDD / LDIR / LDDR.
  template <bool Down, bool Repeat>
  static void blockLoad(Core& c) {
    c.tStateCounter += 16;
    Z80Registers& r = c.regs;
    c.writeByte(r.DE, c.readByte(r.HL));
    r.HL = static_cast<uint16_t>(Down ? r.HL - 1 : r.HL + 1);
    r.DE = static_cast<uint16_t>(Down ? r.DE - 1 : r.DE + 1);
    --r.BC;
    r.F = static_cast<uint8_t>((r.F & (FlagS | FlagZ | Flag5 | Flag3 | FlagC)) |
                               (r.BC ? FlagPV : 0));
    if constexpr (Repeat) {
      if (r.BC) repeatBlock(c);
    }
  }

  // CPI / CPD / CPIR / CPDR.
  template <bool Down, bool Repeat>
  static void blockCompare(Core& c) {
    c.tStateCounter += 16;
    Z80Registers& r = c.regs;
    const uint8_t v = c.readByte(r.HL);
    const uint8_t carry = r.F & FlagC;
    subtractFlags(r, v, 0);
    r.HL = static_cast<uint16_t>(Down ? r.HL - 1 : r.HL + 1);
    --r.BC;
    r.F = static_cast<uint8_t>((r.F & (FlagS | FlagZ | FlagH | FlagN)) | carry |
                               (r.BC ? FlagPV : 0));
    if constexpr (Repeat) {
      if (r.BC && !(r.F & FlagZ)) repeatBlock(c);
    }
  }

  // Block I/O flags: N = 1, Z from the new B, everything else kept.
  static void blockIoFlags(Z80Registers& r) {
    r.F = static_cast<uint8_t>((r.F & ~FlagZ) | FlagN | (r.B ? 0 : FlagZ));
  }

  // INI / IND / INIR / INDR: the port address carries B as it was before this pass.
  template <bool Down, bool Repeat>
  static void blockIn(Core& c) {
    c.tStateCounter += 16;
    Z80Registers& r = c.regs;
    c.writeByte(r.HL, c.bus->readPort(r.BC));
    r.HL = static_cast<uint16_t>(Down ? r.HL - 1 : r.HL + 1);
    --r.B;
    blockIoFlags(r);
    if constexpr (Repeat) {
      if (r.B) repeatBlock(c);
    }
  }

  // OUTI / OUTD / OTIR / OTDR: only the low byte (C) of the port address counts.
  template <bool Down, bool Repeat>
  static void blockOut(Core& c) {
    c.tStateCounter += 16;
    Z80Registers& r = c.regs;
    c.bus->writePort(r.BC, c.readByte(r.HL));
    r.HL = static_cast<uint16_t>(Down ? r.HL - 1 : r.HL + 1);
    --r.B;
    blockIoFlags(r);
    if constexpr (Repeat) {
      if (r.B) repeatBlock(c);
    }
  }

  template <uint8_t Op>
  static void handler(Core& c) {
    if constexpr (Mode::kFull) {
      fullHandler<Op>(c);
    } else {
      strictHandler<Op>(c);
    }
  }

 private:
  template <uint8_t Op>
  static void strictHandler(Core& c) {
    constexpr unsigned y = (Op >> 3) & 7;
    constexpr unsigned z = Op & 7;
    constexpr unsigned p = y >> 1;
    constexpr bool q = y & 1;
    Z80Registers& r = c.regs;

    if constexpr (Op >= 0x40 && Op < 0x80 && z == 0 && y != 6) {  // IN r,(C)
      c.tStateCounter += 12;
      const uint8_t v = c.bus->readPort(r.BC);
      operands::reg8<y>(r) = v;
      r.F = static_cast<uint8_t>((r.F & FlagC) | SzpFlagTable[v]);
    } else if constexpr (Op >= 0x40 && Op < 0x80 && z == 1 && y != 6) {  // OUT (C),r
      c.tStateCounter += 12;
      c.bus->writePort(r.BC, operands::reg8<y>(r));
    } else if constexpr (Op >= 0x40 && Op < 0x80 && z == 2) {  // SBC / ADC HL,rr
      c.tStateCounter += 15;
      if constexpr (q) adc16(r, operands::pairSp<p>(r));
      else sbc16(r, operands::pairSp<p>(r));
    } else if constexpr (Op >= 0x40 && Op < 0x80 && z == 3) {  // LD (nn),rr / LD rr,(nn)
      c.tStateCounter += 20;
      const uint16_t nn = c.fetchWord();
      if constexpr (q) operands::pairSp<p>(r) = c.readWord(nn);
      else c.writeWord(nn, operands::pairSp<p>(r));
    } else if constexpr (Op == 0x44) {  // NEG: 0 - A
      c.tStateCounter += 8;
      r.A = subtractFlagsFromZero(r);
    } else if constexpr (Op == 0x45) {  // RETN
      c.tStateCounter += 14;
      r.PC = c.pop();
      r.IFF1 = r.IFF2;
    } else if constexpr (Op == 0x4D) {  // RETI
      c.tStateCounter += 14;
      r.PC = c.pop();
    } else if constexpr (Op == 0x46 || Op == 0x56 || Op == 0x5E) {  // IM 0 / 1 / 2
      c.tStateCounter += 8;
      r.interruptMode = Op == 0x46 ? 0 : Op == 0x56 ? 1 : 2;
    } else if constexpr (Op == 0x47) {  // LD I,A
      c.tStateCounter += 9;
      r.I = r.A;
    } else if constexpr (Op == 0x4F) {  // LD R,A
      c.tStateCounter += 9;
      r.refreshCounter = r.A;
      r.refreshBit7 = r.A & 0x80;
    } else if constexpr (Op == 0x57 || Op == 0x5F) {  // LD A,I / LD A,R
      c.tStateCounter += 9;
      // R already includes the two fetches of this instruction.
      r.A = Op == 0x57 ? r.I : r.R();
      r.F = static_cast<uint8_t>((r.F & FlagC) | SzFlagTable[r.A] | (r.IFF2 ? FlagPV : 0));
    } else if constexpr (Op == 0x67 || Op == 0x6F) {  // RRD / RLD
      c.tStateCounter += 18;
      const uint8_t m = c.readByte(r.HL);
      const uint8_t a = r.A;
      uint8_t stored;
      if constexpr (Op == 0x67) {
        r.A = static_cast<uint8_t>((a & 0xF0) | (m & 0x0F));
        stored = static_cast<uint8_t>((a << 4) | (m >> 4));
      } else {
        r.A = static_cast<uint8_t>((a & 0xF0) | (m >> 4));
        stored = static_cast<uint8_t>((m << 4) | (a & 0x0F));
      }
      c.writeByte(r.HL, stored);
      r.F = static_cast<uint8_t>((r.F & FlagC) | SzpFlagTable[r.A]);
    } else if constexpr (Op >= 0xA0 && Op < 0xC0 && (Op & 0x04) == 0) {  // block group
      constexpr bool down = Op & 0x08;
      constexpr bool repeat = Op & 0x10;
      if constexpr (z == 0) blockLoad<down, repeat>(c);
      else if constexpr (z == 1) blockCompare<down, repeat>(c);
      else if constexpr (z == 2) blockIn<down, repeat>(c);
      else blockOut<down, repeat>(c);
    } else if constexpr (Op >= 0xF9 && Op <= 0xFD) {  // traps of the ZX81 machine
      if constexpr (Core::BusType::kZx81) {
        if constexpr (Op == 0xF9) c.bus->marginTrap();
        else if constexpr (Op == 0xFA) c.bus->saveNameTrap();
        else if constexpr (Op == 0xFB) c.bus->saveTrap();
        else if constexpr (Op == 0xFC) c.bus->loadTrap();
        else c.bus->drawTextRow();
      } else {
        Core::illegalInstruction(c);
      }
    } else if constexpr (Op == 0xFE) {  // the NMI entry as an instruction, no cost
      c.acceptNmi();
    } else if constexpr (Op == 0xFF) {  // the mode-2 entry as an instruction, no cost
      c.enterInterruptMode2();
    } else {
      // Includes the duplicates a real Z80 decodes (NEG at 4C, RETN at 55, IN F,(C),
      // OUT (C),0, ...) and its no-operation bytes.
      Core::illegalInstruction(c);
    }
  }

  template <bool Full = false>
  static uint8_t subtractFlagsFromZero(Z80Registers& r) {
    const uint8_t s = r.A;
    r.A = 0;
    return subtractFlags<Full>(r, s, 0);
  }

  // ---- the full mode: every second byte as the NMOS Z80 runs it ----

  // S, Z, bits 5 and 3 of a byte, and its parity.
  static uint8_t sz53p(uint8_t v) { return static_cast<uint8_t>(SzpFlagTable[v] | (v & kF53)); }

  // A pass that goes round again leaves MEMPTR one past the instruction's first byte, and
  // on the silicon bits 5 and 3 then come from bits 13 and 11 of PC (back at the ED).
  static void repeatBlockFull(Core& c) {
    repeatBlock(c);
    c.memptr = static_cast<uint16_t>(c.regs.PC + 1);
    c.regs.F = static_cast<uint8_t>((c.regs.F & ~kF53) | ((c.regs.PC >> 8) & kF53));
  }

  // A block I/O pass that goes round again: bits 5 and 3 from PC as above; P/V and, after
  // a carry, H change as the silicon's interrupted pass leaves them: with a carry, H tells
  // whether B's low digit wrapped in the direction bit 7 of the byte moved gives (N), and
  // P/V takes the parity of that B +/- 1; without one, of B alone.
  static void repeatBlockIoFull(Core& c, uint8_t v) {
    repeatBlock(c);
    Z80Registers& r = c.regs;
    unsigned f = (r.F & ~kF53) | ((r.PC >> 8) & kF53);
    unsigned parityOf = r.B;
    if (f & FlagC) {
      f &= ~FlagH;
      if (v & 0x80) {
        parityOf = r.B - 1u;
        if ((r.B & 0x0F) == 0x00) f |= FlagH;
      } else {
        parityOf = r.B + 1u;
        if ((r.B & 0x0F) == 0x0F) f |= FlagH;
      }
    }
    f ^= (SzpFlagTable[parityOf & 7] ^ FlagPV) & FlagPV;
    r.F = static_cast<uint8_t>(f);
  }

  template <bool Down, bool Repeat>
  static void blockLoadFull(Core& c) {
    c.tStateCounter += 16;
    Z80Registers& r = c.regs;
    const uint8_t v = c.readByte(r.HL);
    c.writeByte(r.DE, v);
    r.HL = static_cast<uint16_t>(Down ? r.HL - 1 : r.HL + 1);
    r.DE = static_cast<uint16_t>(Down ? r.DE - 1 : r.DE + 1);
    --r.BC;
    // Bits 5 and 3 are bits 1 and 3 of A + the byte moved.
    const unsigned n = (r.A + v) & 0xFF;
    r.F = static_cast<uint8_t>((r.F & (FlagS | FlagZ | FlagC)) | (r.BC ? FlagPV : 0) |
                               (n & Flag3) | ((n << 4) & Flag5));
    if constexpr (Repeat) {
      if (r.BC) repeatBlockFull(c);
    }
  }

  template <bool Down, bool Repeat>
  static void blockCompareFull(Core& c) {
    c.tStateCounter += 16;
    Z80Registers& r = c.regs;
    const uint8_t v = c.readByte(r.HL);
    const uint8_t carry = r.F & FlagC;
    const uint8_t res = subtractFlags(r, v, 0);
    const unsigned h = r.F & FlagH;
    r.HL = static_cast<uint16_t>(Down ? r.HL - 1 : r.HL + 1);
    c.memptr = static_cast<uint16_t>(Down ? c.memptr - 1 : c.memptr + 1);
    --r.BC;
    // Bits 5 and 3 are bits 1 and 3 of the difference less H.
    const unsigned n = (res - (h >> 4)) & 0xFF;
    r.F = static_cast<uint8_t>((r.F & (FlagS | FlagZ | FlagH | FlagN)) | carry |
                               (r.BC ? FlagPV : 0) | (n & Flag3) | ((n << 4) & Flag5));
    if constexpr (Repeat) {
      if (r.BC && !(r.F & FlagZ)) repeatBlockFull(c);
    }
  }

  // Block I/O: S, Z, 5, 3 from the new B; N from bit 7 of the byte moved; H and C from
  // the carry of byte + k; P/V the parity of ((byte + k) AND 7) XOR B.
  static void blockIoFlagsFull(Z80Registers& r, uint8_t v, unsigned k) {
    const unsigned sum = v + k;
    const uint8_t hc = sum > 0xFF ? (FlagH | FlagC) : 0;
    r.F = static_cast<uint8_t>((SzFlagTable[r.B] | (r.B & kF53)) | ((v >> 6) & FlagN) | hc |
                               (SzpFlagTable[((sum & 7) ^ r.B) & 0xFF] & FlagPV));
  }

  template <bool Down, bool Repeat>
  static void blockInFull(Core& c) {
    c.tStateCounter += 16;
    Z80Registers& r = c.regs;
    const uint8_t v = c.bus->readPort(r.BC);
    c.memptr = static_cast<uint16_t>(Down ? r.BC - 1 : r.BC + 1);
    c.writeByte(r.HL, v);
    r.HL = static_cast<uint16_t>(Down ? r.HL - 1 : r.HL + 1);
    --r.B;
    blockIoFlagsFull(r, v, static_cast<uint8_t>(Down ? r.C - 1 : r.C + 1));
    if constexpr (Repeat) {
      if (r.B) repeatBlockIoFull(c, v);
    }
  }

  // The port address carries B after its decrement.
  template <bool Down, bool Repeat>
  static void blockOutFull(Core& c) {
    c.tStateCounter += 16;
    Z80Registers& r = c.regs;
    const uint8_t v = c.readByte(r.HL);
    --r.B;
    c.bus->writePort(r.BC, v);
    c.memptr = static_cast<uint16_t>(Down ? r.BC - 1 : r.BC + 1);
    r.HL = static_cast<uint16_t>(Down ? r.HL - 1 : r.HL + 1);
    blockIoFlagsFull(r, v, r.L);
    if constexpr (Repeat) {
      if (r.B) repeatBlockIoFull(c, v);
    }
  }

  template <uint8_t Op>
  static void fullHandler(Core& c) {
    constexpr unsigned y = (Op >> 3) & 7;
    constexpr unsigned z = Op & 7;
    constexpr unsigned p = y >> 1;
    constexpr bool q = y & 1;
    Z80Registers& r = c.regs;

    if constexpr (Op >= 0x40 && Op < 0x80 && z == 0) {  // IN r,(C); IN F,(C) at 70
      c.tStateCounter += 12;
      const uint8_t v = c.bus->readPort(r.BC);
      c.memptr = static_cast<uint16_t>(r.BC + 1);
      if constexpr (y != 6) operands::reg8<y>(r) = v;
      r.F = static_cast<uint8_t>((r.F & FlagC) | sz53p(v));
    } else if constexpr (Op >= 0x40 && Op < 0x80 && z == 1) {  // OUT (C),r; OUT (C),0 at 71
      c.tStateCounter += 12;
      uint8_t v = 0;
      if constexpr (y != 6) v = operands::reg8<y>(r);
      c.bus->writePort(r.BC, v);
      c.memptr = static_cast<uint16_t>(r.BC + 1);
    } else if constexpr (Op >= 0x40 && Op < 0x80 && z == 2) {  // SBC / ADC HL,rr
      c.tStateCounter += 15;
      c.memptr = static_cast<uint16_t>(r.HL + 1);
      if constexpr (q) adc16<true>(r, operands::pairSp<p>(r));
      else sbc16<true>(r, operands::pairSp<p>(r));
    } else if constexpr (Op >= 0x40 && Op < 0x80 && z == 3) {  // LD (nn),rr / LD rr,(nn)
      c.tStateCounter += 20;
      const uint16_t nn = c.fetchWord();
      if constexpr (q) operands::pairSp<p>(r) = c.readWord(nn);
      else c.writeWord(nn, operands::pairSp<p>(r));
      c.memptr = static_cast<uint16_t>(nn + 1);
    } else if constexpr (Op >= 0x40 && Op < 0x80 && z == 4) {  // NEG and its mirrors
      c.tStateCounter += 8;
      r.A = subtractFlagsFromZero<true>(r);
    } else if constexpr (Op >= 0x40 && Op < 0x80 && z == 5) {  // RETN, RETI and mirrors
      c.tStateCounter += 14;
      r.PC = c.pop();
      c.memptr = r.PC;
      r.IFF1 = r.IFF2;
    } else if constexpr (Op >= 0x40 && Op < 0x80 && z == 6) {  // IM 0, 0 (4E 6E), 1, 2
      c.tStateCounter += 8;
      r.interruptMode = (y & 3) < 2 ? 0 : (y & 3) - 1;
    } else if constexpr (Op == 0x47) {  // LD I,A
      c.tStateCounter += 9;
      r.I = r.A;
    } else if constexpr (Op == 0x4F) {  // LD R,A
      c.tStateCounter += 9;
      r.refreshCounter = r.A;
      r.refreshBit7 = r.A & 0x80;
    } else if constexpr (Op == 0x57 || Op == 0x5F) {  // LD A,I / LD A,R
      c.tStateCounter += 9;
      r.A = Op == 0x57 ? r.I : r.R();
      r.F = static_cast<uint8_t>((r.F & FlagC) | SzFlagTable[r.A] | (r.A & kF53) |
                                 (r.IFF2 ? FlagPV : 0));
    } else if constexpr (Op == 0x67 || Op == 0x6F) {  // RRD / RLD
      c.tStateCounter += 18;
      const uint8_t m = c.readByte(r.HL);
      const uint8_t a = r.A;
      uint8_t stored;
      if constexpr (Op == 0x67) {
        r.A = static_cast<uint8_t>((a & 0xF0) | (m & 0x0F));
        stored = static_cast<uint8_t>((a << 4) | (m >> 4));
      } else {
        r.A = static_cast<uint8_t>((a & 0xF0) | (m >> 4));
        stored = static_cast<uint8_t>((m << 4) | (a & 0x0F));
      }
      c.writeByte(r.HL, stored);
      c.memptr = static_cast<uint16_t>(r.HL + 1);
      r.F = static_cast<uint8_t>((r.F & FlagC) | sz53p(r.A));
    } else if constexpr (Op >= 0xA0 && Op < 0xC0 && (Op & 0x04) == 0) {  // block group
      constexpr bool down = Op & 0x08;
      constexpr bool repeat = Op & 0x10;
      if constexpr (z == 0) blockLoadFull<down, repeat>(c);
      else if constexpr (z == 1) blockCompareFull<down, repeat>(c);
      else if constexpr (z == 2) blockInFull<down, repeat>(c);
      else blockOutFull<down, repeat>(c);
    } else if constexpr (Op >= 0xF9 && Op <= 0xFD && Core::BusType::kZx81) {
      // The ZX81 machine's traps, the same in both modes.
      if constexpr (Op == 0xF9) c.bus->marginTrap();
      else if constexpr (Op == 0xFA) c.bus->saveNameTrap();
      else if constexpr (Op == 0xFB) c.bus->saveTrap();
      else if constexpr (Op == 0xFC) c.bus->loadTrap();
      else c.bus->drawTextRow();
    } else {
      // 77, 7F and every byte outside 40-7F and the block group: a no-operation.
      c.tStateCounter += 8;
    }
  }
};

}  // namespace zx81
