#pragma once

// MainTable: the handler of every first opcode byte. Included by Z80Core.h.
//
// One template, instantiated per opcode: the opcode's bit fields (x = bits 7-6,
// y = bits 5-3, z = bits 2-0, p = bits 5-4, q = bit 3) select the operation and operands
// with `if constexpr`, so each entry is a short fixed handler. Every handler adds its whole
// cost first, before any fetch, memory or port access; a conditional instruction adds its
// extra cost only when the condition holds. In the full mode (Mode::kFull) the handlers
// also give bits 5 and 3 as the NMOS Z80 does and keep MEMPTR.

#include <cstdint>

#include "core/Flags.h"
#include "core/Operands.h"

namespace zx81 {

template <class Core, class Mode>
struct MainTable {
  using Handler = void (*)(Core&);
  static constexpr bool kFull = Mode::kFull;

  template <uint8_t Op>
  static void handler(Core& c) {
    using namespace operands;
    constexpr unsigned x = Op >> 6;
    constexpr unsigned y = (Op >> 3) & 7;
    constexpr unsigned z = Op & 7;
    constexpr unsigned p = y >> 1;
    constexpr unsigned q = y & 1;
    Z80Registers& r = c.regs;

    if constexpr (x == 1) {
      if constexpr (Op == 0x76) {  // HALT: executed again at every step until an interrupt
        c.tStateCounter += 4;
        --r.PC;
      } else if constexpr (y == 6) {  // LD (HL),r
        c.tStateCounter += 7;
        c.writeByte(r.HL, reg8<z>(r));
      } else if constexpr (z == 6) {  // LD r,(HL)
        c.tStateCounter += 7;
        reg8<y>(r) = c.readByte(r.HL);
      } else {  // LD r,r'
        c.tStateCounter += 4;
        if constexpr (y != z) reg8<y>(r) = reg8<z>(r);
      }
    } else if constexpr (x == 2) {  // ALU r
      if constexpr (z == 6) {
        c.tStateCounter += 7;
        alu8<y, kFull>(r, c.readByte(r.HL));
      } else {
        c.tStateCounter += 4;
        alu8<y, kFull>(r, reg8<z>(r));
      }
    } else if constexpr (x == 0) {
      quarter0<Op, y, z, p, q>(c);
    } else {
      quarter3<Op, y, z, p, q>(c);
    }
  }

 private:
  // Relative jump: the displacement counts from the byte after it.
  static void jumpRelative(Core& c, uint8_t e) {
    c.regs.PC = static_cast<uint16_t>(c.regs.PC + static_cast<int8_t>(e));
    if constexpr (kFull) c.memptr = c.regs.PC;
  }
  // MEMPTR after a store of A: the address + 1 in its low byte, A in its high byte.
  static void memptrAfterStoreA(Core& c, uint16_t address) {
    if constexpr (kFull) {
      c.memptr = static_cast<uint16_t>(((address + 1) & 0xFF) | (c.regs.A << 8));
    }
  }
  static void memptrNext(Core& c, uint16_t address) {
    if constexpr (kFull) c.memptr = static_cast<uint16_t>(address + 1);
  }
  static void memptrAt(Core& c, uint16_t address) {
    if constexpr (kFull) c.memptr = address;
  }

  // Opcodes 00-3F.
  template <uint8_t Op, unsigned y, unsigned z, unsigned p, unsigned q>
  static void quarter0(Core& c) {
    Z80Registers& r = c.regs;
    using namespace operands;
    if constexpr (z == 0) {
      if constexpr (y == 0) {  // NOP
        c.tStateCounter += 4;
      } else if constexpr (y == 1) {  // EX AF,AF'
        c.tStateCounter += 4;
        const uint16_t t = r.AF;
        r.AF = r.AF_;
        r.AF_ = t;
      } else if constexpr (y == 2) {  // DJNZ e
        c.tStateCounter += 8;
        const uint8_t e = c.fetchByte();
        if (--r.B != 0) {
          c.tStateCounter += 5;
          jumpRelative(c, e);
        }
      } else if constexpr (y == 3) {  // JR e
        c.tStateCounter += 12;
        jumpRelative(c, c.fetchByte());
      } else {  // JR cc,e (NZ Z NC C)
        c.tStateCounter += 7;
        const uint8_t e = c.fetchByte();
        if (condition<y - 4>(r)) {
          c.tStateCounter += 5;
          jumpRelative(c, e);
        }
      }
    } else if constexpr (z == 1) {
      if constexpr (q == 0) {  // LD rr,nn
        c.tStateCounter += 10;
        pairSp<p>(r) = c.fetchWord();
      } else {  // ADD HL,rr
        c.tStateCounter += 11;
        memptrNext(c, r.HL);
        r.HL = add16<kFull>(r, r.HL, pairSp<p>(r));
      }
    } else if constexpr (z == 2) {
      if constexpr (Op == 0x02) {  // LD (BC),A
        c.tStateCounter += 7;
        c.writeByte(r.BC, r.A);
        memptrAfterStoreA(c, r.BC);
      } else if constexpr (Op == 0x12) {  // LD (DE),A
        c.tStateCounter += 7;
        c.writeByte(r.DE, r.A);
        memptrAfterStoreA(c, r.DE);
      } else if constexpr (Op == 0x22) {  // LD (nn),HL
        c.tStateCounter += 16;
        const uint16_t nn = c.fetchWord();
        c.writeWord(nn, r.HL);
        memptrNext(c, nn);
      } else if constexpr (Op == 0x32) {  // LD (nn),A
        c.tStateCounter += 13;
        const uint16_t nn = c.fetchWord();
        c.writeByte(nn, r.A);
        memptrAfterStoreA(c, nn);
      } else if constexpr (Op == 0x0A) {  // LD A,(BC)
        c.tStateCounter += 7;
        r.A = c.readByte(r.BC);
        memptrNext(c, r.BC);
      } else if constexpr (Op == 0x1A) {  // LD A,(DE)
        c.tStateCounter += 7;
        r.A = c.readByte(r.DE);
        memptrNext(c, r.DE);
      } else if constexpr (Op == 0x2A) {  // LD HL,(nn)
        c.tStateCounter += 16;
        const uint16_t nn = c.fetchWord();
        r.HL = c.readWord(nn);
        memptrNext(c, nn);
      } else {  // 3A: LD A,(nn)
        c.tStateCounter += 13;
        const uint16_t nn = c.fetchWord();
        r.A = c.readByte(nn);
        memptrNext(c, nn);
      }
    } else if constexpr (z == 3) {  // INC rr / DEC rr
      c.tStateCounter += 6;
      if constexpr (q == 0) ++pairSp<p>(r);
      else --pairSp<p>(r);
    } else if constexpr (z == 4 || z == 5) {  // INC r / DEC r
      if constexpr (y == 6) {
        c.tStateCounter += 11;
        const uint8_t v = c.readByte(r.HL);
        c.writeByte(r.HL, z == 4 ? inc8(r, v) : dec8(r, v));
      } else {
        c.tStateCounter += 4;
        uint8_t& reg = reg8<y>(r);
        reg = z == 4 ? inc8(r, reg) : dec8(r, reg);
      }
    } else if constexpr (z == 6) {  // LD r,n / LD (HL),n
      if constexpr (y == 6) {
        c.tStateCounter += 10;
        c.writeByte(r.HL, c.fetchByte());
      } else {
        c.tStateCounter += 7;
        reg8<y>(r) = c.fetchByte();
      }
    } else {  // z == 7
      c.tStateCounter += 4;
      if constexpr (y < 4) rotateAccumulator<y, kFull>(r);
      else if constexpr (y == 4 && kFull) daaFull(r);
      else if constexpr (y == 4) daa(r);
      else if constexpr (y == 5) cpl<kFull>(r);
      else if constexpr (y == 6 && kFull) scfFull(r, c.lastFlags != FlagUpdate::None);
      else if constexpr (y == 6) scf(r);
      else if constexpr (kFull) ccfFull(r, c.lastFlags != FlagUpdate::None);
      else ccf(r);
    }
  }

  // Opcodes C0-FF.
  template <uint8_t Op, unsigned y, unsigned z, unsigned p, unsigned q>
  static void quarter3(Core& c) {
    Z80Registers& r = c.regs;
    using namespace operands;
    if constexpr (z == 0) {  // RET cc
      c.tStateCounter += 5;
      if (condition<y>(r)) {
        c.tStateCounter += 6;
        r.PC = c.pop();
        memptrAt(c, r.PC);
      }
    } else if constexpr (z == 1) {
      if constexpr (q == 0) {  // POP qq (AF whole, rule 22)
        c.tStateCounter += 10;
        pairAf<p>(r) = c.pop();
      } else if constexpr (p == 0) {  // RET
        c.tStateCounter += 10;
        r.PC = c.pop();
        memptrAt(c, r.PC);
      } else if constexpr (p == 1) {  // EXX
        c.tStateCounter += 4;
        uint16_t t = r.BC;
        r.BC = r.BC_;
        r.BC_ = t;
        t = r.DE;
        r.DE = r.DE_;
        r.DE_ = t;
        t = r.HL;
        r.HL = r.HL_;
        r.HL_ = t;
      } else if constexpr (p == 2) {  // JP (HL)
        c.tStateCounter += 4;
        r.PC = r.HL;
      } else {  // LD SP,HL
        c.tStateCounter += 6;
        r.SP = r.HL;
      }
    } else if constexpr (z == 2) {  // JP cc,nn: nn always fetched, 10 either way
      c.tStateCounter += 10;
      const uint16_t nn = c.fetchWord();
      memptrAt(c, nn);
      if (condition<y>(r)) r.PC = nn;
    } else if constexpr (z == 3) {
      if constexpr (y == 0) {  // JP nn
        c.tStateCounter += 10;
        r.PC = c.fetchWord();
        memptrAt(c, r.PC);
      } else if constexpr (y == 1) {
        Core::template cbPrefix<Mode>(c);
      } else if constexpr (y == 2) {  // OUT (n),A: the cost is in before the port sees it
        c.tStateCounter += 11;
        const uint8_t n = c.fetchByte();
        c.bus->writePort(static_cast<uint16_t>((r.A << 8) | n), r.A);
        memptrAfterStoreA(c, n);
      } else if constexpr (y == 3) {  // IN A,(n)
        c.tStateCounter += 11;
        const uint8_t n = c.fetchByte();
        const auto port = static_cast<uint16_t>((r.A << 8) | n);
        r.A = c.bus->readPort(port);
        memptrNext(c, port);
      } else if constexpr (y == 4) {  // EX (SP),HL
        c.tStateCounter += 19;
        const uint16_t v = c.readWord(r.SP);
        c.writeWord(r.SP, r.HL);
        r.HL = v;
        memptrAt(c, v);
      } else if constexpr (y == 5) {  // EX DE,HL
        c.tStateCounter += 4;
        const uint16_t t = r.DE;
        r.DE = r.HL;
        r.HL = t;
      } else if constexpr (y == 6) {  // DI
        c.tStateCounter += 4;
        r.IFF1 = 0;
        r.IFF2 = 0;
      } else {  // EI, effective at once
        c.tStateCounter += 4;
        r.IFF1 = 1;
        r.IFF2 = 1;
      }
    } else if constexpr (z == 4) {  // CALL cc,nn: nn always fetched
      c.tStateCounter += 10;
      const uint16_t nn = c.fetchWord();
      memptrAt(c, nn);
      if (condition<y>(r)) {
        c.tStateCounter += 7;
        c.push(r.PC);
        r.PC = nn;
      }
    } else if constexpr (z == 5) {
      if constexpr (q == 0) {  // PUSH qq
        c.tStateCounter += 11;
        c.push(pairAf<p>(r));
      } else if constexpr (p == 0) {  // CALL nn
        c.tStateCounter += 17;
        const uint16_t nn = c.fetchWord();
        c.push(r.PC);
        r.PC = nn;
        memptrAt(c, nn);
      } else if constexpr (p == 1) {
        Core::template indexPrefix<Mode, false>(c);
      } else if constexpr (p == 2) {
        Core::template edPrefix<Mode>(c);
      } else {
        Core::template indexPrefix<Mode, true>(c);
      }
    } else if constexpr (z == 6) {  // ALU n
      c.tStateCounter += 7;
      alu8<y, kFull>(r, c.fetchByte());
    } else {  // RST p: also the maskable-interrupt entry of modes 0 and 1
      c.restart(Op & 0x38);
      memptrAt(c, Op & 0x38);
    }
  }
};

}  // namespace zx81
