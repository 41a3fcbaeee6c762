#pragma once

// IndexTable (the byte after DD or FD) and IndexBitTable (the last byte of DD CB d op and
// FD CB d op). Each is one template instantiated for IX (IY = false) and IY (IY = true),
// so the register an entry works on is fixed at compile time, as are its operation and
// operands. Included by Z80Core.h.
//
// In the full mode a prefix in front of an instruction that does not use HL, H or L is
// ignored as on the NMOS Z80 (4 T-states, the instruction runs unprefixed), a redundant
// prefix costs 4, and the indexed bit forms with a register field copy their result into
// that register.

#include <cstdint>

#include "core/Flags.h"
#include "core/Operands.h"

namespace zx81 {

template <class Core, class Mode>
struct MainTable;

// The selected index register and its halves.
template <class Core, bool IY>
struct IndexRegister {
  static uint16_t& xy(Core& c) {
    if constexpr (IY) return c.regs.IY;
    else return c.regs.IX;
  }
  static uint8_t& high(Core& c) {
    if constexpr (IY) return c.regs.IYH;
    else return c.regs.IXH;
  }
  static uint8_t& low(Core& c) {
    if constexpr (IY) return c.regs.IYL;
    else return c.regs.IXL;
  }
};

template <class Core, class Mode, bool IY>
struct IndexTable {
  using Handler = void (*)(Core&);
  using X = IndexRegister<Core, IY>;
  static constexpr bool kFull = Mode::kFull;

  // The real register by its 3-bit field (H and L are H and L): the operand of
  // LD r,(IX+d) and LD (IX+d),r.
  template <unsigned R>
  static uint8_t& reg8(Core& c) {
    return operands::reg8<R>(c.regs);
  }

  // The same field with H and L replaced by the index halves.
  template <unsigned R>
  static uint8_t& half8(Core& c) {
    if constexpr (R == 4) return X::high(c);
    else if constexpr (R == 5) return X::low(c);
    else return reg8<R>(c);
  }

  // IX + d, d the signed byte that follows in the instruction stream.
  static uint16_t displaced(Core& c) {
    const auto d = static_cast<int8_t>(c.fetchByte());
    const auto a = static_cast<uint16_t>(X::xy(c) + d);
    if constexpr (kFull) c.memptr = a;
    return a;
  }

  template <uint8_t Op>
  static void handler(Core& c) {
    constexpr unsigned y = (Op >> 3) & 7;
    constexpr unsigned z = Op & 7;
    constexpr bool yHalf = y == 4 || y == 5;
    constexpr bool zHalf = z == 4 || z == 5;
    Z80Registers& r = c.regs;

    if constexpr (Op == 0xDD) {
      if constexpr (kFull) c.tStateCounter += 4;  // the prefix this one replaces
      Core::template indexPrefix<Mode, false>(c);
    } else if constexpr (Op == 0xFD) {
      if constexpr (kFull) c.tStateCounter += 4;
      Core::template indexPrefix<Mode, true>(c);
    } else if constexpr (Op == 0xCB) {
      Core::template indexBitPrefix<Mode, IY>(c);
    } else if constexpr (Op == 0x09 || Op == 0x19 || Op == 0x29 || Op == 0x39) {  // ADD IX,rr
      c.tStateCounter += 15;
      uint16_t v;
      if constexpr (Op == 0x09) v = r.BC;
      else if constexpr (Op == 0x19) v = r.DE;
      else if constexpr (Op == 0x29) v = X::xy(c);
      else v = r.SP;
      if constexpr (kFull) c.memptr = static_cast<uint16_t>(X::xy(c) + 1);
      X::xy(c) = add16<kFull>(r, X::xy(c), v);
    } else if constexpr (Op == 0x21) {  // LD IX,nn
      c.tStateCounter += 14;
      X::xy(c) = c.fetchWord();
    } else if constexpr (Op == 0x22) {  // LD (nn),IX
      c.tStateCounter += 20;
      const uint16_t nn = c.fetchWord();
      c.writeWord(nn, X::xy(c));
      if constexpr (kFull) c.memptr = static_cast<uint16_t>(nn + 1);
    } else if constexpr (Op == 0x2A) {  // LD IX,(nn)
      c.tStateCounter += 20;
      const uint16_t nn = c.fetchWord();
      X::xy(c) = c.readWord(nn);
      if constexpr (kFull) c.memptr = static_cast<uint16_t>(nn + 1);
    } else if constexpr (Op == 0x23) {  // INC IX
      c.tStateCounter += 10;
      ++X::xy(c);
    } else if constexpr (Op == 0x2B) {  // DEC IX
      c.tStateCounter += 10;
      --X::xy(c);
    } else if constexpr (Op == 0x24 || Op == 0x2C) {  // INC IXH / IXL
      c.tStateCounter += 8;
      half8<y>(c) = inc8(r, half8<y>(c));
    } else if constexpr (Op == 0x25 || Op == 0x2D) {  // DEC IXH / IXL
      c.tStateCounter += 8;
      half8<y>(c) = dec8(r, half8<y>(c));
    } else if constexpr (Op == 0x26 || Op == 0x2E) {  // LD IXH,n / LD IXL,n
      c.tStateCounter += 11;
      half8<y>(c) = c.fetchByte();
    } else if constexpr (Op == 0x34 || Op == 0x35) {  // INC / DEC (IX+d)
      c.tStateCounter += 23;
      const uint16_t a = displaced(c);
      const uint8_t v = c.readByte(a);
      c.writeByte(a, Op == 0x34 ? inc8(r, v) : dec8(r, v));
    } else if constexpr (Op == 0x36) {  // LD (IX+d),n: n follows d
      c.tStateCounter += 19;
      const uint16_t a = displaced(c);
      c.writeByte(a, c.fetchByte());
    } else if constexpr (Op >= 0x40 && Op < 0x80 && Op != 0x76 && z == 6) {  // LD r,(IX+d)
      c.tStateCounter += 19;
      reg8<y>(c) = c.readByte(displaced(c));
    } else if constexpr (Op >= 0x40 && Op < 0x80 && Op != 0x76 && y == 6) {  // LD (IX+d),r
      c.tStateCounter += 19;
      c.writeByte(displaced(c), reg8<z>(c));
    } else if constexpr (Op >= 0x40 && Op < 0x80 && y != z && (yHalf || zHalf) && y != 6 &&
                         z != 6) {  // LD between registers and index halves
      c.tStateCounter += 8;
      half8<y>(c) = half8<z>(c);
    } else if constexpr (Op >= 0x80 && Op < 0xC0 && zHalf) {  // ALU A,IXH / IXL
      c.tStateCounter += 8;
      alu8<y, kFull>(r, half8<z>(c));
    } else if constexpr (Op >= 0x80 && Op < 0xC0 && z == 6) {  // ALU A,(IX+d)
      c.tStateCounter += 19;
      alu8<y, kFull>(r, c.readByte(displaced(c)));
    } else if constexpr (Op == 0xCD && !kFull) {  // CALL nn, exactly as unprefixed
      MainTable<Core, Mode>::template handler<0xCD>(c);
    } else if constexpr (Op == 0xE1) {  // POP IX
      c.tStateCounter += 14;
      X::xy(c) = c.pop();
    } else if constexpr (Op == 0xE3) {  // EX (SP),IX: IX takes the value even if the write is skipped
      c.tStateCounter += 23;
      const uint16_t t = c.readWord(r.SP);
      c.writeWord(r.SP, X::xy(c));
      X::xy(c) = t;
      if constexpr (kFull) c.memptr = t;
    } else if constexpr (Op == 0xE5) {  // PUSH IX
      c.tStateCounter += 15;
      c.push(X::xy(c));
    } else if constexpr (Op == 0xE9) {  // JP (IX)
      c.tStateCounter += 8;
      r.PC = X::xy(c);
    } else if constexpr (Op == 0xF9) {  // LD SP,IX
      c.tStateCounter += 10;
      r.SP = X::xy(c);
    } else if constexpr (kFull) {
      // An instruction that does not involve HL, H or L (CALL, the ED group and HALT
      // included): the prefix costs 4 and changes nothing.
      c.tStateCounter += 4;
      MainTable<Core, Mode>::template handler<Op>(c);
    } else {
      // Also every instruction that does not involve HL, H or L: a real Z80 would run it
      // as if the prefix were absent, here it has no instruction.
      Core::illegalInstruction(c);
    }
  }
};

template <class Core, class Mode, bool IY>
struct IndexBitTable {
  using Handler = void (*)(Core&);

  // The operand is the byte at c.indexedAddress, set by the DD CB / FD CB prefix.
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
    constexpr uint8_t mask = static_cast<uint8_t>(1u << y);

    if constexpr ((Op & 7) != 6) {
      // No undocumented copy of the result into a register.
      Core::illegalInstruction(c);
    } else if constexpr (Op < 0x40) {  // rotations and shifts
      c.tStateCounter += 23;
      const uint16_t a = c.indexedAddress;
      c.writeByte(a, rotateShift<y>(c.regs, c.readByte(a)));
    } else if constexpr (Op < 0x80) {  // BIT n
      c.tStateCounter += 20;
      testBit(c.regs, c.readByte(c.indexedAddress), mask);
    } else if constexpr (Op < 0xC0) {  // RES n
      c.tStateCounter += 23;
      const uint16_t a = c.indexedAddress;
      c.writeByte(a, static_cast<uint8_t>(c.readByte(a) & ~mask));
    } else {  // SET n
      c.tStateCounter += 23;
      const uint16_t a = c.indexedAddress;
      c.writeByte(a, static_cast<uint8_t>(c.readByte(a) | mask));
    }
  }

  // Every final byte: the operation of its bits 7-3 on (IX+d); with a register field other
  // than 6 the rotations, RES and SET also load the result into that register (even when
  // the write below 0x2000 is skipped), and BIT is BIT. MEMPTR is IX+d, whose high byte
  // BIT shows in bits 5 and 3.
  template <uint8_t Op>
  static void fullHandler(Core& c) {
    constexpr unsigned x = Op >> 6;
    constexpr unsigned y = (Op >> 3) & 7;
    constexpr unsigned z = Op & 7;
    constexpr uint8_t mask = static_cast<uint8_t>(1u << y);
    const uint16_t a = c.indexedAddress;
    c.memptr = a;
    if constexpr (x == 1) {
      c.tStateCounter += 20;
      testBitFull(c.regs, c.readByte(a), mask, static_cast<uint8_t>(a >> 8));
    } else {
      c.tStateCounter += 23;
      const uint8_t v = c.readByte(a);
      uint8_t res;
      if constexpr (x == 0) res = rotateShift<y, true>(c.regs, v);
      else if constexpr (x == 2) res = static_cast<uint8_t>(v & ~mask);
      else res = static_cast<uint8_t>(v | mask);
      c.writeByte(a, res);
      if constexpr (z != 6) operands::reg8<z>(c.regs) = res;
    }
  }
};

}  // namespace zx81
