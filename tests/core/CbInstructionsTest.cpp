// CB-prefixed instructions: rotations and shifts (SLL included), BIT with its fixed S,
// P/V and bits 5/3, RES/SET, the byte at HL and the protected range.

#include <gtest/gtest.h>

#include "CoreTestBus.h"

namespace zx81 {
namespace {

// CB op on A, from the given A and F.
struct CbCase {
  const char* name;
  // The second opcode byte. Bits 2-0 are 7 in every row, which selects A; for BIT, RES and SET
  // bits 5-3 hold the bit number, so 0x5F is BIT 3 of A.
  uint8_t op;
  uint8_t a;
  // F before the step. C feeds RL and RR, and bits set here show whether an instruction clears or
  // keeps them.
  uint8_t f;
  uint8_t aAfter;
  // The whole of F, bits 5 and 3 included. SRA of 0x81 gives 0xC0: S is 0x80, two set bits make
  // the parity even (0x04) and the lost bit 0 goes to C (0x01), together 0x85.
  uint8_t fAfter;
};

class CbOnA : public ::testing::TestWithParam<CbCase> {};

TEST_P(CbOnA, ResultAndWholeF) {
  const CbCase& k = GetParam();
  CoreTestRig t;
  t.cpu.regs.A = k.a;
  t.cpu.regs.F = k.f;
  t.run(0x4000, {0xCB, k.op});
  EXPECT_EQ(t.cpu.regs.A, k.aAfter) << k.name;
  EXPECT_EQ(t.cpu.regs.F, k.fAfter) << k.name << std::hex << " F=" << int{t.cpu.regs.F};
  EXPECT_EQ(t.cpu.tStateCounter, 8) << k.name;
  EXPECT_EQ(t.cpu.regs.PC, 0x4002) << k.name;
  // The CB prefix and the opcode after it are both opcode fetches, so one instruction counts two.
  EXPECT_EQ(t.cpu.regs.refreshCounter, 2) << k.name;
}

// BIT 0 of 0xA8 finds the bit clear: S 0x80, Z 0x40, H 0x10 and the byte's bits 5 and 3 (0x28) add
// up to 0xF8, and a C that was set before makes it 0xF9.
INSTANTIATE_TEST_SUITE_P(
    Cb, CbOnA,
    ::testing::Values(
        CbCase{"SLL 0x80 shifts a 1 in", 0x37, 0x80, 0x00, 0x01, 0x01},
        CbCase{"SLL 0x00", 0x37, 0x00, 0x01, 0x01, 0x00},
        CbCase{"SRA keeps bit 7", 0x2F, 0x81, 0x00, 0xC0, 0x85},
        CbCase{"SRA 0x01 to zero", 0x2F, 0x01, 0x00, 0x00, 0x45},
        CbCase{"SRL shifts a 0 in", 0x3F, 0x81, 0x00, 0x40, 0x01},
        CbCase{"SLA", 0x27, 0x81, 0x00, 0x02, 0x01},
        CbCase{"RL 0x80 with C=0 gives zero, even parity", 0x17, 0x80, 0x00, 0x00, 0x45},
        CbCase{"RL takes C into bit 0", 0x17, 0x00, 0x01, 0x01, 0x00},
        CbCase{"RR takes C into bit 7", 0x1F, 0x01, 0x01, 0x80, 0x81},
        CbCase{"RRC", 0x0F, 0x01, 0x00, 0x80, 0x81},
        CbCase{"RLC clears H, N and bits 5, 3", 0x07, 0x81, 0xFF, 0x03, 0x05},
        CbCase{"BIT 0 of 0xA8: S and bits 5, 3 from the byte, C kept", 0x47, 0xA8, 0x01, 0xA8,
               0xF9},
        CbCase{"BIT 0 of 0xA8 with C clear", 0x47, 0xA8, 0x00, 0xA8, 0xF8},
        CbCase{"BIT 7 of 0x80: P/V stays 0", 0x7F, 0x80, 0x04, 0x80, 0x90},
        CbCase{"BIT 7 of 0x00", 0x7F, 0x00, 0x00, 0x00, 0x50},
        CbCase{"BIT 3 of 0x08 clears N", 0x5F, 0x08, 0x02, 0x08, 0x18},
        CbCase{"BIT 5 of 0x20", 0x6F, 0x20, 0x00, 0x20, 0x30},
        CbCase{"RES 7 changes no flag", 0xBF, 0xFF, 0x00, 0x7F, 0x00},
        CbCase{"SET 0 changes no flag", 0xC7, 0x00, 0xFF, 0x01, 0xFF},
        CbCase{"SET 4 on a set bit", 0xE7, 0x10, 0x28, 0x10, 0x28},
        CbCase{"RES 3", 0x9F, 0xFF, 0xD7, 0xF7, 0xD7}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The operand field: each rotate, BIT, RES and SET form works on the register its bits
// 2-0 name and on no other.
TEST(Cb, OperandFieldSelectsTheNamedRegister) {
  // Indexed by the three-bit register code. Code 6 means the byte at HL, not a register, so its
  // entry is null and the loops must test for it.
  uint8_t Z80Registers::*const regs[8] = {&Z80Registers::B, &Z80Registers::C, &Z80Registers::D,
                                          &Z80Registers::E, &Z80Registers::H, &Z80Registers::L,
                                          nullptr,          &Z80Registers::A};
  for (unsigned group = 0; group < 4; ++group) {
    for (unsigned z = 0; z < 8; ++z) {
      if (z == 6) continue;
      CoreTestRig t;
      auto& r = t.cpu.regs;
      // SRL, RES 7 and SET 1 each change 0x81 to a different value, so a result in the wrong
      // register shows up.
      for (unsigned i = 0; i < 8; ++i)
        if (regs[i]) r.*regs[i] = 0x81;
      // Starting from zero, a Z seen after BIT must come from that instruction.
      r.F = 0;
      // SRL, BIT 1, RES 7, SET 1
      const uint8_t ops[4] = {0x38, 0x48, 0xB8, 0xC8};
      // The low three bits of each base opcode are 0, so OR puts the register code in: 0x38 with z
      // = 2 is 0x3A, SRL D.
      t.run(0x4000, {0xCB, static_cast<uint8_t>(ops[group] | z)});
      const uint8_t expected[4] = {0x40, 0x81, 0x01, 0x83};
      for (unsigned i = 0; i < 8; ++i) {
        if (regs[i]) {
          EXPECT_EQ(r.*regs[i], i == z ? expected[group] : 0x81) << group << z << i;
        }
      }
      if (group == 1) {
        EXPECT_EQ(r.F & FlagZ, FlagZ) << z;  // bit 1 of 0x81 is clear
      }
    }
  }
}

// Forms on the byte at HL: written back at 0x2000 and above, skipped below, with the
// flags of the computed result either way.
struct CbMemoryCase {
  const char* name;
  uint8_t op;
  uint16_t hl;
  uint8_t before;
  // Equals the starting byte when HL is below 0x2000, because the write is skipped, and also for
  // BIT, which has nothing to write.
  uint8_t after;  // the byte at HL afterwards
  // Follows the computed result even when it is not stored: RLC of 0x81 gives 0x03, hence 0x05,
  // while the ROM byte stays 0x81.
  uint8_t fAfter;
  // T-states: 12 for BIT, 15 for the other forms, whether or not the write is skipped.
  int32_t cost;
};

class CbOnMemory : public ::testing::TestWithParam<CbMemoryCase> {};

TEST_P(CbOnMemory, ReadsWritesAndCosts) {
  const CbMemoryCase& k = GetParam();
  CoreTestRig t;
  t.cpu.regs.HL = k.hl;
  t.cpu.regs.F = 0x00;
  // poke bypasses the write protection, so the rows below 0x2000 can be given a starting byte too.
  t.poke(k.hl, {k.before});
  // A marker in the next byte catches a write that is too wide or misplaced. The cast wraps HL =
  // 0xFFFF round to address 0.
  t.poke(static_cast<uint16_t>(k.hl + 1), {0xEE});
  t.run(0x4000, {0xCB, k.op});
  EXPECT_EQ(t.peek(k.hl), k.after) << k.name;
  EXPECT_EQ(t.peek(static_cast<uint16_t>(k.hl + 1)), 0xEE) << k.name;
  EXPECT_EQ(t.cpu.regs.F, k.fAfter) << k.name << std::hex << " F=" << int{t.cpu.regs.F};
  EXPECT_EQ(t.cpu.tStateCounter, k.cost) << k.name;
  EXPECT_EQ(t.cpu.regs.refreshCounter, 2) << k.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cb, CbOnMemory,
    ::testing::Values(
        CbMemoryCase{"RLC (HL) in the ROM: flags only", 0x06, 0x1000, 0x81, 0x81, 0x05, 15},
        CbMemoryCase{"RLC (HL) in RAM", 0x06, 0x5000, 0x81, 0x03, 0x05, 15},
        CbMemoryCase{"SRL (HL) at 0x1FFF", 0x3E, 0x1FFF, 0x01, 0x01, 0x45, 15},
        CbMemoryCase{"SRL (HL) at 0x2000", 0x3E, 0x2000, 0x01, 0x00, 0x45, 15},
        CbMemoryCase{"SLL (HL)", 0x36, 0x5000, 0x7F, 0xFF, 0x84, 15},
        CbMemoryCase{"BIT 7,(HL) only reads", 0x7E, 0x5000, 0x80, 0x80, 0x90, 12},
        CbMemoryCase{"BIT 0,(HL) at 0x0000", 0x46, 0x0000, 0x00, 0x00, 0x50, 12},
        CbMemoryCase{"SET 3,(HL) in the ROM", 0xDE, 0x1000, 0x00, 0x00, 0x00, 15},
        CbMemoryCase{"SET 3,(HL) in RAM", 0xDE, 0x5000, 0x00, 0x08, 0x00, 15},
        CbMemoryCase{"RES 0,(HL) at the top of memory", 0x86, 0xFFFF, 0xFF, 0xFE, 0x00, 15}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace zx81
