#pragma once

// The reference Z80 (libz80ex) on a flat 64 KB memory, stepped one whole instruction at a
// time, for the differential tests of both modes. Port reads answer with a fixed function of
// the 16-bit address; the last port write and every written address are recorded.

#include <z80ex/z80ex.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "core/AddressSpace.h"
#include "core/Z80Registers.h"

namespace zx81::oracle {

struct RegisterState {
  uint16_t AF, BC, DE, HL, IX, IY, SP, PC, AF_, BC_, DE_, HL_;
  uint8_t I, R, IM, IFF1, IFF2;
};

// A random register state, with edge values for a quarter of the pairs.
inline RegisterState randomRegisterState(std::mt19937& rng) {
  auto word = [&]() -> uint16_t {
    static const uint16_t edges[] = {0x0000, 0x0001, 0x0002, 0x00FF, 0x0100, 0x0101,
                                     0x7FFF, 0x8000, 0x80FF, 0xFFFE, 0xFFFF, 0x0FFF};
    if (rng() % 4 == 0) return edges[rng() % std::size(edges)];
    return static_cast<uint16_t>(rng());
  };
  RegisterState s{};
  s.AF = word();
  s.BC = word();
  s.DE = word();
  s.HL = word();
  s.IX = word();
  s.IY = word();
  s.SP = word();
  s.PC = static_cast<uint16_t>(rng());
  s.AF_ = word();
  s.BC_ = word();
  s.DE_ = word();
  s.HL_ = word();
  s.I = static_cast<uint8_t>(rng());
  s.R = static_cast<uint8_t>(rng());
  s.IM = static_cast<uint8_t>(rng() % 3);
  s.IFF1 = static_cast<uint8_t>(rng() & 1);
  s.IFF2 = static_cast<uint8_t>(rng() & 1);
  return s;
}

// This core's register file to and from the common record.
inline void applyRegisterState(Z80Registers& r, const RegisterState& s) {
  r.AF = s.AF;
  r.BC = s.BC;
  r.DE = s.DE;
  r.HL = s.HL;
  r.IX = s.IX;
  r.IY = s.IY;
  r.SP = s.SP;
  r.PC = s.PC;
  r.AF_ = s.AF_;
  r.BC_ = s.BC_;
  r.DE_ = s.DE_;
  r.HL_ = s.HL_;
  r.I = s.I;
  r.refreshCounter = s.R;
  r.refreshBit7 = s.R & 0x80;
  r.interruptMode = s.IM;
  r.IFF1 = s.IFF1;
  r.IFF2 = s.IFF2;
}

inline RegisterState registerStateOf(const Z80Registers& r) {
  return RegisterState{r.AF, r.BC, r.DE, r.HL, r.IX, r.IY, r.SP, r.PC, r.AF_, r.BC_, r.DE_, r.HL_,
                       r.I, r.R(), r.interruptMode, r.IFF1, r.IFF2};
}

// Calls check(name, ours, reference) for every register but AF, which each test compares
// in its own way.
template <class Check>
void checkRegistersBesidesAf(const RegisterState& o, const RegisterState& w, Check&& check) {
  check("BC", o.BC, w.BC);
  check("DE", o.DE, w.DE);
  check("HL", o.HL, w.HL);
  check("IX", o.IX, w.IX);
  check("IY", o.IY, w.IY);
  check("SP", o.SP, w.SP);
  check("PC", o.PC, w.PC);
  check("AF'", o.AF_, w.AF_);
  check("BC'", o.BC_, w.BC_);
  check("DE'", o.DE_, w.DE_);
  check("HL'", o.HL_, w.HL_);
  check("I", o.I, w.I);
  check("R", o.R, w.R);
  check("IM", o.IM, w.IM);
  check("IFF1", o.IFF1, w.IFF1);
  check("IFF2", o.IFF2, w.IFF2);
}

inline uint8_t referencePortValue(uint16_t port) {
  return static_cast<uint8_t>((port * 0x9E3779B1u) >> 24);
}

class ReferenceZ80 {
 public:
  ReferenceZ80() {
    cpu_ = z80ex_create(&readMemory, this, &writeMemory, this, &readPort, this, &writePort, this,
                        &readVector, this);
  }
  ~ReferenceZ80() { z80ex_destroy(cpu_); }
  ReferenceZ80(const ReferenceZ80&) = delete;
  ReferenceZ80& operator=(const ReferenceZ80&) = delete;

  uint8_t memory[65536];
  std::vector<uint16_t> written;
  unsigned portWrites = 0;
  uint16_t lastPort = 0;
  uint8_t lastValue = 0;

  void reset() { z80ex_reset(cpu_); }

  // Registers only: the internal state (MEMPTR) stays as the last instruction left it.
  void setRegisters(const RegisterState& s) {
    z80ex_set_reg(cpu_, regAF, s.AF);
    z80ex_set_reg(cpu_, regBC, s.BC);
    z80ex_set_reg(cpu_, regDE, s.DE);
    z80ex_set_reg(cpu_, regHL, s.HL);
    z80ex_set_reg(cpu_, regIX, s.IX);
    z80ex_set_reg(cpu_, regIY, s.IY);
    z80ex_set_reg(cpu_, regSP, s.SP);
    z80ex_set_reg(cpu_, regPC, s.PC);
    z80ex_set_reg(cpu_, regAF_, s.AF_);
    z80ex_set_reg(cpu_, regBC_, s.BC_);
    z80ex_set_reg(cpu_, regDE_, s.DE_);
    z80ex_set_reg(cpu_, regHL_, s.HL_);
    z80ex_set_reg(cpu_, regI, s.I);
    z80ex_set_reg(cpu_, regR, s.R);
    z80ex_set_reg(cpu_, regR7, s.R & 0x80);
    z80ex_set_reg(cpu_, regIM, s.IM);
    z80ex_set_reg(cpu_, regIFF1, s.IFF1);
    z80ex_set_reg(cpu_, regIFF2, s.IFF2);
  }
  void setPc(uint16_t pc) { z80ex_set_reg(cpu_, regPC, pc); }

  RegisterState get() const {
    RegisterState s{};
    s.AF = z80ex_get_reg(cpu_, regAF);
    s.BC = z80ex_get_reg(cpu_, regBC);
    s.DE = z80ex_get_reg(cpu_, regDE);
    s.HL = z80ex_get_reg(cpu_, regHL);
    s.IX = z80ex_get_reg(cpu_, regIX);
    s.IY = z80ex_get_reg(cpu_, regIY);
    s.SP = z80ex_get_reg(cpu_, regSP);
    s.PC = z80ex_get_reg(cpu_, regPC);
    s.AF_ = z80ex_get_reg(cpu_, regAF_);
    s.BC_ = z80ex_get_reg(cpu_, regBC_);
    s.DE_ = z80ex_get_reg(cpu_, regDE_);
    s.HL_ = z80ex_get_reg(cpu_, regHL_);
    s.I = static_cast<uint8_t>(z80ex_get_reg(cpu_, regI));
    s.R = static_cast<uint8_t>((z80ex_get_reg(cpu_, regR) & 0x7F) |
                               (z80ex_get_reg(cpu_, regR7) & 0x80));
    s.IM = static_cast<uint8_t>(z80ex_get_reg(cpu_, regIM));
    s.IFF1 = static_cast<uint8_t>(z80ex_get_reg(cpu_, regIFF1));
    s.IFF2 = static_cast<uint8_t>(z80ex_get_reg(cpu_, regIFF2));
    return s;
  }

  // One whole instruction: the reference steps prefix by prefix.
  int step() {
    int t = 0;
    for (int i = 0; i < 16; ++i) {
      t += z80ex_step(cpu_);
      if (z80ex_last_op_type(cpu_) == 0) break;
    }
    return t;
  }

  void clearRecords() {
    written.clear();
    portWrites = 0;
  }

 private:
  static Z80EX_BYTE readMemory(Z80EX_CONTEXT*, Z80EX_WORD a, int, void* self) {
    return static_cast<ReferenceZ80*>(self)->memory[a];
  }
  static void writeMemory(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void* self) {
    auto* r = static_cast<ReferenceZ80*>(self);
    r->memory[a] = v;
    r->written.push_back(a);
  }
  static Z80EX_BYTE readPort(Z80EX_CONTEXT*, Z80EX_WORD port, void*) {
    return referencePortValue(port);
  }
  static void writePort(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE v, void* self) {
    auto* r = static_cast<ReferenceZ80*>(self);
    ++r->portWrites;
    r->lastPort = port;
    r->lastValue = v;
  }
  static Z80EX_BYTE readVector(Z80EX_CONTEXT*, void*) { return 0xFF; }

  Z80EX_CONTEXT* cpu_ = nullptr;
};

// One random 64 KB image in this core's memory and the reference's: each case places its
// bytes in both, and afterwards both get the image back.
class PairedMemory {
 public:
  PairedMemory(AddressSpace& ours, ReferenceZ80& reference, uint32_t seed)
      : ours_(ours), reference_(reference) {
    std::mt19937 rng(seed);
    for (auto& b : image_) b = static_cast<uint8_t>(rng());
    restoreAll();
  }

  const std::array<uint8_t, 65536>& image() const { return image_; }
  uint8_t pristine(uint16_t a) const { return image_[a]; }

  void place(uint16_t at, const std::vector<uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) set(static_cast<uint16_t>(at + i), bytes[i]);
    ours_.bytes[AddressSpace::kSize] = ours_.bytes[0];
  }

  // For a case that wrote memory the reference's record of writes does not show.
  void markChanged() { changed_ = true; }

  // The placed bytes and every byte the reference wrote; the whole image after markChanged.
  void restore(uint16_t at, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      const auto a = static_cast<uint16_t>(at + i);
      set(a, image_[a]);
    }
    for (uint16_t a : reference_.written) set(a, image_[a]);
    if (changed_) restoreAll();
    ours_.bytes[AddressSpace::kSize] = ours_.bytes[0];
  }

 private:
  void set(uint16_t a, uint8_t v) {
    ours_.bytes[a] = v;
    reference_.memory[a] = v;
  }
  void restoreAll() {
    std::memcpy(ours_.bytes, image_.data(), image_.size());
    ours_.bytes[AddressSpace::kSize] = image_[0];
    std::memcpy(reference_.memory, image_.data(), image_.size());
    changed_ = false;
  }

  AddressSpace& ours_;
  ReferenceZ80& reference_;
  std::array<uint8_t, 65536> image_{};
  bool changed_ = false;
};

}  // namespace zx81::oracle
