#pragma once

// Which entries compute new flags. The NMOS Z80 keeps the flags an instruction computes in
// an internal register (Q) and clears it after an instruction that computes none; SCF and
// CCF show Q XOR F OR A in bits 5 and 3, that is A's bits after a flag-computing
// instruction and A OR F otherwise. POP AF and EX AF,AF' load F without computing it.
// LD A,I and LD A,R are marked apart: an interrupt accepted right after them finds P/V
// reset, since the silicon reads IFF2 for it after the acceptance has cleared it. The
// full mode keeps this (Z80Core::lastFlags), written by each entry of its tables as a
// compile-time constant; prefix entries leave it to the entry they lead to.

#include <cstdint>

namespace zx81 {

enum class FlagUpdate : uint8_t { None, Computed, FromIff2, Prefix };

// The unprefixed table, and the DD / FD table whose entries are its instructions on the
// index register or, for the others, the same instructions.
constexpr FlagUpdate mainFlagUpdate(uint8_t op) {
  const unsigned x = op >> 6;
  const unsigned z = op & 7;
  if (op == 0xCB || op == 0xED || op == 0xDD || op == 0xFD) return FlagUpdate::Prefix;
  if (x == 2) return FlagUpdate::Computed;                     // ALU r
  if (x == 3) return z == 6 ? FlagUpdate::Computed : FlagUpdate::None;  // ALU n
  if (x == 1) return FlagUpdate::None;                         // loads, HALT
  if (z == 4 || z == 5 || z == 7) return FlagUpdate::Computed;  // INC, DEC, rotations, DAA...
  if (z == 1 && (op & 0x08)) return FlagUpdate::Computed;       // ADD HL,rr
  return FlagUpdate::None;
}

constexpr FlagUpdate cbFlagUpdate(uint8_t op) {
  return op < 0x80 ? FlagUpdate::Computed : FlagUpdate::None;  // RES and SET compute none
}

// The full mode's ED entries (the ZX81's traps compute none).
constexpr FlagUpdate edFlagUpdate(uint8_t op) {
  const unsigned z = op & 7;
  if (op >= 0x40 && op < 0x80) {
    if (z == 0 || z == 2 || z == 4) return FlagUpdate::Computed;  // IN r,(C), ADC/SBC, NEG
    if (op == 0x57 || op == 0x5F) return FlagUpdate::FromIff2;  // LD A,I / LD A,R
    if (op == 0x67 || op == 0x6F) return FlagUpdate::Computed;
    return FlagUpdate::None;
  }
  if (op >= 0xA0 && op < 0xC0 && (op & 4) == 0) return FlagUpdate::Computed;  // block group
  return FlagUpdate::None;
}

constexpr FlagUpdate indexFlagUpdate(uint8_t op) {
  if (op == 0xCB) return FlagUpdate::Prefix;
  return mainFlagUpdate(op);
}

constexpr FlagUpdate indexBitFlagUpdate(uint8_t op) { return cbFlagUpdate(op); }

}  // namespace zx81
