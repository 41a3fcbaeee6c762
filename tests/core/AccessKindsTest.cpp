// Memory access kinds, register pair aliasing and refresh counting, in the ZX81
// configuration (masked instruction fetches, protected 0x0000-0x1FFF) and, where it
// differs, the flat one.

#include <gtest/gtest.h>

#include <vector>

#include "CoreTestBus.h"
#include "core/FlatBus.h"

namespace zx81 {
namespace {

TEST(AccessKinds, NopAt7FFFLeavesPc8000AndTheNextStepIsADisplayLine) {
  CoreTestRig t;
  t.run(0x7FFF, {0x00});
  EXPECT_EQ(t.cpu.regs.PC, 0x8000);
  EXPECT_EQ(t.bus.displayLines, 0u);
  const uint8_t r = t.cpu.regs.refreshCounter;
  const int32_t ts = t.cpu.tStateCounter;
  t.cpu.runInstruction();
  EXPECT_EQ(t.bus.displayLines, 1u);
  EXPECT_EQ(t.cpu.regs.PC, 0x8000);  // the stub leaves PC alone: nothing was fetched
  EXPECT_EQ(t.cpu.regs.refreshCounter, r);
  EXPECT_EQ(t.cpu.tStateCounter, ts);
}

TEST(AccessKinds, InstructionBytesAreFetchedWithBit15Cleared) {
  CoreTestRig t;
  t.poke(0x43A5, {0x3E, 0x77});  // LD A,0x77
  t.poke(0xC3A5, {0x3E, 0x11});  // never fetched
  t.cpu.regs.PC = 0xC3A5;
  t.cpu.executeInstruction();
  EXPECT_EQ(t.cpu.regs.A, 0x77);
  EXPECT_EQ(t.cpu.regs.PC, 0xC3A7);
  EXPECT_EQ(t.bus.displayLines, 0u);
}

TEST(AccessKinds, FetchWordAt7FFFTakesItsHighByteFrom8000) {
  CoreTestRig t;
  t.poke(0x0000, {0x99});
  t.poke(0x7FFE, {0x21, 0x34});  // LD HL,nn with nn at 0x7FFF-0x8000
  t.poke(0x8000, {0x12});
  t.run(0x7FFE, {});
  EXPECT_EQ(t.cpu.regs.HL, 0x1234);
  EXPECT_EQ(t.cpu.regs.PC, 0x8001);
}

TEST(AccessKinds, DataReadsUseAllSixteenAddressBits) {
  CoreTestRig t;
  t.poke(0x9000, {0xAB});
  t.poke(0x1000, {0xCD});
  t.run(0x4000, {0x3A, 0x00, 0x90});  // LD A,(0x9000)
  EXPECT_EQ(t.cpu.regs.A, 0xAB);
  t.cpu.regs.HL = 0x8000;
  t.poke(0x8000, {0x5A});
  t.run(0x4000, {0x7E});  // LD A,(HL)
  EXPECT_EQ(t.cpu.regs.A, 0x5A);
}

// The write rule, for bytes and words, at the edges of the protected range and the top of
// memory. Memory starts filled with 0xEE; A = 0xA1, HL = 0xB2C3.
struct WriteCase {
  const char* name;
  std::vector<uint8_t> code;
  uint16_t address;
  uint8_t expectAt;        // byte at address afterwards
  uint8_t expectAtNext;    // byte at address + 1 (index 0 for 0xFFFF) afterwards
};

class WriteRule : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteRule, WritesOrSkipsAsTheRuleSays) {
  const WriteCase& w = GetParam();
  CoreTestRig t;
  for (auto& b : t.cpu.memory.bytes) b = 0xEE;
  t.cpu.regs.A = 0xA1;
  t.cpu.regs.HL = 0xB2C3;
  t.cpu.regs.BC = w.address;
  t.run(0x4000, w.code);
  EXPECT_EQ(t.peek(w.address), w.expectAt) << w.name;
  EXPECT_EQ(t.peek(static_cast<uint16_t>(w.address + 1)), w.expectAtNext) << w.name;
  EXPECT_EQ(t.peek(0x0000), 0xEE) << w.name;
  EXPECT_EQ(t.cpu.memory.bytes[AddressSpace::kGuard], 0xEE) << w.name;
  EXPECT_EQ(t.cpu.regs.PC, 0x4000 + w.code.size()) << w.name;
}

INSTANTIATE_TEST_SUITE_P(
    AccessKinds, WriteRule,
    ::testing::Values(
        WriteCase{"LD (0x1FFF),A", {0x32, 0xFF, 0x1F}, 0x1FFF, 0xEE, 0xEE},
        WriteCase{"LD (0x2000),A", {0x32, 0x00, 0x20}, 0x2000, 0xA1, 0xEE},
        WriteCase{"LD (BC),A at 0x1FFF", {0x02}, 0x1FFF, 0xEE, 0xEE},
        WriteCase{"LD (BC),A at 0xFFFF", {0x02}, 0xFFFF, 0xA1, 0xEE},
        WriteCase{"LD (0x1FFF),HL", {0x22, 0xFF, 0x1F}, 0x1FFF, 0xEE, 0xEE},
        WriteCase{"LD (0x1FFE),HL", {0x22, 0xFE, 0x1F}, 0x1FFE, 0xEE, 0xEE},
        WriteCase{"LD (0x2000),HL", {0x22, 0x00, 0x20}, 0x2000, 0xC3, 0xB2},
        WriteCase{"LD (0xFFFF),HL", {0x22, 0xFF, 0xFF}, 0xFFFF, 0xC3, 0xEE}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A machine with little RAM narrows the span of direct writes: the core then hands every
// write above it (and only those) to the bus, a word byte by byte, and still skips the ROM.
TEST(AccessKinds, WritesOutsideTheDirectSpanGoToTheBus) {
  CoreTestRig t;
  t.cpu.directWriteSpan = 0x2000;  // 0x2000-0x3FFF direct
  t.cpu.regs.A = 0xA1;
  t.cpu.regs.HL = 0xB2C3;
  t.run(0x2100, {0x32, 0x00, 0x45,    // LD (0x4500),A: to the bus
                 0x32, 0xFF, 0x3F,    // LD (0x3FFF),A: direct
                 0x22, 0xFF, 0x3F,    // LD (0x3FFF),HL: 0x3FFF direct, 0x4000 to the bus
                 0x22, 0xFF, 0x1F,    // LD (0x1FFF),HL: skipped whole
                 0x22, 0xFF, 0xFF},   // LD (0xFFFF),HL: 0xFFFF to the bus, nothing at 0
        5);
  using Write = std::pair<uint16_t, uint8_t>;
  EXPECT_EQ(t.bus.outsideWrites,
            (std::vector<Write>{{0x4500, 0xA1}, {0x4000, 0xB2}, {0xFFFF, 0xC3}}));
  EXPECT_EQ(t.peek(0x3FFF), 0xC3);
  EXPECT_EQ(t.peek(0x4500), 0x00);
  EXPECT_EQ(t.peek(0x1FFF), 0x00);
}

TEST(AccessKinds, TheDefaultSpanNeverCallsTheBus) {
  CoreTestRig t;
  t.cpu.regs.HL = 0xB2C3;
  t.run(0x4000, {0x22, 0x00, 0x20, 0x22, 0xFE, 0xFF, 0x22, 0xFF, 0xFF, 0x22, 0x00, 0x10}, 4);
  EXPECT_TRUE(t.bus.outsideWrites.empty());
  EXPECT_EQ(t.peek(0xFFFE), 0xC3);
  EXPECT_EQ(t.peek(0xFFFF), 0xC3);
}

TEST(AccessKinds, WordReadAtFFFFTakesItsHighByteFromAddress0) {
  CoreTestRig t;
  t.poke(0x0000, {0x5E});
  t.poke(0xFFFF, {0x4D});
  t.run(0x4000, {0x2A, 0xFF, 0xFF});  // LD HL,(0xFFFF)
  EXPECT_EQ(t.cpu.regs.HL, 0x5E4D);
  // A word write there changes 0xFFFF only, and the read still sees byte 0.
  t.cpu.regs.HL = 0x1234;
  t.run(0x4000, {0x22, 0xFF, 0xFF, 0x21, 0x00, 0x00, 0x2A, 0xFF, 0xFF}, 3);
  EXPECT_EQ(t.cpu.regs.HL, 0x5E34);
  EXPECT_EQ(t.peek(0x0000), 0x5E);
}

TEST(AccessKinds, PushMovesSpEvenWhenTheWriteIsSkipped) {
  struct Case {
    uint16_t sp;
    uint16_t spAfter;
    bool written;
  };
  for (const Case k : {Case{0x2001, 0x1FFF, false}, Case{0x2002, 0x2000, true},
                       Case{0x0000, 0xFFFE, true}, Case{0x1000, 0x0FFE, false}}) {
    CoreTestRig t;
    t.cpu.regs.SP = k.sp;
    t.cpu.regs.BC = 0xBEEF;
    t.run(0x4000, {0xC5});  // PUSH BC
    EXPECT_EQ(t.cpu.regs.SP, k.spAfter) << std::hex << k.sp;
    EXPECT_EQ(t.peek(k.spAfter), k.written ? 0xEF : 0x00) << std::hex << k.sp;
    EXPECT_EQ(t.peek(static_cast<uint16_t>(k.spAfter + 1)), k.written ? 0xBE : 0x00)
        << std::hex << k.sp;
    EXPECT_EQ(t.cpu.tStateCounter, 11);
  }
}

TEST(AccessKinds, PopAtFFFFTakesItsHighByteFromAddress0) {
  CoreTestRig t;
  t.poke(0x0000, {0x12});
  t.poke(0xFFFF, {0x34});
  t.cpu.regs.SP = 0xFFFF;
  t.run(0x4000, {0xD1});  // POP DE
  EXPECT_EQ(t.cpu.regs.DE, 0x1234);
  EXPECT_EQ(t.cpu.regs.SP, 0x0001);
}

// A pair and its halves are one storage, and 16-bit arithmetic wraps.
TEST(AccessKinds, PairsAndHalvesAlias) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    uint16_t Z80Registers::*pair;
    uint16_t before;
    uint16_t after;
  };
  const Case cases[] = {
      {"INC BC carries into B", {0x03}, &Z80Registers::BC, 0x00FF, 0x0100},
      {"DEC DE borrows from D", {0x1B}, &Z80Registers::DE, 0x0100, 0x00FF},
      {"INC HL wraps", {0x23}, &Z80Registers::HL, 0xFFFF, 0x0000},
      {"DEC SP wraps", {0x3B}, &Z80Registers::SP, 0x0000, 0xFFFF},
      {"LD B,n changes BC", {0x06, 0x12}, &Z80Registers::BC, 0x00AB, 0x12AB},
      {"LD E,n changes DE", {0x1E, 0x34}, &Z80Registers::DE, 0x5600, 0x5634},
      {"INC L does not carry into H", {0x2C}, &Z80Registers::HL, 0x12FF, 0x1200},
      {"LD A,n changes AF", {0x3E, 0x9A}, &Z80Registers::AF, 0x00C5, 0x9AC5},
  };
  for (const Case& k : cases) {
    CoreTestRig t;
    t.cpu.regs.*k.pair = k.before;
    t.run(0x4000, k.code);
    EXPECT_EQ(t.cpu.regs.*k.pair, k.after) << k.name;
  }
  CoreTestRig t;
  t.cpu.regs.BC = 0x1234;
  EXPECT_EQ(t.cpu.regs.B, 0x12);
  EXPECT_EQ(t.cpu.regs.C, 0x34);
}

TEST(AccessKinds, RefreshCountsOpcodeFetchesOnly) {
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    int steps;
    uint8_t increments;
  };
  const Case cases[] = {
      {"NOP", {0x00}, 1, 1},
      {"LD HL,nn: operand bytes do not count", {0x21, 0x34, 0x12}, 1, 1},
      {"LD (HL),n", {0x36, 0x55}, 1, 1},
      {"CB instruction", {0xCB, 0x00}, 1, 2},
      {"BIT 7,(HL)", {0xCB, 0x7E}, 1, 2},
      {"HALT executed three times", {0x76}, 3, 3},
  };
  for (const Case& k : cases) {
    CoreTestRig t;
    t.cpu.regs.HL = 0x5000;
    t.cpu.regs.refreshCounter = 0x40;
    t.run(0x4000, k.code, k.steps);
    EXPECT_EQ(t.cpu.regs.refreshCounter, 0x40 + k.increments) << k.name;
  }
}

TEST(AccessKinds, RefreshLowSevenBitsWrapAndBit7IsKept) {
  CoreTestRig t;
  t.cpu.regs.refreshCounter = 0x7F;
  t.cpu.regs.refreshBit7 = 0x80;
  t.run(0x4000, {0x00});
  EXPECT_EQ(t.cpu.regs.R(), 0x80);
  t.run(0x4000, {0xCB, 0x00});
  EXPECT_EQ(t.cpu.regs.R(), 0x82);
  t.cpu.regs.refreshBit7 = 0;
  t.cpu.regs.refreshCounter = 0xFF;
  t.run(0x4000, {0x00});
  EXPECT_EQ(t.cpu.regs.R(), 0x00);
}

// The flat configuration writes everywhere and fetches from all 16 address bits.
TEST(AccessKinds, FlatConfigurationHasNoProtectionOrMasking) {
  FlatBus bus;
  FlatCore cpu(&bus);
  cpu.regs.A = 0x42;
  cpu.regs.HL = 0xABCD;
  const uint8_t code[] = {0x32, 0x00, 0x10,   // LD (0x1000),A
                          0x22, 0xFF, 0xFF};  // LD (0xFFFF),HL
  for (size_t i = 0; i < sizeof code; ++i) cpu.memory.bytes[0x8000 + i] = code[i];
  cpu.regs.PC = 0x8000;
  cpu.runInstruction();
  cpu.runInstruction();
  EXPECT_EQ(cpu.memory.bytes[0x1000], 0x42);
  EXPECT_EQ(cpu.memory.bytes[0xFFFF], 0xCD);
  EXPECT_EQ(cpu.memory.bytes[0x0000], 0xAB);  // the word wraps into address 0
  EXPECT_EQ(cpu.regs.PC, 0x8006);
  // A word read at 0xFFFF wraps to address 0 as well.
  cpu.memory.bytes[0x0000] = 0x77;
  cpu.memory.bytes[0x8006] = 0x2A;
  cpu.memory.bytes[0x8007] = 0xFF;
  cpu.memory.bytes[0x8008] = 0xFF;
  cpu.runInstruction();
  EXPECT_EQ(cpu.regs.HL, 0x77CD);
  // A fetched word at 0xFFFF wraps too.
  cpu.memory.bytes[0xFFFE] = 0x01;  // LD BC,nn
  cpu.memory.bytes[0xFFFF] = 0x34;
  cpu.memory.bytes[0x0000] = 0x12;
  cpu.regs.PC = 0xFFFE;
  cpu.runInstruction();
  EXPECT_EQ(cpu.regs.BC, 0x1234);
  EXPECT_EQ(cpu.regs.PC, 0x0001);
}

}  // namespace
}  // namespace zx81
