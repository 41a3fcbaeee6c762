#pragma once

// The flag rules. Bits 5 and 3 are written as 0 except where a rule says otherwise
// (increment, decrement, BIT copy them; block transfer and block I/O keep them).
//
// The functions that take a Full parameter compute the strict rule by default; with
// Full = true they give F as the NMOS Z80 does, bits 5 and 3 (kF53) included.

#include <array>
#include <cstdint>

#include "core/Z80Registers.h"

namespace zx81 {

namespace flagtables {

constexpr bool evenParity(unsigned v) {
  unsigned bits = 0;
  for (unsigned i = 0; i < 8; ++i) bits += (v >> i) & 1;
  return (bits & 1) == 0;
}

constexpr std::array<uint8_t, 256> makeInc() {
  std::array<uint8_t, 256> t{};
  for (unsigned r = 0; r < 256; ++r) {
    t[r] = static_cast<uint8_t>((r & 0xA8) | (r == 0 ? 0x40 : 0) | ((r & 0x0F) == 0 ? 0x10 : 0) |
                                (r == 0x80 ? 0x04 : 0));
  }
  return t;
}

constexpr std::array<uint8_t, 256> makeDec() {
  std::array<uint8_t, 256> t{};
  for (unsigned r = 0; r < 256; ++r) {
    t[r] = static_cast<uint8_t>((r & 0xA8) | 0x02 | (r == 0 ? 0x40 : 0) |
                                ((r & 0x0F) == 0x0F ? 0x10 : 0) | (r == 0x7F ? 0x04 : 0));
  }
  return t;
}

// S, Z and parity of a result, bits 5 and 3 clear.
constexpr std::array<uint8_t, 256> makeSzp() {
  std::array<uint8_t, 256> t{};
  for (unsigned r = 0; r < 256; ++r) {
    t[r] = static_cast<uint8_t>((r & 0x80) | (r == 0 ? 0x40 : 0) | (evenParity(r) ? 0x04 : 0));
  }
  return t;
}

// S and Z of a result, bits 5 and 3 clear.
constexpr std::array<uint8_t, 256> makeSz() {
  std::array<uint8_t, 256> t{};
  for (unsigned r = 0; r < 256; ++r) t[r] = static_cast<uint8_t>((r & 0x80) | (r == 0 ? 0x40 : 0));
  return t;
}

}  // namespace flagtables

// F without C after an 8-bit increment / decrement, indexed by the result.
inline constexpr std::array<uint8_t, 256> IncFlagTable = flagtables::makeInc();
inline constexpr std::array<uint8_t, 256> DecFlagTable = flagtables::makeDec();
inline constexpr std::array<uint8_t, 256> SzpFlagTable = flagtables::makeSzp();
inline constexpr std::array<uint8_t, 256> SzFlagTable = flagtables::makeSz();

inline constexpr uint8_t kF53 = Flag5 | Flag3;

// ---- 8-bit arithmetic and logic on A ----

// The carry vector a ^ s ^ result holds the carry (or borrow) into each bit: bit 4 is H,
// bit 8 is C. Branch-free, as these run on every ALU instruction.
template <bool Full = false>
inline void add8(Z80Registers& r, uint8_t s, unsigned c = 0) {
  const unsigned a = r.A;
  const unsigned sum = a + s + c;
  const unsigned res = sum & 0xFF;
  const unsigned carries = a ^ s ^ sum;
  r.F = static_cast<uint8_t>(SzFlagTable[res] | (carries & FlagH) | ((carries >> 8) & FlagC) |
                             (((a ^ res) & (s ^ res) & 0x80) >> 5));
  if constexpr (Full) r.F |= res & kF53;
  r.A = static_cast<uint8_t>(res);
}
template <bool Full = false>
inline void adc8(Z80Registers& r, uint8_t s) { add8<Full>(r, s, r.F & FlagC); }

// Flags of A - s - c; returns the difference. Bits 5 and 3 (full mode) come from the
// difference, or from s for a compare.
template <bool Full = false, bool Compare = false>
inline uint8_t subtractFlags(Z80Registers& r, uint8_t s, unsigned c) {
  const unsigned a = r.A;
  const unsigned diff = a - s - c;
  const unsigned res = diff & 0xFF;
  const unsigned borrows = a ^ s ^ diff;
  r.F = static_cast<uint8_t>(SzFlagTable[res] | (borrows & FlagH) | ((borrows >> 8) & FlagC) |
                             (((a ^ s) & (a ^ res) & 0x80) >> 5) | FlagN);
  if constexpr (Full) r.F |= (Compare ? s : res) & kF53;
  return static_cast<uint8_t>(res);
}
template <bool Full = false>
inline void sub8(Z80Registers& r, uint8_t s) { r.A = subtractFlags<Full>(r, s, 0); }
template <bool Full = false>
inline void sbc8(Z80Registers& r, uint8_t s) { r.A = subtractFlags<Full>(r, s, r.F & FlagC); }
template <bool Full = false>
inline void cp8(Z80Registers& r, uint8_t s) { subtractFlags<Full, true>(r, s, 0); }
template <bool Full = false>
inline void and8(Z80Registers& r, uint8_t s) {
  r.A &= s;
  r.F = static_cast<uint8_t>(SzpFlagTable[r.A] | FlagH);
  if constexpr (Full) r.F |= r.A & kF53;
}
template <bool Full = false>
inline void xor8(Z80Registers& r, uint8_t s) {
  r.A ^= s;
  r.F = SzpFlagTable[r.A];
  if constexpr (Full) r.F |= r.A & kF53;
}
template <bool Full = false>
inline void or8(Z80Registers& r, uint8_t s) {
  r.A |= s;
  r.F = SzpFlagTable[r.A];
  if constexpr (Full) r.F |= r.A & kF53;
}

// The eight accumulator operations in opcode order (bits 5-3): ADD ADC SUB SBC AND XOR OR CP.
template <unsigned Op, bool Full = false>
inline void alu8(Z80Registers& r, uint8_t s) {
  static_assert(Op < 8);
  if constexpr (Op == 0) add8<Full>(r, s);
  else if constexpr (Op == 1) adc8<Full>(r, s);
  else if constexpr (Op == 2) sub8<Full>(r, s);
  else if constexpr (Op == 3) sbc8<Full>(r, s);
  else if constexpr (Op == 4) and8<Full>(r, s);
  else if constexpr (Op == 5) xor8<Full>(r, s);
  else if constexpr (Op == 6) or8<Full>(r, s);
  else cp8<Full>(r, s);
}

inline uint8_t inc8(Z80Registers& r, uint8_t v) {
  const auto res = static_cast<uint8_t>(v + 1);
  r.F = static_cast<uint8_t>((r.F & FlagC) | IncFlagTable[res]);
  return res;
}
inline uint8_t dec8(Z80Registers& r, uint8_t v) {
  const auto res = static_cast<uint8_t>(v - 1);
  r.F = static_cast<uint8_t>((r.F & FlagC) | DecFlagTable[res]);
  return res;
}

// ---- rotations and shifts of a register or memory byte (CB group 0), by bits 5-3:
// RLC RRC RL RR SLA SRA SLL SRL. Returns the result and sets F by the rotate rule.
template <unsigned Op, bool Full = false>
inline uint8_t rotateShift(Z80Registers& r, uint8_t v) {
  static_assert(Op < 8);
  unsigned res;
  unsigned carry;
  if constexpr (Op == 0) { carry = v >> 7; res = (v << 1) | carry; }
  else if constexpr (Op == 1) { carry = v & 1; res = (v >> 1) | (carry << 7); }
  else if constexpr (Op == 2) { carry = v >> 7; res = (v << 1) | (r.F & FlagC); }
  else if constexpr (Op == 3) { carry = v & 1; res = (v >> 1) | ((r.F & FlagC) << 7); }
  else if constexpr (Op == 4) { carry = v >> 7; res = v << 1; }
  else if constexpr (Op == 5) { carry = v & 1; res = (v >> 1) | (v & 0x80); }
  else if constexpr (Op == 6) { carry = v >> 7; res = (v << 1) | 1; }
  else { carry = v & 1; res = v >> 1; }
  const auto out = static_cast<uint8_t>(res);
  r.F = static_cast<uint8_t>(SzpFlagTable[out] | carry);
  if constexpr (Full) r.F |= out & kF53;
  return out;
}

// BIT n on v: Z = bit clear, H = 1, N = 0, P/V = 0, S and bits 5, 3 from v, C kept.
inline void testBit(Z80Registers& r, uint8_t v, uint8_t mask) {
  r.F = static_cast<uint8_t>((r.F & FlagC) | FlagH | (v & (FlagS | Flag5 | Flag3)) |
                             ((v & mask) ? 0 : FlagZ));
}
// BIT n as the NMOS Z80 sets it: S only for a set bit 7, P/V = Z, bits 5 and 3 from f53
// (the tested register, or for the memory forms the high byte of MEMPTR).
inline void testBitFull(Z80Registers& r, uint8_t v, uint8_t mask, uint8_t f53) {
  const unsigned bit = v & mask;
  r.F = static_cast<uint8_t>((r.F & FlagC) | FlagH | (bit & FlagS) | (bit ? 0 : FlagZ | FlagPV) |
                             (f53 & kF53));
}

// ---- accumulator rotations (RLCA RRCA RLA RRA, by bits 5-3 of 07 0F 17 1F) ----
// C = the bit moved out, H = N = 0, bits 5 and 3 = 0, S Z P/V kept.
template <unsigned Op, bool Full = false>
inline void rotateAccumulator(Z80Registers& r) {
  static_assert(Op < 4);
  const unsigned a = r.A;
  unsigned res;
  unsigned carry;
  if constexpr (Op == 0) { carry = a >> 7; res = (a << 1) | carry; }
  else if constexpr (Op == 1) { carry = a & 1; res = (a >> 1) | (carry << 7); }
  else if constexpr (Op == 2) { carry = a >> 7; res = (a << 1) | (r.F & FlagC); }
  else { carry = a & 1; res = (a >> 1) | ((r.F & FlagC) << 7); }
  r.A = static_cast<uint8_t>(res);
  r.F = static_cast<uint8_t>((r.F & (FlagS | FlagZ | FlagPV)) | carry);
  if constexpr (Full) r.F |= r.A & kF53;
}

// DAA. Both corrections test A as it was before either; N chooses the direction and is
// kept. H afterwards is 1 exactly when the low correction was applied.
inline void daa(Z80Registers& r) {
  const unsigned a = r.A;
  const unsigned f = r.F;
  const bool low = (a & 0x0F) > 9 || (f & FlagH);
  const bool high = a > 0x99 || (f & FlagC);
  unsigned res = a;
  unsigned carry;
  if (!(f & FlagN)) {
    if (low) res += 0x06;
    carry = high ? FlagC : 0;
    if (high) res += 0x60;
  } else {
    carry = low && ((f & FlagC) || a < 6) ? FlagC : 0;
    if (low) res -= 0x06;
    if (high) {
      res -= 0x60;
      carry = FlagC;
    }
  }
  r.A = static_cast<uint8_t>(res);
  r.F = static_cast<uint8_t>(SzpFlagTable[r.A] | (low ? FlagH : 0) | (f & FlagN) | carry);
}

// DAA of the NMOS Z80: the same corrections and C; H from the low digit's carry or borrow;
// bits 5 and 3 from the result.
inline void daaFull(Z80Registers& r) {
  const unsigned a = r.A;
  const unsigned f = r.F;
  const unsigned low = a & 0x0F;
  unsigned diff = 0;
  if (low > 9 || (f & FlagH)) diff = 0x06;
  const bool carry = a > 0x99 || (f & FlagC);
  if (carry) diff |= 0x60;
  unsigned h;
  if (f & FlagN) h = (f & FlagH) && low < 6 ? FlagH : 0;
  else h = low > 9 ? FlagH : 0;
  r.A = static_cast<uint8_t>((f & FlagN) ? a - diff : a + diff);
  r.F = static_cast<uint8_t>(SzpFlagTable[r.A] | (r.A & kF53) | h | (f & FlagN) |
                             (carry ? FlagC : 0));
}

// CPL: H = N = 1, bits 5 and 3 = 0 (full mode: from the new A), S Z P/V C kept.
template <bool Full = false>
inline void cpl(Z80Registers& r) {
  r.A = static_cast<uint8_t>(~r.A);
  r.F = static_cast<uint8_t>((r.F & (FlagS | FlagZ | FlagPV | FlagC)) | FlagH | FlagN);
  if constexpr (Full) r.F |= r.A & kF53;
}
// SCF: C = 1, H = N = 0, bits 5 and 3 = 0 (full mode: from A), S Z P/V kept.
template <bool Full = false>
inline void scf(Z80Registers& r) {
  r.F = static_cast<uint8_t>((r.F & (FlagS | FlagZ | FlagPV)) | FlagC);
  if constexpr (Full) r.F |= r.A & kF53;
}
// CCF: H = the old C, C inverted, N = 0, bits 5 and 3 = 0 (full mode: from A), S Z P/V kept.
template <bool Full = false>
inline void ccf(Z80Registers& r) {
  const unsigned c = r.F & FlagC;
  r.F = static_cast<uint8_t>((r.F & (FlagS | FlagZ | FlagPV)) | (c << 4) | (c ^ FlagC));
  if constexpr (Full) r.F |= r.A & kF53;
}

// SCF and CCF of the NMOS Z80: bits 5 and 3 from A, ORed with F's own when the instruction
// before computed no flags (core/FlagsComputed.h).
inline void scfFull(Z80Registers& r, bool flagsComputed) {
  const auto f53 = static_cast<uint8_t>((r.A | (flagsComputed ? 0 : r.F)) & kF53);
  scf(r);
  r.F |= f53;
}
inline void ccfFull(Z80Registers& r, bool flagsComputed) {
  const auto f53 = static_cast<uint8_t>((r.A | (flagsComputed ? 0 : r.F)) & kF53);
  ccf(r);
  r.F |= f53;
}

// ---- 16-bit arithmetic ----

// ADD HL/IX/IY,v: H from bit 11, C from bit 15, N = 0, bits 5 and 3 = 0 (full mode: from
// the result's high byte), S Z P/V kept.
template <bool Full = false>
inline uint16_t add16(Z80Registers& r, uint16_t x, uint16_t v) {
  const unsigned sum = unsigned{x} + v;
  const unsigned carries = x ^ v ^ sum;
  r.F = static_cast<uint8_t>((r.F & (FlagS | FlagZ | FlagPV)) | ((carries >> 8) & FlagH) |
                             (sum >> 16));
  if constexpr (Full) r.F |= (sum >> 8) & kF53;
  return static_cast<uint16_t>(sum);
}

template <bool Full = false>
inline void adc16(Z80Registers& r, uint16_t v) {
  const unsigned x = r.HL;
  const unsigned sum = x + v + (r.F & FlagC);
  const unsigned res = sum & 0xFFFF;
  const unsigned carries = x ^ v ^ sum;
  r.F = static_cast<uint8_t>(((res >> 8) & FlagS) | (res == 0 ? FlagZ : 0) |
                             ((carries >> 8) & FlagH) | (((x ^ res) & (v ^ res) & 0x8000) >> 13) |
                             ((carries >> 16) & FlagC));
  if constexpr (Full) r.F |= (res >> 8) & kF53;
  r.HL = static_cast<uint16_t>(res);
}

template <bool Full = false>
inline void sbc16(Z80Registers& r, uint16_t v) {
  const unsigned x = r.HL;
  const unsigned diff = x - v - (r.F & FlagC);
  const unsigned res = diff & 0xFFFF;
  const unsigned borrows = x ^ v ^ diff;
  r.F = static_cast<uint8_t>(((res >> 8) & FlagS) | (res == 0 ? FlagZ : 0) |
                             ((borrows >> 8) & FlagH) | (((x ^ v) & (x ^ res) & 0x8000) >> 13) |
                             FlagN | ((borrows >> 16) & FlagC));
  if constexpr (Full) r.F |= (res >> 8) & kF53;
  r.HL = static_cast<uint16_t>(res);
}

}  // namespace zx81
