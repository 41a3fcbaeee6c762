#pragma once

// Registers and conditions by their opcode bit fields, as compile-time references.

#include <cstdint>

#include "core/Z80Registers.h"

namespace zx81 {

// Operand selection shared by the instruction tables; all resolved at compile time.
namespace operands {

// r by its 3-bit code: 0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A (6, the byte at HL, is handled
// by the callers).
template <unsigned R>
inline uint8_t& reg8(Z80Registers& r) {
  static_assert(R < 8 && R != 6);
  if constexpr (R == 0) return r.B;
  else if constexpr (R == 1) return r.C;
  else if constexpr (R == 2) return r.D;
  else if constexpr (R == 3) return r.E;
  else if constexpr (R == 4) return r.H;
  else if constexpr (R == 5) return r.L;
  else return r.A;
}

// rr by bits 5-4: 0 BC, 1 DE, 2 HL, 3 SP.
template <unsigned P>
inline uint16_t& pairSp(Z80Registers& r) {
  static_assert(P < 4);
  if constexpr (P == 0) return r.BC;
  else if constexpr (P == 1) return r.DE;
  else if constexpr (P == 2) return r.HL;
  else return r.SP;
}

// qq by bits 5-4, for PUSH and POP: 0 BC, 1 DE, 2 HL, 3 AF.
template <unsigned P>
inline uint16_t& pairAf(Z80Registers& r) {
  static_assert(P < 4);
  if constexpr (P == 3) return r.AF;
  else return pairSp<P>(r);
}

// cc by bits 5-3: NZ Z NC C PO PE P M.
template <unsigned Cc>
inline bool condition(const Z80Registers& r) {
  static_assert(Cc < 8);
  constexpr uint8_t kFlag = Cc < 2 ? FlagZ : Cc < 4 ? FlagC : Cc < 6 ? FlagPV : FlagS;
  if constexpr (Cc & 1) return (r.F & kFlag) != 0;
  else return (r.F & kFlag) == 0;
}

}  // namespace operands

}  // namespace zx81
