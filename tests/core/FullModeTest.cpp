// The full processor mode on the ZX81 configuration, from hand-made states: each group of
// what the NMOS Z80 does beyond the strict set, and the ZX81 rules (write protection,
// traps) kept in this mode.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CoreTestBus.h"

namespace zx81 {
namespace {

// Runs short machine-code programs through runInstruction<FullZ80>() and compares registers,
// memory, flags, MEMPTR and T-states with worked-out values. A case is data: the test body puts
// its bytes at 0x4000, points PC there, lets setup change the state, runs the given number of
// steps and then calls check. The same table supplies the number of parameterized tests and their
// names, so a new row becomes a test without further code. The separate tests at the end cover
// what a table row cannot express: interrupts accepted between instructions, and the same bytes
// run in the strict mode.
struct FullCase {
  const char* name;
  std::vector<uint8_t> code;  // placed at 0x4000, PC starts there
  std::function<void(CoreTestRig&)> setup;
  int steps;
  std::function<void(CoreTestRig&)> check;
};

// Setup for the cases that need nothing beyond the code bytes and PC; the registers keep the
// values a new rig gives them.
void none(CoreTestRig&) {}

// The table is a function-local static, built on the first call and then shared, so the index
// range, the test names and the test bodies all refer to the same rows.
const std::vector<FullCase>& cases() {
  static const std::vector<FullCase> table = {
      // ---- DD and FD
      {"DD before NOP costs 4 and counts in R", {0xDD, 0x00}, none, 1,
       [](CoreTestRig& t) {
         // 4 for the prefix plus 4 for the NOP; both bytes are opcode fetches, hence R = 2.
         EXPECT_EQ(t.cpu.tStateCounter, 8);
         EXPECT_EQ(t.cpu.regs.PC, 0x4002);
         EXPECT_EQ(t.cpu.regs.refreshCounter, 2);
       }},
      {"a redundant DD costs 4", {0xDD, 0xDD, 0x21, 0x34, 0x12}, none, 1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.cpu.regs.IX, 0x1234);
         // 4 for the first DD plus the usual 14 of LD IX,nn. R counts the two prefixes and 0x21,
         // but not the two operand bytes.
         EXPECT_EQ(t.cpu.tStateCounter, 18);
         EXPECT_EQ(t.cpu.regs.refreshCounter, 3);
       }},
      {"the last prefix decides: FD DD loads IX", {0xFD, 0xDD, 0x21, 0x34, 0x12}, none, 1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.cpu.regs.IX, 0x1234);
         // IY keeps its initial 0, which shows that the FD was dropped and did not load both
         // registers.
         EXPECT_EQ(t.cpu.regs.IY, 0);
       }},
      {"DD CALL costs 21 and pushes the address after nn", {0xDD, 0xCD, 0x00, 0x50},
       [](CoreTestRig& t) { t.cpu.regs.SP = 0x8000; }, 1,
       [](CoreTestRig& t) {
         // 4 for the prefix on top of the 17 of a plain CALL.
         EXPECT_EQ(t.cpu.tStateCounter, 21);
         EXPECT_EQ(t.cpu.regs.PC, 0x5000);
         // The instruction is four bytes long with its prefix, so the return address is 0x4004,
         // stored low byte first below the old SP of 0x8000.
         EXPECT_EQ(t.peek(0x7FFE), 0x04);
         EXPECT_EQ(t.peek(0x7FFF), 0x40);
       }},
      {"DD before HALT: 8 T-states, PC on the HALT", {0xDD, 0x76}, none, 1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.cpu.tStateCounter, 8);
         // 0x4001 is the HALT byte itself, one past the prefix, so PC has not moved beyond the
         // HALT.
         EXPECT_EQ(t.cpu.regs.PC, 0x4001);
       }},
      {"DD before EX DE,HL exchanges HL, not IX", {0xDD, 0xEB},
       [](CoreTestRig& t) {
         // Three different values, so a swap with IX instead of HL would show up in two registers.
         t.cpu.regs.DE = 0x1111;
         t.cpu.regs.HL = 0x2222;
         t.cpu.regs.IX = 0x3333;
       },
       1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.cpu.regs.DE, 0x2222);
         EXPECT_EQ(t.cpu.regs.HL, 0x1111);
         EXPECT_EQ(t.cpu.regs.IX, 0x3333);
       }},
      // ---- DD CB / FD CB with a register field
      {"DD CB d 00: RLC (IX+d) also loads B", {0xDD, 0xCB, 0x05, 0x00},
       [](CoreTestRig& t) {
         t.cpu.regs.IX = 0x5000;
         t.poke(0x5005, {0x81});
       },
       1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.peek(0x5005), 0x03);
         EXPECT_EQ(t.cpu.regs.B, 0x03);
         // 0x81 rotated left is 0x03 with bit 7 going to C; 0x03 has two bits set, so the parity
         // is even and P/V is 1.
         EXPECT_EQ(t.cpu.regs.F, FlagPV | FlagC);
         EXPECT_EQ(t.cpu.tStateCounter, 23);
         // DD and CB count as opcode fetches; the displacement and the final operation byte do
         // not.
         EXPECT_EQ(t.cpu.regs.refreshCounter, 2);
       }},
      {"below 0x2000 the write is skipped and B still loaded", {0xDD, 0xCB, 0x05, 0x00},
       [](CoreTestRig& t) {
         t.cpu.regs.IX = 0x1000;
         t.poke(0x1005, {0x81});
       },
       1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.peek(0x1005), 0x81);
         // B takes the computed result, not the byte memory still holds: 0x81 stays at 0x1005
         // while B becomes 0x03.
         EXPECT_EQ(t.cpu.regs.B, 0x03);
       }},
      {"FD CB d 87: RES 0,(IY+d) also loads A", {0xFD, 0xCB, 0xFF, 0x87},
       [](CoreTestRig& t) {
         // The displacement 0xFF is -1, so the operand is at 0x5000. The low three bits of 0x87
         // are 7, which selects A for the copy.
         t.cpu.regs.IY = 0x5001;
         t.poke(0x5000, {0xFF});
       },
       1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.peek(0x5000), 0xFE);
         EXPECT_EQ(t.cpu.regs.A, 0xFE);
       }},
      {"DD CB d 41 is BIT 0,(IX+d): bits 5 and 3 from (IX+d)'s high byte",
       {0xDD, 0xCB, 0x00, 0x41},
       [](CoreTestRig& t) {
         // The high byte 0x28 has bits 5 and 3 set while the operand 0x01 has neither, so these
         // flags can only come from the address.
         t.cpu.regs.IX = 0x2800;
         t.poke(0x2800, {0x01});
       },
       1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.cpu.regs.F, FlagH | Flag5 | Flag3);
         // BIT writes nothing back, so it costs 20 instead of the 23 of the rotates, RES and SET.
         EXPECT_EQ(t.cpu.tStateCounter, 20);
       }},
      // ---- ED
      {"ED 00 is an 8 T-state no-operation", {0xED, 0x00}, none, 1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.cpu.tStateCounter, 8);
         EXPECT_EQ(t.cpu.regs.PC, 0x4002);
         EXPECT_EQ(t.cpu.regs.refreshCounter, 2);
         EXPECT_EQ(t.bus.illegalInstructions, 0u);
       }},
      {"ED FE is a no-operation, not the NMI entry", {0xED, 0xFE},
       [](CoreTestRig& t) { t.cpu.regs.SP = 0x8000; }, 1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.cpu.regs.PC, 0x4002);
         // An unchanged SP shows that no return address was pushed.
         EXPECT_EQ(t.cpu.regs.SP, 0x8000);
       }},
      {"ED FA is still the ZX81's SAVE-name trap", {0xED, 0xFA}, none, 1,
       [](CoreTestRig& t) { EXPECT_EQ(t.bus.saveNameTraps, 1u); }},
      {"ED 4C is NEG", {0xED, 0x4C}, [](CoreTestRig& t) { t.cpu.regs.A = 0x01; }, 1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.cpu.regs.A, 0xFF);
         // 0x00 - 0x01 = 0xFF borrows from both digits, giving H and C. P/V stays 0, since NEG
         // overflows only for A = 0x80.
         EXPECT_EQ(t.cpu.regs.F, FlagS | Flag5 | FlagH | Flag3 | FlagN | FlagC);
       }},
      {"ED 70 is IN F,(C): flags of the byte read, no register loaded", {0xED, 0x70},
       [](CoreTestRig& t) {
         t.bus.portValue = 0x28;
         t.cpu.regs.BC = 0x12FE;
         // C is set beforehand because the input must preserve it.
         t.cpu.regs.F = FlagC;
       },
       1,
       [](CoreTestRig& t) {
         // 0x28 has two bits set, so the parity is even; its bits 5 and 3 are copied as well.
         EXPECT_EQ(t.cpu.regs.F, Flag5 | Flag3 | FlagPV | FlagC);
         EXPECT_EQ(t.cpu.regs.BC, 0x12FE);
         EXPECT_EQ(t.cpu.regs.A, 0);
       }},
      {"ED 71 is OUT (C),0", {0xED, 0x71}, [](CoreTestRig& t) { t.cpu.regs.BC = 0x1234; }, 1,
       [](CoreTestRig& t) {
         ASSERT_EQ(t.bus.portWrites.size(), 1u);
         // All of BC goes out as the port address, not just C.
         EXPECT_EQ(t.bus.portWrites[0].port, 0x1234);
         EXPECT_EQ(t.bus.portWrites[0].value, 0);
       }},
      {"RETI copies IFF2 to IFF1", {0xED, 0x4D},
       [](CoreTestRig& t) {
         t.cpu.regs.SP = 0x8000;
         t.poke(0x8000, {0x00, 0x50});
         // The two flip-flops start out different, so the copy is visible in IFF1.
         t.cpu.regs.IFF1 = 0;
         t.cpu.regs.IFF2 = 1;
       },
       1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.cpu.regs.PC, 0x5000);
         EXPECT_EQ(t.cpu.regs.IFF1, 1);
       }},
      {"ED 5D is RETN", {0xED, 0x5D},
       [](CoreTestRig& t) {
         t.cpu.regs.SP = 0x8000;
         t.poke(0x8000, {0x00, 0x50});
         t.cpu.regs.IFF2 = 1;
       },
       1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.cpu.regs.PC, 0x5000);
         EXPECT_EQ(t.cpu.regs.IFF1, 1);
         EXPECT_EQ(t.cpu.tStateCounter, 14);
       }},
      {"ED 76 is IM 1", {0xED, 0x76}, none, 1,
       [](CoreTestRig& t) { EXPECT_EQ(t.cpu.regs.interruptMode, 1); }},
      {"ED 4E is IM 0", {0xED, 0x4E}, [](CoreTestRig& t) { t.cpu.regs.interruptMode = 2; }, 1,
       [](CoreTestRig& t) { EXPECT_EQ(t.cpu.regs.interruptMode, 0); }},
      {"ED 7E is IM 2", {0xED, 0x7E}, none, 1,
       [](CoreTestRig& t) { EXPECT_EQ(t.cpu.regs.interruptMode, 2); }},
      // ---- bits 5 and 3, MEMPTR
      {"SCF takes bits 5 and 3 from A", {0x37}, [](CoreTestRig& t) { t.cpu.regs.A = 0x28; }, 1,
       [](CoreTestRig& t) { EXPECT_EQ(t.cpu.regs.F, Flag5 | Flag3 | FlagC); }},
      {"SCF after LD B,C, which computes no flags: bits 5 and 3 from A OR F", {0x41, 0x37},
       [](CoreTestRig& t) {
         // A supplies bit 3 and F supplies bit 5, so only the OR of the two gives both flags; A
         // alone would lose bit 5.
         t.cpu.regs.A = 0x08;
         t.cpu.regs.F = Flag5;
       },
       2, [](CoreTestRig& t) { EXPECT_EQ(t.cpu.regs.F, Flag5 | Flag3 | FlagC); }},
      {"SCF after OR A, which computes flags: bits 5 and 3 from A alone", {0xB7, 0x37},
       [](CoreTestRig& t) {
         // The same start as the case before, but OR A rewrites F from 0x08 and so drops the old
         // bit 5. SCF then takes bit 3 from A.
         t.cpu.regs.A = 0x08;
         t.cpu.regs.F = Flag5;
       },
       2, [](CoreTestRig& t) { EXPECT_EQ(t.cpu.regs.F, Flag3 | FlagC); }},
      {"SCF after POP AF, which loads F without computing it: A OR F", {0xF1, 0x37},
       [](CoreTestRig& t) {
         t.cpu.regs.SP = 0x8000;
         // POP takes the low byte into F, so again bit 5 comes from F and bit 3 from A.
         t.poke(0x8000, {Flag5, 0x08});  // F, A
       },
       2, [](CoreTestRig& t) { EXPECT_EQ(t.cpu.regs.F, Flag5 | Flag3 | FlagC); }},
      {"CCF after RES 0,B, which computes no flags: A OR F", {0xCB, 0x80, 0x3F},
       [](CoreTestRig& t) {
         t.cpu.regs.A = 0x00;
         // With A zero, both bits can only come from F. C starts at 0, so CCF turns it into 1 and
         // leaves H at 0.
         t.cpu.regs.F = Flag5 | Flag3;
       },
       2, [](CoreTestRig& t) { EXPECT_EQ(t.cpu.regs.F, Flag5 | Flag3 | FlagC); }},
      {"CCF after BIT 0,B, which computes flags: A alone", {0xCB, 0x40, 0x3F},
       [](CoreTestRig& t) {
         t.cpu.regs.A = 0x00;
         // BIT copies bits 5 and 3 of B into F, and CCF must then replace them with the zeros of
         // A.
         t.cpu.regs.B = 0x28;
       },
       2, [](CoreTestRig& t) { EXPECT_EQ(t.cpu.regs.F & (Flag5 | Flag3), 0); }},
      {"ADD HL,BC: bits 5 and 3 from the result's high byte", {0x09},
       [](CoreTestRig& t) {
         // 0x2700 + 0x0100 = 0x2800, whose high byte has bits 5 and 3 set. Nothing carries out of
         // bit 11 or bit 15, so H and C stay 0.
         t.cpu.regs.HL = 0x2700;
         t.cpu.regs.BC = 0x0100;
       },
       1, [](CoreTestRig& t) { EXPECT_EQ(t.cpu.regs.F, Flag5 | Flag3); }},
      {"BIT 7,A with bit 7 set: S = 1, P/V = 0", {0xCB, 0x7F},
       [](CoreTestRig& t) { t.cpu.regs.A = 0x80; }, 1,
       [](CoreTestRig& t) { EXPECT_EQ(t.cpu.regs.F, FlagS | FlagH); }},
      {"BIT 0,A with bit 0 clear: Z = P/V = 1, S = 0", {0xCB, 0x47},
       [](CoreTestRig& t) { t.cpu.regs.A = 0x80; }, 1,
       [](CoreTestRig& t) { EXPECT_EQ(t.cpu.regs.F, FlagZ | FlagH | FlagPV); }},
      {"BIT 0,(HL) after LD A,(2800H) shows MEMPTR 2801H in bits 5 and 3",
       {0x3A, 0x00, 0x28, 0xCB, 0x46}, [](CoreTestRig& t) { t.cpu.regs.HL = 0x5000; }, 2,
       [](CoreTestRig& t) {
         // The load leaves its address plus one. The high byte of HL, 0x50, has bits 5 and 3
         // clear, so the flags checked below cannot come from HL.
         EXPECT_EQ(t.cpu.memptr, 0x2801);
         EXPECT_EQ(t.cpu.regs.F & (Flag5 | Flag3), Flag5 | Flag3);
       }},
      {"LD (BC),A leaves MEMPTR = A : (C + 1)", {0x02},
       [](CoreTestRig& t) {
         t.cpu.regs.A = 0x9A;
         // C + 1 wraps from 0xFF to 0x00 without a carry into the high byte, which is A: 0x9A00,
         // not 0x9B00.
         t.cpu.regs.BC = 0x50FF;
       },
       1, [](CoreTestRig& t) { EXPECT_EQ(t.cpu.memptr, 0x9A00); }},
      {"LDI: bit 3 from A + the byte, bit 5 from its bit 1", {0xED, 0xA0},
       [](CoreTestRig& t) {
         t.cpu.regs.HL = 0x5000;
         t.cpu.regs.DE = 0x6000;
         t.cpu.regs.BC = 0x0002;
         // A is 0, so the sum is 0x0A, binary 00001010: bit 3 gives flag 3 and bit 1 gives flag 5.
         // BC drops to 1, so P/V is set.
         t.poke(0x5000, {0x0A});
       },
       1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.peek(0x6000), 0x0A);
         EXPECT_EQ(t.cpu.regs.F, Flag5 | Flag3 | FlagPV);
       }},
      {"CPI: bits 5 and 3 from A - byte - H", {0xED, 0xA1},
       [](CoreTestRig& t) {
         t.cpu.regs.A = 0x10;
         t.cpu.regs.HL = 0x5000;
         t.cpu.regs.BC = 0x0001;
         // 0x10 - 0x01 = 0x0F with a half borrow, and 0x0F - 1 = 0x0E. Its bit 3 gives flag 3 and
         // its bit 1 gives flag 5. BC reaches 0, so P/V is clear.
         t.poke(0x5000, {0x01});
       },
       1,
       [](CoreTestRig& t) { EXPECT_EQ(t.cpu.regs.F, Flag5 | FlagH | Flag3 | FlagN); }},
      {"LDIR going round again leaves MEMPTR one past the ED", {0xED, 0xB0},
       [](CoreTestRig& t) {
         t.cpu.regs.HL = 0x5000;
         t.cpu.regs.DE = 0x6000;
         t.cpu.regs.BC = 0x0002;
       },
       1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.cpu.regs.PC, 0x4000);
         EXPECT_EQ(t.cpu.memptr, 0x4001);
         // 21 for a pass that repeats; the last pass of an LDIR costs 16.
         EXPECT_EQ(t.cpu.tStateCounter, 21);
       }},
      {"LDIR going round again at 2800H: bits 5 and 3 from PC's bits 13 and 11",
       {0xC3, 0x00, 0x28},
       [](CoreTestRig& t) {
         // The code at 0x4000 is a JP to here, so the first step gets PC to 0x2800 and the second
         // is one pass of the LDIR.
         t.poke(0x2800, {0xED, 0xB0});
         t.cpu.regs.HL = 0x5000;
         t.cpu.regs.DE = 0x6000;
         t.cpu.regs.BC = 0x0002;
         // A and the copied byte are both 0, so the LDI rule would leave bits 5 and 3 clear. They
         // can only come from the address.
         t.cpu.regs.A = 0x00;
         t.poke(0x5000, {0x00});
       },
       2,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.cpu.regs.PC, 0x2800);
         EXPECT_EQ(t.cpu.regs.F, Flag5 | Flag3 | FlagPV);
       }},
      {"OTIR going round again after a carry: H from B's low digit, P/V from B - 1",
       {0xED, 0xB3},
       [](CoreTestRig& t) {
         t.cpu.regs.BC = 0x11FE;  // B becomes 0x10, low digit 0
         t.cpu.regs.HL = 0x507F;  // L becomes 0x80: 0x80 + 0x80 carries
         t.poke(0x507F, {0x80});  // bit 7 set: N, and the decrementing correction
       },
       1,
       [](CoreTestRig& t) {
         // The pass: H = C = 1, N = 1, P/V = parity(0 ^ 0x10) = 0. Going round: bits 5, 3
         // from PC 0x4000 (none), H = 1 (low digit 0), P/V ^= NOT parity(0x0F & 7) = 1.
         EXPECT_EQ(t.cpu.regs.PC, 0x4000);
         // S and Z are clear because B is 0x10 after the decrement.
         EXPECT_EQ(t.cpu.regs.F, FlagH | FlagPV | FlagN | FlagC);
       }},
      {"DAA after a subtraction: H only when the low digit borrows", {0x27},
       [](CoreTestRig& t) {
         // The correction takes 6 off: 0x06 - 0x06 = 0x00. The low digit is not below 6, so it
         // does not borrow and the incoming H is cleared.
         t.cpu.regs.A = 0x06;
         t.cpu.regs.F = FlagN | FlagH;
       },
       1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.cpu.regs.A, 0x00);
         EXPECT_EQ(t.cpu.regs.F, FlagZ | FlagPV | FlagN);
       }},
      {"DAA after an addition: H from the low digit's carry", {0x27},
       [](CoreTestRig& t) { t.cpu.regs.A = 0x0A; }, 1,
       [](CoreTestRig& t) {
         // The low digit 0x0A is above 9, so 6 is added and carries into the high digit.
         EXPECT_EQ(t.cpu.regs.A, 0x10);
         EXPECT_EQ(t.cpu.regs.F, FlagH);
       }},
      {"INI: H and C from byte + C + 1, P/V from its low bits and B, N from bit 7",
       {0xED, 0xA2},
       [](CoreTestRig& t) {
         t.bus.portValue = 0xFF;
         t.cpu.regs.BC = 0x01FE;
         t.cpu.regs.HL = 0x5000;
       },
       1,
       [](CoreTestRig& t) {
         EXPECT_EQ(t.peek(0x5000), 0xFF);
         // 0xFF + 0xFF = 0x1FE carries, giving H and C. Its low three bits, 6, XOR the decremented
         // B of 0 have even parity, so P/V is set. Z follows B.
         EXPECT_EQ(t.cpu.regs.F, FlagZ | FlagH | FlagPV | FlagN | FlagC);
         // BC as it was before B was decremented, plus one.
         EXPECT_EQ(t.cpu.memptr, 0x01FF);
       }},
      {"OUTI: the port address carries B after its decrement", {0xED, 0xA3},
       [](CoreTestRig& t) {
         t.cpu.regs.BC = 0x12FE;
         t.cpu.regs.HL = 0x5000;
         t.poke(0x5000, {0x42});
       },
       1,
       [](CoreTestRig& t) {
         ASSERT_EQ(t.bus.portWrites.size(), 1u);
         // B goes from 0x12 to 0x11 before the write, so the high half of the port address is
         // already the new value.
         EXPECT_EQ(t.bus.portWrites[0].port, 0x11FE);
         EXPECT_EQ(t.bus.portWrites[0].value, 0x42);
       }},
  };
  return table;
}

// The parameter is a position in cases(), not the case itself.
class FullModeTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FullModeTest, BehavesAsTheNmosZ80) {
  const FullCase& c = cases()[GetParam()];
  SCOPED_TRACE(c.name);
  auto rig = std::make_unique<CoreTestRig>();
  rig->poke(0x4000, c.code);
  rig->cpu.regs.PC = 0x4000;
  // Setup runs after the code and PC are in place, so a case can change either one or add bytes
  // elsewhere in memory.
  c.setup(*rig);
  for (int i = 0; i < c.steps; ++i) rig->cpu.runInstruction<FullZ80>();
  c.check(*rig);
}

// The range excludes its end, so the last index is size() - 1.
INSTANTIATE_TEST_SUITE_P(Table, FullModeTest, ::testing::Range<std::size_t>(0, cases().size()),
                         [](const auto& info) {
                           // googletest accepts only letters, digits and underscores in a test
                           // name, and names within a suite must differ. Two case names that
                           // differ in punctuation alone would therefore collide.
                           std::string name;
                           for (const char* p = cases()[info.param].name; *p; ++p) {
                             // The cast is needed because isalnum is undefined for negative
                             // values, which a plain char may hold.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// The interrupt entries leave MEMPTR at the address they continue at, in both modes.
TEST(FullModeInterrupts, EntriesLeaveMemptrAtTheirTarget) {
  auto rig = std::make_unique<CoreTestRig>();
  rig->cpu.regs.SP = 0x8000;
  // A maskable interrupt needs IFF1 set; the NMI accepted further down does not depend on it.
  rig->cpu.regs.IFF1 = 1;
  rig->cpu.regs.interruptMode = 1;
  rig->cpu.acceptInterrupt();
  EXPECT_EQ(rig->cpu.memptr, 0x0038);
  rig->cpu.acceptNmi();
  EXPECT_EQ(rig->cpu.memptr, 0x0066);
}

// LD A,I and LD A,R with an interrupt accepted right after them: the NMOS Z80 reads IFF2
// for P/V only once the acceptance has cleared it. The strict mode's P/V stays IFF2.
TEST(FullModeInterrupts, AnInterruptRightAfterLdAIResetsPv) {
  for (const uint8_t op : {0x57, 0x5F}) {
    auto full = std::make_unique<CoreTestRig>();
    auto strict = std::make_unique<CoreTestRig>();
    // Both rigs get identical bytes and registers, so any difference in F comes from the mode the
    // instruction ran in.
    for (CoreTestRig* t : {full.get(), strict.get()}) {
      t->poke(0x4000, {0xED, op, 0xED, op});
      t->cpu.regs.PC = 0x4000;
      t->cpu.regs.SP = 0x8000;
      t->cpu.regs.IFF1 = 1;
      // IFF2 is what the instruction copies to P/V, so P/V starts out as 1 in both rigs.
      t->cpu.regs.IFF2 = 1;
      t->cpu.regs.interruptMode = 1;
    }
    full->cpu.runInstruction<FullZ80>();
    strict->cpu.runInstruction();
    EXPECT_TRUE(full->cpu.regs.F & FlagPV) << "P/V is IFF2 without an interrupt";
    full->cpu.acceptInterrupt();
    strict->cpu.acceptInterrupt();
    // F changes after its instruction has finished, so the acceptance has to know that the last
    // instruction was one of these two.
    EXPECT_FALSE(full->cpu.regs.F & FlagPV);
    EXPECT_TRUE(strict->cpu.regs.F & FlagPV);
    // Once another instruction has run, an interrupt leaves P/V alone.
    auto later = std::make_unique<CoreTestRig>();
    later->poke(0x4000, {0xED, op, 0x00});
    later->cpu.regs.PC = 0x4000;
    later->cpu.regs.SP = 0x8000;
    later->cpu.regs.IFF1 = 1;
    later->cpu.regs.IFF2 = 1;
    later->cpu.runInstruction<FullZ80>();
    // The NOP leaves F as it is but ends the period in which an acceptance may clear P/V.
    later->cpu.runInstruction<FullZ80>();
    later->cpu.acceptInterrupt();
    EXPECT_TRUE(later->cpu.regs.F & FlagPV);
  }
}

// The same bytes in the strict mode still take the illegal-instruction path.
TEST(FullModeInterrupts, StrictModeKeepsTheUndocumentedOpcodesIllegal) {
  // These four byte sequences also appear in the table above, where the full mode executes them.
  for (const std::vector<uint8_t>& code :
       {std::vector<uint8_t>{0xDD, 0x00}, {0xED, 0x71}, {0xDD, 0xCB, 0x05, 0x00}, {0xED, 0x4C}}) {
    auto rig = std::make_unique<CoreTestRig>();
    rig->run(0x4000, code);
    EXPECT_EQ(rig->bus.illegalInstructions, 1u);
  }
}

}  // namespace
}  // namespace zx81
