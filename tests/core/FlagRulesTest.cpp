// The flag rules: worked cases run as instructions, and the 8-bit arithmetic and DAA
// checked over all their inputs against independent formulations.

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "CoreTestBus.h"
#include "core/Flags.h"

namespace zx81 {
namespace {

// Code run at 0x4000 from the given A and F; every case checks A and the whole F.
struct FlagCase {
  // Shown only in failure messages. The names hold spaces and commas, which GoogleTest does not
  // accept in a test name, so the instances are numbered instead.
  const char* name;
  std::vector<uint8_t> code;
  uint8_t a;
  uint8_t f;
  uint8_t aAfter;
  uint8_t fAfter;
  // Number of instructions to execute, not bytes. {0xC6, 0x27, 0x27} is ADD A,0x27 followed by
  // DAA, so that case needs 2; with 1 the DAA would not run.
  int steps = 1;
};

class FlagRules : public ::testing::TestWithParam<FlagCase> {};

// A and F are loaded before the run because many cases are about which old flag bits survive. F is
// compared as a whole byte, so a bit that should have been kept or cleared fails as well as a
// wrongly computed one.
TEST_P(FlagRules, GiveTheStatedAAndF) {
  const FlagCase& k = GetParam();
  CoreTestRig t;
  t.cpu.regs.A = k.a;
  t.cpu.regs.F = k.f;
  t.run(0x4000, k.code, k.steps);
  EXPECT_EQ(t.cpu.regs.A, k.aAfter) << k.name;
  EXPECT_EQ(t.cpu.regs.F, k.fAfter) << k.name << std::hex << " F=" << int{t.cpu.regs.F};
}

// Reading a row: 0x7F + 1 gives 0x80, so S (0x80), H from the low nibble (0x10) and overflow
// (0x04) make 0x94, while the 0x28 in the starting F disappears. The lambda builds each test name
// from the case index, so inserting a row renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(
    Flags, FlagRules,
    ::testing::Values(
        // 8-bit addition and subtraction: bits 5 and 3 always written as 0.
        FlagCase{"ADD A,1 overflows into S", {0xC6, 0x01}, 0x7F, 0x28, 0x80, 0x94},
        FlagCase{"ADC A,0 with carry wraps to 0", {0xCE, 0x00}, 0xFF, 0x01, 0x00, 0x51},
        FlagCase{"SUB 1 from 0 borrows", {0xD6, 0x01}, 0x00, 0x00, 0xFF, 0x93},
        FlagCase{"SUB 1 from 0x80 overflows", {0xD6, 0x01}, 0x80, 0x00, 0x7F, 0x16},
        FlagCase{"SBC A,0 with carry borrows", {0xDE, 0x00}, 0x00, 0x01, 0xFF, 0x93},
        FlagCase{"CP equal keeps A", {0xFE, 0x40}, 0x40, 0x28, 0x40, 0x42},
        FlagCase{"CP larger borrows", {0xFE, 0x41}, 0x40, 0x00, 0x40, 0x93},
        // logic
        FlagCase{"AND to zero sets H and parity", {0xE6, 0x0F}, 0xF0, 0x01, 0x00, 0x54},
        FlagCase{"OR to 0xFF", {0xF6, 0x0F}, 0xF0, 0x13, 0xFF, 0x84},
        FlagCase{"XOR A,A-like", {0xEE, 0xFF}, 0xFF, 0xFF, 0x00, 0x44},
        FlagCase{"XOR odd parity", {0xEE, 0x01}, 0x00, 0x00, 0x01, 0x00},
        // increment and decrement keep C and copy bits 5 and 3
        FlagCase{"INC A 0x7F", {0x3C}, 0x7F, 0x01, 0x80, 0x95},
        FlagCase{"INC A 0x27 shows bits 5, 3", {0x3C}, 0x27, 0x00, 0x28, 0x28},
        FlagCase{"INC A 0xFF keeps C clear", {0x3C}, 0xFF, 0x00, 0x00, 0x50},
        FlagCase{"DEC A 0x80", {0x3D}, 0x80, 0x00, 0x7F, 0x3E},
        FlagCase{"DEC A 0x01", {0x3D}, 0x01, 0x01, 0x00, 0x43},
        FlagCase{"DEC A 0x10 half borrow", {0x3D}, 0x10, 0x00, 0x0F, 0x1A},
        // accumulator rotations keep S, Z, P/V
        FlagCase{"RLCA 0x81", {0x07}, 0x81, 0xC4, 0x03, 0xC5},
        FlagCase{"RLCA clears H, N, bits 5 and 3", {0x07}, 0x81, 0x3A, 0x03, 0x01},
        FlagCase{"RRCA 0x01", {0x0F}, 0x01, 0x00, 0x80, 0x01},
        FlagCase{"RLA to zero does not set Z", {0x17}, 0x80, 0x00, 0x00, 0x01},
        FlagCase{"RLA takes C into bit 0", {0x17}, 0x00, 0x01, 0x01, 0x00},
        FlagCase{"RRA takes C into bit 7", {0x1F}, 0x01, 0x01, 0x80, 0x01},
        FlagCase{"RLC A (CB 07) writes S, Z, P/V", {0xCB, 0x07}, 0x81, 0xC0, 0x03, 0x05},
        // CPL, SCF, CCF
        FlagCase{"CPL keeps S Z P/V C", {0x2F}, 0x55, 0xC5, 0xAA, 0xD7},
        FlagCase{"CPL clears bits 5, 3", {0x2F}, 0x00, 0x28, 0xFF, 0x12},
        FlagCase{"SCF", {0x37}, 0x00, 0xFE, 0x00, 0xC5},
        FlagCase{"CCF of C=1", {0x3F}, 0x00, 0x01, 0x00, 0x10},
        FlagCase{"CCF of C=0", {0x3F}, 0x00, 0x10, 0x00, 0x01},
        FlagCase{"CCF twice", {0x3F, 0x3F}, 0x00, 0x01, 0x00, 0x01, 2},
        FlagCase{"CCF from all set", {0x3F}, 0x00, 0xFF, 0x00, 0xD4},
        // DAA after addition and subtraction
        FlagCase{"DAA 0x15+0x27", {0xC6, 0x27, 0x27}, 0x15, 0x00, 0x42, 0x14, 2},
        FlagCase{"DAA 0x99+0x01", {0xC6, 0x01, 0x27}, 0x99, 0x00, 0x00, 0x55, 2},
        FlagCase{"DAA 0x42-0x15 keeps N", {0xD6, 0x15, 0x27}, 0x42, 0x00, 0x27, 0x16, 2},
        FlagCase{"DAA 0x00-0x01 borrows", {0xD6, 0x01, 0x27}, 0x00, 0x00, 0x99, 0x97, 2},
        FlagCase{"DAA clears bits 5, 3", {0x27}, 0x00, 0x28, 0x00, 0x44}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// POP AF loads F whole, bits 5 and 3 included; a later SCF clears them again.
TEST(FlagRulesExtra, PopAfLoadsEveryBit) {
  CoreTestRig t;
  t.cpu.regs.SP = 0x5000;
  // POP takes the low byte from SP and the high byte from SP + 1, so 0xFF lands in F and 0x00 in
  // A.
  t.poke(0x5000, {0xFF, 0x00});
  t.run(0x4000, {0xF1});
  EXPECT_EQ(t.cpu.regs.AF, 0x00FF);
  // Runs on the same rig, so SCF starts from the F just popped: of 0xFF it keeps S, Z and P/V
  // (0xC4) and sets C, giving 0xC5.
  t.run(0x4000, {0x37});
  EXPECT_EQ(t.cpu.regs.F, 0xC5);
}

// H is the carry out of bit 11, which is bit 3 of the high byte; a carry between the low nibbles,
// as in 0x000F + 0x0001, must leave it clear.
TEST(FlagRulesExtra, AddHlSetsHAndCFromTheHighByteOnly) {
  struct Case {
    const char* name;
    uint8_t op;
    uint16_t hl, de;
    uint8_t f;
    uint16_t hlAfter;
    uint8_t fAfter;
  };
  // Opcode 0x19 is ADD HL,DE and 0x29 is ADD HL,HL, so DE plays no part in the third row. There
  // 0x8000 + 0x8000 leaves HL at 0 with C set, yet Z stays clear because this addition does not
  // write it.
  const Case cases[] = {
      {"carry out of bit 11", 0x19, 0x0FFF, 0x0001, 0x00, 0x1000, 0x10},
      {"carry out of bit 3 is not H", 0x19, 0x000F, 0x0001, 0xC4, 0x0010, 0xC4},
      {"ADD HL,HL carries, Z not set", 0x29, 0x8000, 0x0000, 0x00, 0x0000, 0x01},
      {"clears N and bits 5, 3, keeps S Z P/V", 0x19, 0x0000, 0x0000, 0xEE, 0x0000, 0xC4},
      {"both carries", 0x19, 0xFFFF, 0x0001, 0x00, 0x0000, 0x11},
  };
  for (const Case& k : cases) {
    CoreTestRig t;
    t.cpu.regs.HL = k.hl;
    t.cpu.regs.DE = k.de;
    t.cpu.regs.F = k.f;
    t.run(0x4000, {k.op});
    EXPECT_EQ(t.cpu.regs.HL, k.hlAfter) << k.name;
    EXPECT_EQ(t.cpu.regs.F, k.fAfter) << k.name;
  }
}

// The eight-bit arithmetic over every operand pair and carry, against a formulation from
// signed sums and the carry vector (a ^ s ^ result) rather than nibble comparisons.
TEST(FlagRulesExhaustive, ArithmeticMatchesSignedAndCarryVectorFormulation) {
  // op is the template argument of alu8: 0 ADD, 1 ADC, 2 SUB, 3 SBC, 7 CP. The argument must be a
  // compile-time constant, hence the switch below instead of a direct call with op.
  for (unsigned op = 0; op < 8; ++op) {
    if (op >= 4 && op <= 6) continue;  // logic, below
    for (unsigned a = 0; a < 256; ++a) {
      for (unsigned s = 0; s < 256; ++s) {
        for (unsigned cin = 0; cin < 2; ++cin) {
          Z80Registers r{};
          r.A = static_cast<uint8_t>(a);
          // Both starting values have bits 5 and 3 set, so a version that let them through would
          // fail with either carry.
          r.F = static_cast<uint8_t>(cin ? 0xFF : 0x28);  // the old F matters only via C
          switch (op) {
            case 0: alu8<0>(r, static_cast<uint8_t>(s)); break;
            case 1: alu8<1>(r, static_cast<uint8_t>(s)); break;
            case 2: alu8<2>(r, static_cast<uint8_t>(s)); break;
            case 3: alu8<3>(r, static_cast<uint8_t>(s)); break;
            default: alu8<7>(r, static_cast<uint8_t>(s)); break;
          }
          const bool subtract = op >= 2;
          // ADD, SUB and CP still run with both values of cin, which proves that they ignore the
          // incoming carry.
          const int c = (op == 1 || op == 3) ? static_cast<int>(cin) : 0;
          // Kept as an int so that leaving 0..255 reveals the carry or borrow: 0x00 - 0x01 is -1,
          // which sets C and narrows to 0xFF.
          const int wide = subtract ? int(a) - int(s) - c : int(a) + int(s) + c;
          const int sa = static_cast<int8_t>(a), ss = static_cast<int8_t>(s);
          // The same operation on the operands read as -128..127. 0x7F + 0x01 is 128 here, so P/V
          // is set, although the unsigned sum 128 gives no carry.
          const int signedResult = subtract ? sa - ss - c : sa + ss + c;
          const auto res = static_cast<uint8_t>(wide);
          // a ^ s ^ res has a 1 wherever a carry or borrow entered a bit, so bit 4 is H. For 0x0F
          // + 0x01 it is 0x0F ^ 0x01 ^ 0x10 = 0x1E, with bit 4 set.
          const uint8_t expectF =
              (res & 0x80) | (res == 0 ? 0x40 : 0) | ((a ^ s ^ res) & 0x10) |
              (signedResult < -128 || signedResult > 127 ? 0x04 : 0) | (subtract ? 0x02 : 0) |
              (wide < 0 || wide > 255 ? 0x01 : 0);
          ASSERT_EQ(r.F, expectF) << "op " << op << " a " << a << " s " << s << " c " << cin;
          // CP takes its flags from the difference but must leave A as it was.
          ASSERT_EQ(r.A, op == 7 ? a : res) << "op " << op << " a " << a << " s " << s;
        }
      }
    }
  }
}

TEST(FlagRulesExhaustive, LogicSetsParityAndHOnlyForAnd) {
  // Steps by 3 to shorten the run: 86 values of a from 0 to 255, each against every s.
  for (unsigned a = 0; a < 256; a += 3) {
    for (unsigned s = 0; s < 256; ++s) {
      // The order must match alu8<4>, <5> and <6> below: AND, XOR, OR.
      const unsigned results[3] = {a & s, a ^ s, a | s};
      for (unsigned op = 0; op < 3; ++op) {
        Z80Registers r{};
        r.A = static_cast<uint8_t>(a);
        // Starting with every bit set means N, C and bits 5 and 3 pass only if the operation
        // actively clears them.
        r.F = 0xFF;
        if (op == 0) alu8<4>(r, static_cast<uint8_t>(s));
        else if (op == 1) alu8<5>(r, static_cast<uint8_t>(s));
        else alu8<6>(r, static_cast<uint8_t>(s));
        const unsigned res = results[op];
        const uint8_t expectF = (res & 0x80) | (res == 0 ? 0x40 : 0) | (op == 0 ? 0x10 : 0) |
                                (std::popcount(res) % 2 == 0 ? 0x04 : 0);
        ASSERT_EQ(r.A, res);
        ASSERT_EQ(r.F, expectF) << "op " << op << " a " << a << " s " << s;
      }
    }
  }
}

// INC and DEC agree with ADD 1 / SUB 1 on S, Z, H, P/V; they keep C, copy bits 5 and 3
// from the result, and N follows the direction.
TEST(FlagRulesExhaustive, IncrementAndDecrementTablesAgreeWithAddAndSubtract) {
  // The tables are indexed by the result, not the operand: entry 0x80 describes 0x7F going to
  // 0x80, hence S, H and P/V (0x94). Likewise DecFlagTable[0x7F] is for 0x80 going to 0x7F.
  EXPECT_EQ(IncFlagTable[0x00], 0x50);
  EXPECT_EQ(IncFlagTable[0x80], 0x94);
  EXPECT_EQ(IncFlagTable[0x28], 0x28);
  EXPECT_EQ(DecFlagTable[0x00], 0x42);
  EXPECT_EQ(DecFlagTable[0x7F], 0x3E);
  EXPECT_EQ(DecFlagTable[0x0F], 0x1A);
  for (unsigned v = 0; v < 256; ++v) {
    for (uint8_t c : {uint8_t{0}, uint8_t{1}}) {
      Z80Registers inc{}, add{}, dec{}, sub{};
      inc.F = dec.F = c;
      const uint8_t up = inc8(inc, static_cast<uint8_t>(v));
      const uint8_t down = dec8(dec, static_cast<uint8_t>(v));
      add.A = sub.A = static_cast<uint8_t>(v);
      add8(add, 1);
      sub8(sub, 1);
      EXPECT_EQ(up, add.A);
      EXPECT_EQ(down, sub.A);
      // 0xD4 selects S, Z, H and P/V. The C from add8 has to be masked off: 0xFF + 1 gives F =
      // 0x51 there, while INC with C clear must give 0x50.
      EXPECT_EQ(inc.F, (add.F & 0xD4) | (up & 0x28) | c) << v;
      EXPECT_EQ(dec.F, (sub.F & 0xD4) | (down & 0x28) | 0x02 | c) << v;
    }
  }
}

// ADD HL, ADC HL and SBC HL on edge values and a pseudo-random spread, against the same
// signed / wide formulation as the 8-bit case.
TEST(FlagRulesExhaustive, SixteenBitArithmeticMatchesSignedFormulation) {
  std::vector<unsigned> values = {0x0000, 0x0001, 0x007F, 0x0080, 0x00FF, 0x0FFF, 0x1000,
                                  0x7FFF, 0x8000, 0x8001, 0xF000, 0xFFFE, 0xFFFF};
  // A fixed seed makes every run use the same 120 extra values, so a failure can be reproduced.
  // The unsigned multiplication wraps modulo 2^32 by definition.
  uint32_t seed = 12345;
  for (int i = 0; i < 120; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Takes bits 8 to 23 because the lowest bits of such a generator repeat with very short
    // periods.
    values.push_back((seed >> 8) & 0xFFFF);
  }
  for (unsigned x : values) {
    for (unsigned v : values) {
      for (unsigned cin = 0; cin < 2; ++cin) {
        const int sx = static_cast<int16_t>(x), sv = static_cast<int16_t>(v);
        // ADD HL,v: only H, C (and N, bits 5, 3 cleared); S Z P/V kept.
        Z80Registers r{};
        // S, Z and P/V are set in both starting values, so the expected F always contains 0xC4.
        // With 0xFF the old C is set too, and it must not be added to the sum.
        r.F = static_cast<uint8_t>(cin ? 0xFF : 0xC4);
        const uint16_t sum = add16(r, static_cast<uint16_t>(x), static_cast<uint16_t>(v));
        const unsigned wideSum = x + v;
        ASSERT_EQ(sum, wideSum & 0xFFFF);
        ASSERT_EQ(r.F, 0xC4 | (((x & 0xFFF) + (v & 0xFFF)) >> 12 << 4) | (wideSum > 0xFFFF))
            << x << "+" << v;

        // r is reused, so HL and F are loaded again before each operation; adc16 and sbc16 work on
        // HL in place.
        r.HL = static_cast<uint16_t>(x);
        r.F = static_cast<uint8_t>(cin ? 0xFF : 0x28);
        adc16(r, static_cast<uint16_t>(v));
        const unsigned adc = x + v + cin;
        const int sadc = sx + sv + int(cin);
        ASSERT_EQ(r.HL, adc & 0xFFFF);
        // Unlike ADD HL, this writes S, Z and P/V, with Z judged on all 16 bits. H is the carry
        // into bit 12, read from the exclusive-or as in the 8-bit test.
        ASSERT_EQ(r.F, ((adc & 0x8000) ? 0x80 : 0) | ((adc & 0xFFFF) == 0 ? 0x40 : 0) |
                           ((x ^ v ^ adc) & 0x1000 ? 0x10 : 0) |
                           (sadc < -32768 || sadc > 32767 ? 0x04 : 0) | (adc > 0xFFFF ? 1 : 0))
            << x << "+" << v << "+" << cin;

        r.HL = static_cast<uint16_t>(x);
        r.F = static_cast<uint8_t>(cin ? 0xFF : 0x28);
        sbc16(r, static_cast<uint16_t>(v));
        const int sbc = int(x) - int(v) - int(cin);
        const int ssbc = sx - sv - int(cin);
        const unsigned res = static_cast<unsigned>(sbc) & 0xFFFF;
        ASSERT_EQ(r.HL, res);
        // H is a borrow out of the low 12 bits: 0x1000 - 0x0001 compares 0x000 with 0x001, goes
        // negative and sets it.
        ASSERT_EQ(r.F, ((res & 0x8000) ? 0x80 : 0) | (res == 0 ? 0x40 : 0) |
                           (int(x & 0xFFF) - int(v & 0xFFF) - int(cin) < 0 ? 0x10 : 0) |
                           (ssbc < -32768 || ssbc > 32767 ? 0x04 : 0) | 0x02 | (sbc < 0 ? 1 : 0))
            << x << "-" << v << "-" << cin;
      }
    }
  }
}

// Packs 0..99 into two decimal digits, 42 becoming 0x42. Larger values would spill out of the high
// digit, so callers reduce modulo 100 first.
uint8_t bcd(unsigned v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

// After ADD, ADC, SUB or SBC of two packed-BCD bytes, DAA gives the decimal result with C
// as the decimal carry or borrow.
TEST(FlagRulesExhaustive, DaaGivesDecimalResultsForEveryBcdPair) {
  for (unsigned x = 0; x < 100; ++x) {
    for (unsigned y = 0; y < 100; ++y) {
      for (unsigned cin = 0; cin < 2; ++cin) {
        Z80Registers r{};
        r.A = bcd(x);
        r.F = static_cast<uint8_t>(cin);
        // With cin = 0 this stands for plain ADD. It also leaves N clear and sets H and C, from
        // which daa chooses its correction: 0x99 + 0x99 + 1 leaves 0x33 with H and C, and adding
        // 0x66 gives 0x99 with C, for 199.
        adc8(r, bcd(y));
        daa(r);
        const unsigned sum = x + y + cin;
        ASSERT_EQ(r.A, bcd(sum % 100)) << x << "+" << y << "+" << cin;
        ASSERT_EQ(r.F & FlagC, sum >= 100 ? 1 : 0) << x << "+" << y;
        ASSERT_EQ(r.F & FlagN, 0);
        ASSERT_EQ((r.F & FlagZ) != 0, r.A == 0);
        ASSERT_EQ((r.F & FlagPV) != 0, std::popcount(unsigned{r.A}) % 2 == 0);

        r.A = bcd(x);
        r.F = static_cast<uint8_t>(cin);
        sbc8(r, bcd(y));
        daa(r);
        const int diff = int(x) - int(y) - int(cin);
        // Adding 100 keeps the operand of % non-negative, since diff can be as low as -100. 0 - 1
        // gives 99 with C set as the borrow.
        ASSERT_EQ(r.A, bcd(static_cast<unsigned>((diff + 100) % 100)))
            << x << "-" << y << "-" << cin;
        ASSERT_EQ(r.F & FlagC, diff < 0 ? 1 : 0) << x << "-" << y;
        // DAA must preserve N, as it is what marks the last operation as a subtraction.
        ASSERT_EQ(r.F & FlagN, FlagN);
        ASSERT_EQ(r.F & (Flag5 | Flag3), 0);
      }
    }
  }
}

}  // namespace
}  // namespace zx81
