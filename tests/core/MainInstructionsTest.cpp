// Unprefixed instructions: costs and control flow, conditions, the stack, exchanges,
// port addresses and the protected range.

#include <gtest/gtest.h>

#include <vector>

#include "CoreTestBus.h"

namespace zx81 {
namespace {

// A push from here stores its word at 0x4FFE, well inside writable memory.
constexpr uint16_t kStack = 0x5000;   // holds the return address 0x4321
constexpr uint16_t kReturn = 0x4321;

// Code at `origin`, SP = kStack, the given registers; checks PC, cost and SP afterwards.
struct FlowCase {
  const char* name;
  std::vector<uint8_t> code;
  // Runs after SP has been set, so a case may change SP as well as the flags and registers.
  void (*setup)(Z80Registers&);
  uint16_t pcAfter;
  // T-states of the one instruction, compared directly with the counter, which starts at 0.
  int32_t cost;
  // The default suits instructions that leave SP alone; a push expects kStack - 2 and a pop kStack
  // + 2.
  uint16_t spAfter = kStack;
  uint16_t origin = 0x4000;
};

// For cases that work with the rig's initial registers. Those start with Z and C clear, which is
// why JP NZ and RET NC are taken with it while CALL Z is not.
void none(Z80Registers&) {}

class ControlFlow : public ::testing::TestWithParam<FlowCase> {};

// Places the return address, lets the case adjust the registers, runs one instruction and compares
// PC, cost and SP. The name goes into each message because the test itself is only called by its
// index.
TEST_P(ControlFlow, CostsAndTarget) {
  const FlowCase& k = GetParam();
  CoreTestRig t;
  // Low byte first: 0x21 at 0x5000 and 0x43 at 0x5001, so a taken RET lands on 0x4321.
  t.poke(kStack, {kReturn & 0xFF, kReturn >> 8});
  t.cpu.regs.SP = kStack;
  k.setup(t.cpu.regs);
  t.run(k.origin, k.code);
  EXPECT_EQ(t.cpu.regs.PC, k.pcAfter) << k.name;
  EXPECT_EQ(t.cpu.tStateCounter, k.cost) << k.name;
  EXPECT_EQ(t.cpu.regs.SP, k.spAfter) << k.name;
  // One unprefixed opcode is one fetch for the refresh counter; operand bytes such as the two of
  // JP nn do not count.
  EXPECT_EQ(t.cpu.regs.refreshCounter, 1) << k.name;
}

// Relative jumps count from the address after the instruction: 0xFE is -2, so JR at 0x4000 gives
// 0x4002 - 2 = 0x4000, and 0x80 at 0x0010 gives 0x0012 - 0x80 = 0xFF92 in 16 bits. DJNZ decrements
// before it tests, so B = 0 becomes 0xFF and jumps, while B = 1 becomes 0 and falls through.
// Conditional JR, CALL and RET cost less when not taken; JP costs 10 either way. The generated
// names use the index because GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Main, ControlFlow,
    ::testing::Values(
        FlowCase{"LD B,B", {0x40}, none, 0x4001, 4},
        FlowCase{"LD A,(HL)", {0x7E}, none, 0x4001, 7},
        FlowCase{"LD (HL),A", {0x77}, none, 0x4001, 7},
        FlowCase{"LD (HL),n", {0x36, 0x55}, none, 0x4002, 10},
        FlowCase{"INC (HL)", {0x34}, none, 0x4001, 11},
        FlowCase{"DEC (HL)", {0x35}, none, 0x4001, 11},
        FlowCase{"ADD A,(HL)", {0x86}, none, 0x4001, 7},
        FlowCase{"CP n", {0xFE, 0x00}, none, 0x4002, 7},
        FlowCase{"LD DE,nn", {0x11, 0x00, 0x00}, none, 0x4003, 10},
        FlowCase{"INC SP", {0x33}, none, 0x4001, 6, kStack + 1},
        FlowCase{"ADD HL,SP", {0x39}, none, 0x4001, 11},
        FlowCase{"LD (nn),HL", {0x22, 0x00, 0x60}, none, 0x4003, 16},
        FlowCase{"LD A,(nn)", {0x3A, 0x00, 0x60}, none, 0x4003, 13},
        FlowCase{"LD A,(DE)", {0x1A}, none, 0x4001, 7},
        FlowCase{"DJNZ falls through at B=1", {0x10, 0x05}, [](Z80Registers& r) { r.B = 1; },
                 0x4002, 8},
        FlowCase{"DJNZ at B=0 jumps", {0x10, 0x05}, [](Z80Registers& r) { r.B = 0; }, 0x4007,
                 13},
        FlowCase{"DJNZ backwards", {0x10, 0xFE}, [](Z80Registers& r) { r.B = 2; }, 0x4000, 13},
        FlowCase{"JR to itself", {0x18, 0xFE}, none, 0x4000, 12},
        FlowCase{"JR -128 wraps below 0", {0x18, 0x80}, none, 0xFF92, 12, kStack, 0x0010},
        FlowCase{"JR +127", {0x18, 0x7F}, none, 0x4081, 12},
        FlowCase{"JR NZ taken", {0x20, 0x03}, [](Z80Registers& r) { r.F = 0xBF; }, 0x4005, 12},
        FlowCase{"JR NZ not taken", {0x20, 0x03}, [](Z80Registers& r) { r.F = FlagZ; }, 0x4002,
                 7},
        FlowCase{"JR C taken", {0x38, 0xFC}, [](Z80Registers& r) { r.F = FlagC; }, 0x3FFE, 12},
        FlowCase{"JR NC not taken", {0x30, 0x10}, [](Z80Registers& r) { r.F = FlagC; }, 0x4002,
                 7},
        FlowCase{"JP nn", {0xC3, 0x34, 0x12}, none, 0x1234, 10},
        FlowCase{"JP NZ taken", {0xC2, 0x34, 0x12}, none, 0x1234, 10},
        FlowCase{"JP NZ not taken", {0xC2, 0x34, 0x12}, [](Z80Registers& r) { r.F = FlagZ; },
                 0x4003, 10},
        FlowCase{"JP (HL)", {0xE9}, [](Z80Registers& r) { r.HL = 0x6789; }, 0x6789, 4},
        FlowCase{"CALL nn", {0xCD, 0x34, 0x12}, none, 0x1234, 17, kStack - 2},
        FlowCase{"CALL Z not taken", {0xCC, 0x34, 0x12}, none, 0x4003, 10},
        FlowCase{"CALL Z taken", {0xCC, 0x34, 0x12}, [](Z80Registers& r) { r.F = FlagZ; },
                 0x1234, 17, kStack - 2},
        FlowCase{"RET", {0xC9}, none, kReturn, 10, kStack + 2},
        FlowCase{"RET NC not taken", {0xD0}, [](Z80Registers& r) { r.F = FlagC; }, 0x4001, 5},
        FlowCase{"RET NC taken", {0xD0}, none, kReturn, 11, kStack + 2},
        FlowCase{"RST 38", {0xFF}, none, 0x0038, 11, kStack - 2},
        FlowCase{"RST 08", {0xCF}, none, 0x0008, 11, kStack - 2},
        FlowCase{"PUSH HL", {0xE5}, none, 0x4001, 11, kStack - 2},
        FlowCase{"POP BC", {0xC1}, none, 0x4001, 10, kStack + 2},
        FlowCase{"EX (SP),HL", {0xE3}, none, 0x4001, 19},
        FlowCase{"LD SP,HL", {0xF9}, [](Z80Registers& r) { r.HL = kStack; }, 0x4001, 6},
        FlowCase{"EXX", {0xD9}, none, 0x4001, 4},
        FlowCase{"EX AF,AF'", {0x08}, none, 0x4001, 4},
        FlowCase{"EX DE,HL", {0xEB}, none, 0x4001, 4},
        FlowCase{"DAA", {0x27}, none, 0x4001, 4},
        FlowCase{"DI", {0xF3}, none, 0x4001, 4},
        FlowCase{"EI", {0xFB}, none, 0x4001, 4},
        FlowCase{"HALT stays on itself", {0x76}, none, 0x4000, 4},
        FlowCase{"IN A,(n)", {0xDB, 0xFE}, none, 0x4002, 11},
        FlowCase{"OUT (n),A to a port that leaves the counter", {0xD3, 0xFF}, none, 0x4002,
                 11}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Every condition code against each flag alone, through JP cc, CALL cc, RET cc and (for
// the first four) JR cc.
TEST(Main, ConditionCodesTestTheirFlag) {
  // Condition codes come in pairs per flag: the even one wants the flag clear, the odd one wants
  // it set.
  const uint8_t flagOf[8] = {FlagZ, FlagZ, FlagC, FlagC, FlagPV, FlagPV, FlagS, FlagS};
  for (unsigned cc = 0; cc < 8; ++cc) {
    for (bool flagSet : {false, true}) {
      // Only the tested flag differs between the two runs; every other flag is set.
      const uint8_t f = flagSet ? 0xFF : static_cast<uint8_t>(0xFF & ~flagOf[cc]);
      // For cc 2 (NC) with carry clear, both sides are false and the jump is taken; with carry set
      // they differ and it is not.
      const bool taken = flagSet == ((cc & 1) != 0);
      SCOPED_TRACE(::testing::Message() << "cc " << cc << " flag " << flagSet);
      {
        CoreTestRig t;
        t.cpu.regs.F = f;
        // The condition sits in bits 3 to 5 of the opcode, so cc 3 gives 0xC2 | 0x18 = 0xDA, JP C.
        t.run(0x4000, {static_cast<uint8_t>(0xC2 | cc << 3), 0x34, 0x12});
        EXPECT_EQ(t.cpu.regs.PC, taken ? 0x1234 : 0x4003);
      }
      {
        CoreTestRig t;
        t.cpu.regs.F = f;
        t.cpu.regs.SP = kStack;
        t.run(0x4000, {static_cast<uint8_t>(0xC4 | cc << 3), 0x34, 0x12});
        EXPECT_EQ(t.cpu.regs.PC, taken ? 0x1234 : 0x4003);
        EXPECT_EQ(t.cpu.tStateCounter, taken ? 17 : 10);
        // Low byte of the return address 0x4003. A call that is not taken must leave the stack
        // memory at its initial 0.
        EXPECT_EQ(t.peek(kStack - 2), taken ? 0x03 : 0x00);
      }
      {
        CoreTestRig t;
        t.cpu.regs.F = f;
        t.cpu.regs.SP = kStack;
        t.poke(kStack, {kReturn & 0xFF, kReturn >> 8});
        t.run(0x4000, {static_cast<uint8_t>(0xC0 | cc << 3)});
        EXPECT_EQ(t.cpu.regs.PC, taken ? kReturn : 0x4001);
        EXPECT_EQ(t.cpu.tStateCounter, taken ? 11 : 5);
      }
      // JR has just two condition bits. With cc 4 the shifted value 0x20 would vanish in the base
      // opcode and JR NZ would be tested against the wrong flag.
      if (cc < 4) {
        CoreTestRig t;
        t.cpu.regs.F = f;
        t.run(0x4000, {static_cast<uint8_t>(0x20 | cc << 3), 0x10});
        EXPECT_EQ(t.cpu.regs.PC, taken ? 0x4012 : 0x4002);
        EXPECT_EQ(t.cpu.tStateCounter, taken ? 12 : 7);
      }
    }
  }
}

// The decrement wraps from 0 to 0xFF and must not touch F, which is checked once with all flags
// clear and once with all set.
TEST(Main, DjnzLeavesFlagsAndCountsBDown) {
  CoreTestRig t;
  t.cpu.regs.B = 0;
  t.cpu.regs.F = 0x00;
  t.run(0x4000, {0x10, 0xFE});
  EXPECT_EQ(t.cpu.regs.B, 0xFF);
  EXPECT_EQ(t.cpu.regs.F, 0x00);
  t.cpu.regs.B = 1;
  t.cpu.regs.F = 0xFF;
  // The first DJNZ jumped back to 0x4000, so the same instruction runs again without being loaded
  // anew.
  t.cpu.runInstruction();
  EXPECT_EQ(t.cpu.regs.B, 0);
  EXPECT_EQ(t.cpu.regs.F, 0xFF);
}

// CALL is three bytes long and pushes 0x4003, high byte at the higher address; RST is one byte
// long and pushes 0x6001.
TEST(Main, CallAndRstPushTheAddressAfterThemselves) {
  CoreTestRig t;
  t.cpu.regs.SP = kStack;
  t.run(0x4000, {0xCD, 0x00, 0x60});  // CALL 0x6000
  EXPECT_EQ(t.peek(kStack - 2), 0x03);
  EXPECT_EQ(t.peek(kStack - 1), 0x40);
  // SP carries over from the CALL, so this return address lands below the first one, at kStack -
  // 4.
  t.run(0x6000, {0xFF});  // RST 38
  EXPECT_EQ(t.cpu.regs.SP, kStack - 4);
  EXPECT_EQ(t.peek(kStack - 4), 0x01);
  EXPECT_EQ(t.peek(kStack - 3), 0x60);
}

// The pushed word would occupy 0x1FFF and 0x2000. Both bytes are expected to stay 0, so a word
// that starts below 0x2000 is dropped whole, including the half that belongs at 0x2000. SP and PC
// still change as in any call.
TEST(Main, CallWithStackAtTheProtectedEdgeLosesTheReturnAddress) {
  CoreTestRig t;
  t.cpu.regs.SP = 0x2001;
  t.run(0x4000, {0xCD, 0x34, 0x12});
  EXPECT_EQ(t.cpu.regs.SP, 0x1FFF);
  EXPECT_EQ(t.cpu.regs.PC, 0x1234);
  EXPECT_EQ(t.peek(0x1FFF), 0x00);
  EXPECT_EQ(t.peek(0x2000), 0x00);
}

// HL is loaded from the stack at both addresses. The old HL reaches memory at 0x5000 but not at
// 0x1000, where the poked bytes must survive.
TEST(Main, ExSpHlSwapsWithTheStackAndSkipsProtectedWrites) {
  for (uint16_t sp : {uint16_t{0x5000}, uint16_t{0x1000}}) {
    CoreTestRig t;
    t.poke(sp, {0x34, 0x12});
    t.cpu.regs.SP = sp;
    t.cpu.regs.HL = 0xBEEF;
    t.run(0x4000, {0xE3});
    EXPECT_EQ(t.cpu.regs.HL, 0x1234);
    EXPECT_EQ(t.cpu.regs.SP, sp);
    const bool written = sp >= 0x2000;
    EXPECT_EQ(t.peek(sp), written ? 0xEF : 0x34);
    EXPECT_EQ(t.peek(sp + 1), written ? 0xBE : 0x12);
  }
}

// Popping into BC exposes F as a plain byte: A = 0x12 arrives in B and F = 0xD7 in C, with no flag
// bit altered on the way.
TEST(Main, PushAfPopBcAndTheExchanges) {
  CoreTestRig t;
  t.cpu.regs.SP = kStack;
  t.cpu.regs.AF = 0x12D7;
  t.run(0x4000, {0xF5, 0xC1}, 2);  // PUSH AF; POP BC
  EXPECT_EQ(t.cpu.regs.B, 0x12);
  EXPECT_EQ(t.cpu.regs.C, 0xD7);
  EXPECT_EQ(t.cpu.regs.SP, kStack);

  auto& r = t.cpu.regs;
  // Eight different values, so that a pair exchanged with the wrong partner shows up. The three
  // exchanges below build on each other's results.
  r.AF = 0x1111;
  r.AF_ = 0x2222;
  r.BC = 0x3333;
  r.BC_ = 0x4444;
  r.DE = 0x5555;
  r.DE_ = 0x6666;
  r.HL = 0x7777;
  r.HL_ = 0x8888;
  t.run(0x4000, {0x08});  // EX AF,AF'
  EXPECT_EQ(r.AF, 0x2222);
  EXPECT_EQ(r.AF_, 0x1111);
  // A_ is the high byte of AF_ and has to follow the exchange of the pair.
  EXPECT_EQ(r.A_, 0x11);
  t.run(0x4000, {0xD9});  // EXX leaves AF alone
  EXPECT_EQ(r.BC, 0x4444);
  EXPECT_EQ(r.BC_, 0x3333);
  EXPECT_EQ(r.DE, 0x6666);
  EXPECT_EQ(r.DE_, 0x5555);
  EXPECT_EQ(r.HL, 0x8888);
  EXPECT_EQ(r.HL_, 0x7777);
  EXPECT_EQ(r.AF, 0x2222);
  t.run(0x4000, {0xEB});  // EX DE,HL
  EXPECT_EQ(r.DE, 0x8888);
  EXPECT_EQ(r.HL, 0x6666);
}

// Port addresses are A * 256 + n, and the cost is in the counter before the port is seen.
TEST(Main, PortAccessUsesAAsTheHighByteAfterTheCost) {
  // IN adds its 11 T-states before the bus is asked: 100 + 11 = 111. The port is 0xFD * 256 + 0xFE
  // = 0xFDFE.
  CoreTestRig t;
  t.cpu.tStateCounter = 100;
  t.bus.portValue = 0x5C;
  t.cpu.regs.A = 0xFD;
  t.run(0x4000, {0xDB, 0xFE});  // IN A,(0xFE)
  ASSERT_EQ(t.bus.portReads.size(), 1u);
  EXPECT_EQ(t.bus.portReads[0].port, 0xFDFE);
  EXPECT_EQ(t.bus.portReads[0].tStates, 111);
  EXPECT_EQ(t.cpu.regs.A, 0x5C);

  // IN has replaced A with the port value, so A is set again; it supplies both the high address
  // byte and the value written.
  t.cpu.regs.A = 0x12;
  t.run(0x4000, {0xD3, 0xFF});  // OUT (0xFF),A
  ASSERT_EQ(t.bus.portWrites.size(), 1u);
  EXPECT_EQ(t.bus.portWrites[0].port, 0x12FF);
  EXPECT_EQ(t.bus.portWrites[0].value, 0x12);
  EXPECT_EQ(t.bus.portWrites[0].tStates, 122);
  EXPECT_EQ(t.cpu.tStateCounter, 122);
}

// The bus still sees 150 + 11 = 161, but after the OUT the counter stands at 0: the 150 from
// before is gone along with the instruction's own 11.
TEST(Main, OutToFEDropsTheInstructionsOwnCost) {
  CoreTestRig t;
  t.cpu.tStateCounter = 150;
  t.cpu.regs.A = 0x00;
  t.run(0x4000, {0xD3, 0xFE, 0x00}, 2);  // OUT (0xFE),A; NOP
  ASSERT_EQ(t.bus.portWrites.size(), 1u);
  EXPECT_EQ(t.bus.portWrites[0].tStates, 161);
  EXPECT_EQ(t.cpu.tStateCounter, 4);  // only the NOP after it
}

TEST(Main, MemoryOperandsBelow2000AreReadButNotWritten) {
  CoreTestRig t;
  t.cpu.regs.HL = 0x0100;
  t.poke(0x0100, {0xFF});
  t.run(0x4000, {0x36, 0x55});  // LD (HL),0x55
  EXPECT_EQ(t.peek(0x0100), 0xFF);
  EXPECT_EQ(t.cpu.regs.PC, 0x4002);

  // With carry clear beforehand, 0xFF + 1 = 0x00 gives Z and H, 0x40 | 0x10 = 0x50. The flags
  // follow the computed result even though it is not stored.
  t.cpu.regs.F = 0x00;
  t.run(0x4000, {0x34});  // INC (HL): flags from 0xFF + 1
  EXPECT_EQ(t.peek(0x0100), 0xFF);
  EXPECT_EQ(t.cpu.regs.F, 0x50);
  // Memory still holds 0xFF, so the result is 0xFE: S (0x80), N (0x02) and bits 5 and 3 copied
  // from the result (0x28) make 0xAA.
  t.run(0x4000, {0x35});  // DEC (HL): flags from 0xFF - 1
  EXPECT_EQ(t.peek(0x0100), 0xFF);
  EXPECT_EQ(t.cpu.regs.F, 0xAA);

  // The same opcodes in writable memory, to show that the address and not the instruction held the
  // writes back.
  t.cpu.regs.HL = 0x4100;
  t.poke(0x4100, {0xFF});
  t.run(0x4000, {0x34});
  EXPECT_EQ(t.peek(0x4100), 0x00);
  t.run(0x4000, {0x36, 0x55});
  EXPECT_EQ(t.peek(0x4100), 0x55);
}

// The register operand fields: each LD r,r' copies exactly the register its bits name.
TEST(Main, LoadRegisterFieldsSelectTheNamedRegisters) {
  // Indexed by the three-bit register field of the opcode. Field 6 means the memory byte at HL and
  // has no register, hence the null entry that the loops below must skip.
  uint8_t Z80Registers::*const regs[8] = {&Z80Registers::B, &Z80Registers::C, &Z80Registers::D,
                                          &Z80Registers::E, &Z80Registers::H, &Z80Registers::L,
                                          nullptr,          &Z80Registers::A};
  for (unsigned dst = 0; dst < 8; ++dst) {
    for (unsigned src = 0; src < 8; ++src) {
      if (dst == 6 && src == 6) continue;  // HALT
      CoreTestRig t;
      auto& r = t.cpu.regs;
      // Each register gets its own value, from 0x41 in B to 0x48 in A, so a copy from the wrong
      // source cannot pass by chance.
      for (unsigned i = 0; i < 8; ++i)
        if (regs[i]) r.*regs[i] = static_cast<uint8_t>(0x41 + i);  // H, L = 0x45, 0x46
      // The byte HL points to, different from all the register values.
      t.poke(0x4546, {0x99});
      // For dst 2 and src 7 this is 0x40 | 0x10 | 0x07 = 0x57, LD D,A.
      t.run(0x4000, {static_cast<uint8_t>(0x40 | dst << 3 | src)});
      const uint8_t value = src == 6 ? 0x99 : static_cast<uint8_t>(0x41 + src);
      // With H or L as the source the stored byte is half of the address itself: LD (HL),H writes
      // 0x45 to 0x4546.
      if (dst == 6) {
        EXPECT_EQ(t.peek(0x4546), value) << dst << "," << src;
      } else {
        EXPECT_EQ(r.*regs[dst], value) << dst << "," << src;
      }
      // The other registers must keep their starting values.
      for (unsigned i = 0; i < 8; ++i) {
        if (regs[i] && i != dst) {
          EXPECT_EQ(r.*regs[i], 0x41 + i) << dst << "," << src;
        }
      }
      EXPECT_EQ(t.cpu.tStateCounter, dst == 6 || src == 6 ? 7 : 4);
    }
  }
}

// EI goes first so that DI has two set flip-flops to clear. Both change within the instruction
// itself, with no delay after EI.
TEST(Main, DiAndEiSetBothFlipFlopsAtOnce) {
  CoreTestRig t;
  t.run(0x4000, {0xFB});
  EXPECT_EQ(t.cpu.regs.IFF1, 1);
  EXPECT_EQ(t.cpu.regs.IFF2, 1);
  t.run(0x4000, {0xF3});
  EXPECT_EQ(t.cpu.regs.IFF1, 0);
  EXPECT_EQ(t.cpu.regs.IFF2, 0);
}

}  // namespace
}  // namespace zx81
