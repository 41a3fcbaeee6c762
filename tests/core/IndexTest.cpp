// DD/FD and DD CB / FD CB instructions: which bytes exist, prefix runs and their refresh
// counts, displacement arithmetic, the real H and L in the (IX+d) loads, the indexed bit
// operations, and writes into the protected range.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/core/CoreTestBus.h"

namespace zx81 {
namespace {

// Checks the DD and FD instructions of the strict mode by running small programs on a new
// CoreTestRig and comparing registers, memory, T-states, refresh counts and the bus's count of
// illegal instructions. Two sweeps go through the opcode bytes to fix which ones exist; tables of
// cases then cover prefix runs, displacements, register halves and bit operations, and single
// tests take the protected range, the stack forms and CALL. Code normally sits at this address,
// away from the operands. Where registers need starting values, they must be set before the
// instruction runs, and the table tests do this through place(), PC and runInstruction().
constexpr uint16_t kCode = 0x6000;

// Each caller owns a new rig, so no memory, register or counter carries over from one case to the
// next.
std::unique_ptr<CoreTestRig> makeRig() { return std::make_unique<CoreTestRig>(); }

// Pokes a byte at a time, since the code arrives as a vector from a table. The cast keeps the
// address within 16 bits, so code running past 0xFFFF would continue at 0x0000.
void place(CoreTestRig& rig, uint16_t address, const std::vector<uint8_t>& code) {
  for (size_t i = 0; i < code.size(); ++i) rig.poke(static_cast<uint16_t>(address + i), {code[i]});
}

// The second bytes with an instruction of their own (prefix entries DD, FD, CB and the
// CALL entry are tested separately).
std::set<int> implementedIndexBytes() {
  // One set serves both prefixes. The loads of a half to itself, 0x64 and 0x6D, are left out on
  // purpose, as is 0x76, so the sweep expects these to be illegal.
  return {0x09, 0x19, 0x29, 0x39, 0x21, 0x22, 0x2A, 0x23, 0x2B, 0x24, 0x2C, 0x25, 0x2D,
          0x26, 0x2E, 0x34, 0x35, 0x36, 0x44, 0x4C, 0x54, 0x5C, 0x7C, 0x45, 0x4D, 0x55,
          0x5D, 0x7D, 0x60, 0x61, 0x62, 0x63, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6F, 0x65,
          0x6C, 0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E, 0x70, 0x71, 0x72, 0x73, 0x74,
          0x75, 0x77, 0x84, 0x85, 0x86, 0x8C, 0x8D, 0x8E, 0x94, 0x95, 0x96, 0x9C, 0x9D,
          0x9E, 0xA4, 0xA5, 0xA6, 0xAC, 0xAD, 0xAE, 0xB4, 0xB5, 0xB6, 0xBC, 0xBD, 0xBE,
          0xE1, 0xE3, 0xE5, 0xE9, 0xF9};
}

TEST(IndexTable, EveryUnlistedSecondByteIsIllegalWithPcPastIt) {
  const auto implemented = implementedIndexBytes();
  for (uint8_t prefix : {0xDD, 0xFD}) {
    for (int op = 0; op < 256; ++op) {
      // DD and FD would extend the prefix run, CB would take two more bytes, and CD runs as a
      // plain CALL, so none of them fits the two outcomes below.
      if (op == 0xDD || op == 0xFD || op == 0xCB || op == 0xCD) continue;
      auto rig = makeRig();
      // The stack forms among the 256 bytes need a stack in writable memory, clear of the code.
      rig->cpu.regs.SP = 0x7000;
      // The two trailing bytes serve as whatever operands the instruction takes: the word 0x4000,
      // or d = 0x00 followed by n = 0x40.
      rig->run(kCode, {prefix, static_cast<uint8_t>(op), 0x00, 0x40});
      SCOPED_TRACE(std::to_string(prefix) + " " + std::to_string(op));
      if (implemented.count(op)) {
        EXPECT_EQ(rig->bus.illegalInstructions, 0u);
        // Only a nonzero cost is asked for here; the exact costs are checked by the tables further
        // down.
        EXPECT_GT(rig->cpu.tStateCounter, 0);
      } else {
        EXPECT_EQ(rig->bus.illegalInstructions, 1u);
        // An illegal instruction still consumes the prefix and the second byte and counts both in
        // R, but adds no T-states.
        EXPECT_EQ(rig->cpu.regs.PC, kCode + 2);
        EXPECT_EQ(rig->cpu.tStateCounter, 0);
        EXPECT_EQ(rig->cpu.regs.refreshCounter, 2);
      }
    }
  }
}

TEST(IndexTable, IndexBitTableHasOnlyTheLow110Entries) {
  for (uint8_t prefix : {0xDD, 0xFD}) {
    for (int op = 0; op < 256; ++op) {
      auto rig = makeRig();
      rig->cpu.regs.IX = rig->cpu.regs.IY = 0x4000;
      rig->run(kCode, {prefix, 0xCB, 0x05, static_cast<uint8_t>(op)});
      SCOPED_TRACE(std::to_string(prefix) + " CB 05 " + std::to_string(op));
      // All four bytes are consumed whether the operation is legal or not.
      EXPECT_EQ(rig->cpu.regs.PC, kCode + 4);
      EXPECT_EQ(rig->cpu.regs.refreshCounter, 2);  // d and op are not opcode fetches
      // The low three bits are the register field, and 6 stands for the memory operand alone,
      // without a register copy.
      if ((op & 7) == 6) {
        EXPECT_EQ(rig->bus.illegalInstructions, 0u);
        // 0x40 to 0x7F are the BIT operations, which read without writing back: 0x46 costs 20,
        // while 0x06 and 0x86 cost 23.
        EXPECT_EQ(rig->cpu.tStateCounter, (op & 0xC0) == 0x40 ? 20 : 23);
      } else {
        EXPECT_EQ(rig->bus.illegalInstructions, 1u);
        EXPECT_EQ(rig->cpu.tStateCounter, 0);
        EXPECT_EQ(rig->cpu.regs.B, 0);  // no copy of a result into a register
      }
    }
  }
}

// One prefix run and the state expected after a single step. The test starts IX at 0x5555 and IY
// at 0xAAAA, so those values in ix or iy mean the register must be untouched. Rows marked illegal
// expect a cost of 0, and pcAdvance is counted from the first prefix.
struct PrefixCase {
  const char* name;
  std::vector<uint8_t> code;
  bool illegal;
  uint16_t ix, iy;
  uint8_t refresh;
  int32_t cost;
  uint16_t pcAdvance;
};

// In this mode a redundant prefix adds to R and PC but not to the cost. DD FD DD FD 21 34 12 has
// five opcode fetches and seven bytes, yet costs the 14 of a single LD IY,nn. The rows with ED
// stop after the ED, leaving 0x45 unread.
const PrefixCase kPrefixCases[] = {
    {"DD 21 loads IX", {0xDD, 0x21, 0x34, 0x12}, false, 0x1234, 0xAAAA, 2, 14, 4},
    {"FD 21 loads IY", {0xFD, 0x21, 0x34, 0x12}, false, 0x5555, 0x1234, 2, 14, 4},
    {"DD DD 21", {0xDD, 0xDD, 0x21, 0x34, 0x12}, false, 0x1234, 0xAAAA, 3, 14, 5},
    {"FD DD 21 last prefix wins", {0xFD, 0xDD, 0x21, 0x34, 0x12}, false, 0x1234, 0xAAAA, 3,
     14, 5},
    {"DD FD 21 last prefix wins", {0xDD, 0xFD, 0x21, 0x34, 0x12}, false, 0x5555, 0x1234, 3,
     14, 5},
    {"DD FD DD FD 21", {0xDD, 0xFD, 0xDD, 0xFD, 0x21, 0x34, 0x12}, false, 0x5555, 0x1234, 5,
     14, 7},
    {"DD CB d op counts two", {0xDD, 0xCB, 0x05, 0x46}, false, 0x5555, 0xAAAA, 2, 20, 4},
    {"FD DD CB d op", {0xFD, 0xDD, 0xCB, 0x05, 0x46}, false, 0x5555, 0xAAAA, 3, 20, 5},
    {"DD 00 is illegal", {0xDD, 0x00}, true, 0x5555, 0xAAAA, 2, 0, 2},
    {"FD 76 is illegal", {0xFD, 0x76}, true, 0x5555, 0xAAAA, 2, 0, 2},
    {"DD ED stops at the byte after ED", {0xDD, 0xED, 0x45}, true, 0x5555, 0xAAAA, 2, 0, 2},
    {"DD DD ED", {0xDD, 0xDD, 0xED, 0x45}, true, 0x5555, 0xAAAA, 3, 0, 3},
    {"DD CB d 07 is illegal past its last byte", {0xDD, 0xCB, 0x05, 0x07}, true, 0x5555,
     0xAAAA, 2, 0, 4},
    {"FD CB d 00 is illegal", {0xFD, 0xCB, 0x05, 0x00}, true, 0x5555, 0xAAAA, 2, 0, 4},
    {"DD 64 (IXH to itself) is illegal", {0xDD, 0x64}, true, 0x5555, 0xAAAA, 2, 0, 2},
    {"FD 6D (IYL to itself) is illegal", {0xFD, 0x6D}, true, 0x5555, 0xAAAA, 2, 0, 2},
    {"DD EB is illegal", {0xDD, 0xEB}, true, 0x5555, 0xAAAA, 2, 0, 2},
};

TEST(IndexTable, PrefixRunsAreOneStep) {
  for (const PrefixCase& k : kPrefixCases) {
    SCOPED_TRACE(k.name);
    auto rig = makeRig();
    auto& r = rig->cpu.regs;
    r.IX = 0x5555;
    r.IY = 0xAAAA;
    place(*rig, kCode, k.code);
    r.PC = kCode;
    // One call must consume the whole run, however many prefixes it has; stopping after the first
    // one would give a smaller refresh count and PC.
    rig->cpu.runInstruction();
    EXPECT_EQ(rig->bus.illegalInstructions, k.illegal ? 1u : 0u);
    EXPECT_EQ(r.IX, k.ix);
    EXPECT_EQ(r.IY, k.iy);
    EXPECT_EQ(r.refreshCounter, k.refresh);
    EXPECT_EQ(rig->cpu.tStateCounter, k.cost);
    EXPECT_EQ(r.PC, kCode + k.pcAdvance);
  }
}

// ---- displacements ----

struct DisplacementCase {
  const char* name;
  std::vector<uint8_t> code;
  // Both index registers are set in every case, at different addresses, so using the wrong one
  // reads the wrong byte.
  uint16_t ix, iy;
  uint16_t address;  // where the byte must be read
};

// The displacement is a signed byte and the sum is taken modulo 0x10000: 0xFFFF + 1 gives 0x0000,
// 0x4100 - 128 gives 0x4080, and 0x5200 - 2 gives 0x51FE.
const DisplacementCase kDisplacementCases[] = {
    {"IX=0 d=-1 reads 0xFFFF", {0xDD, 0x7E, 0xFF}, 0x0000, 0x3000, 0xFFFF},
    {"IX=0xFFFF d=+1 reads 0x0000", {0xDD, 0x7E, 0x01}, 0xFFFF, 0x3000, 0x0000},
    {"0x80 is -128", {0xDD, 0x7E, 0x80}, 0x4100, 0x3000, 0x4080},
    {"0x7F is +127", {0xDD, 0x7E, 0x7F}, 0x4100, 0x3000, 0x417F},
    {"FD 7E 05 reads IY+5", {0xFD, 0x7E, 0x05}, 0x4100, 0x5200, 0x5205},
    {"FD 86 adds (IY+d)", {0xFD, 0x86, 0xFE}, 0x4100, 0x5200, 0x51FE},
};

TEST(IndexTable, DisplacementIsSignedAndWraps) {
  for (const DisplacementCase& k : kDisplacementCases) {
    SCOPED_TRACE(k.name);
    auto rig = makeRig();
    auto& r = rig->cpu.regs;
    r.IX = k.ix;
    r.IY = k.iy;
    // With A at 0, the ADD row ends with the byte read, just as the LD rows do, so one check
    // serves both.
    r.A = 0;
    // The marker is placed at the expected address alone, so a wrong sum does not find it.
    rig->poke(k.address, {0x5A});
    place(*rig, kCode, k.code);
    r.PC = kCode;
    rig->cpu.runInstruction();
    EXPECT_EQ(r.A, 0x5A);
    EXPECT_EQ(rig->cpu.tStateCounter, 19);
    EXPECT_EQ(r.PC, kCode + 3);
  }
}

// Maps the three-bit register field of an opcode to the register. The default covers 7, which is
// A, but would also return A for 6, the memory operand, so callers leave 6 out. It returns a
// reference and therefore needs registers that are not const.
uint8_t& regByField(Z80Registers& r, int field) {
  switch (field) {
    case 0: return r.B;
    case 1: return r.C;
    case 2: return r.D;
    case 3: return r.E;
    case 4: return r.H;
    case 5: return r.L;
    default: return r.A;
  }
}

TEST(IndexTable, LoadsThroughIxPlusDUseTheRealHAndL) {
  // Field 6 is missing because both opcodes built below would become 0x76, which has no indexed
  // form.
  for (int field : {0, 1, 2, 3, 4, 5, 7}) {
    SCOPED_TRACE("register field " + std::to_string(field));
    // LD r,(IX+3)
    {
      auto rig = makeRig();
      auto& r = rig->cpu.regs;
      r.IX = 0x4400;
      r.BC = 0x0102;
      r.DE = 0x0304;
      r.HL = 0x0506;
      r.A = 0x07;
      rig->poke(0x4403, {0xE7});
      // The destination field is in bits 3 to 5: field 4 gives 0x66, LD H,(IX+3), which must load
      // H and not the high half of IX.
      rig->run(kCode, {0xDD, static_cast<uint8_t>(0x46 | field << 3), 0x03});
      EXPECT_EQ(regByField(r, field), 0xE7);
      EXPECT_EQ(r.IX, 0x4400);
      // The starting values by field, with an unused 0 in slot 6. Every one differs from 0xE7, so
      // a load into a wrong register is noticed.
      const uint8_t others[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0x07};
      for (int f : {0, 1, 2, 3, 4, 5, 7}) {
        if (f == field) continue;
        EXPECT_EQ(regByField(r, f), others[f]) << f;
      }
      EXPECT_EQ(rig->cpu.tStateCounter, 19);
    }
    // LD (IY-2),r
    {
      auto rig = makeRig();
      auto& r = rig->cpu.regs;
      r.IY = 0x4400;
      r.BC = 0x1112;
      r.DE = 0x1314;
      r.HL = 0x1516;
      r.A = 0x17;
      const Z80Registers before = r;
      // The source field is in the low three bits, and 0xFE is -2: field 5 gives 0x75, which
      // stores L, 0x16, at 0x43FE.
      rig->run(kCode, {0xFD, static_cast<uint8_t>(0x70 | field), 0xFE});
      // The expected value comes from the registers before the run; this copy is there because
      // regByField() cannot take the const one.
      Z80Registers b = before;
      EXPECT_EQ(rig->peek(0x43FE), regByField(b, field));
      EXPECT_EQ(rig->cpu.tStateCounter, 19);
    }
  }
}

TEST(IndexTable, LdIxdNFetchesNAfterD) {
  auto rig = makeRig();
  rig->cpu.regs.IX = 0x4000;
  // d comes first. Taken the other way round, 0x99 would be the displacement -103 and 0x02 would
  // land at 0x3F99.
  rig->run(kCode, {0xDD, 0x36, 0x02, 0x99});
  EXPECT_EQ(rig->peek(0x4002), 0x99);
  EXPECT_EQ(rig->cpu.regs.PC, kCode + 4);
  EXPECT_EQ(rig->cpu.tStateCounter, 19);
}

// ---- register halves and 16-bit forms ----

struct ResultCase {
  const char* name;
  std::vector<uint8_t> code;
  // The values before the instruction; the fields ending in Out are those expected afterwards.
  uint16_t ix, iy, sp;
  uint8_t a, b, fIn;
  uint16_t ixOut, iyOut;
  uint8_t aOut, bOut, fOut;
  int32_t cost;
};

// F is written as a number. INC IYL turns 0x7F into 0x80, which sets S, H and P/V, 0x94, and the
// kept C makes it 0x95. The 16-bit ADD changes H, N and C but keeps S, Z and P/V: 0x8001 + 0x8001
// carries out of bit 15, so 0xC4 becomes 0xC5, and 0x0800 + 0x0800 carries out of bit 11, so it
// becomes 0xD4.
const ResultCase kResultCases[] = {
    {"LD B,IYH", {0xFD, 0x44}, 0x1122, 0x3344, 0, 0, 0, 0, 0x1122, 0x3344, 0, 0x33, 0, 8},
    {"LD IXL,A", {0xDD, 0x6F}, 0x1122, 0x3344, 0, 0x99, 0, 0, 0x1199, 0x3344, 0x99, 0, 0, 8},
    {"LD IYH,IYL", {0xFD, 0x65}, 0x1122, 0x3344, 0, 0, 0, 0, 0x1122, 0x4444, 0, 0, 0, 8},
    {"LD IXL,IXH", {0xDD, 0x6C}, 0x1122, 0x3344, 0, 0, 0, 0, 0x1111, 0x3344, 0, 0, 0, 8},
    {"LD IXH,n", {0xDD, 0x26, 0x77}, 0x1122, 0x3344, 0, 0, 0, 0, 0x7722, 0x3344, 0, 0, 0, 11},
    {"INC IYL keeps C", {0xFD, 0x2C}, 0x1122, 0x337F, 0, 0, 0, 0x01, 0x1122, 0x3380, 0, 0,
     0x95, 8},
    {"DEC IXH", {0xDD, 0x25}, 0x0122, 0x3344, 0, 0, 0, 0x00, 0x0022, 0x3344, 0, 0, 0x42, 8},
    {"ADD A,IXH", {0xDD, 0x84}, 0x7F22, 0x3344, 0, 0x01, 0, 0, 0x7F22, 0x3344, 0x80, 0,
     0x94, 8},
    {"SBC A,IYL with borrow", {0xFD, 0x9D}, 0x1122, 0x3301, 0, 0x01, 0, 0x01, 0x1122, 0x3301,
     0xFF, 0, 0x93, 8},
    {"CP IXL leaves A", {0xDD, 0xBD}, 0x1140, 0x3344, 0, 0x40, 0, 0, 0x1140, 0x3344, 0x40, 0,
     0x42, 8},
    {"ADD IX,IX doubles", {0xDD, 0x29}, 0x8001, 0x3344, 0, 0, 0, 0xC4, 0x0002, 0x3344, 0, 0,
     0xC5, 15},
    {"ADD IX,SP carries out of bit 11", {0xDD, 0x39}, 0x0800, 0x3344, 0x0800, 0, 0, 0xC4,
     0x1000, 0x3344, 0, 0, 0xD4, 15},
    {"ADD IY,SP without half carry", {0xFD, 0x39}, 0x1122, 0x0008, 0x0008, 0, 0, 0x00,
     0x1122, 0x0010, 0, 0, 0x00, 15},
    {"INC IY wraps, no flags", {0xFD, 0x23}, 0x1122, 0xFFFF, 0, 0, 0, 0x00, 0x1122, 0x0000,
     0, 0, 0x00, 10},
    {"JP (IY)", {0xFD, 0xE9}, 0x1122, 0x4567, 0, 0, 0, 0xFF, 0x1122, 0x4567, 0, 0, 0xFF, 8},
};

TEST(IndexTable, HalvesAndSixteenBitForms) {
  for (const ResultCase& k : kResultCases) {
    SCOPED_TRACE(k.name);
    auto rig = makeRig();
    auto& r = rig->cpu.regs;
    r.IX = k.ix;
    r.IY = k.iy;
    r.SP = k.sp;
    r.A = k.a;
    r.B = k.b;
    r.F = k.fIn;
    // A value no row uses, so a half that resolves to H or L instead of the index register is
    // noticed.
    r.HL = 0xABCD;
    place(*rig, kCode, k.code);
    r.PC = kCode;
    rig->cpu.runInstruction();
    EXPECT_EQ(r.IX, k.ixOut);
    EXPECT_EQ(r.IY, k.iyOut);
    EXPECT_EQ(r.A, k.aOut);
    EXPECT_EQ(r.B, k.bOut);
    EXPECT_EQ(r.F, k.fOut);
    EXPECT_EQ(r.HL, 0xABCD);  // the index forms never touch HL
    EXPECT_EQ(rig->cpu.tStateCounter, k.cost);
    // 0xE9 as the second byte is the jump, which the table has for IY alone; the other rows end
    // just past their own bytes.
    const uint16_t pcOut = k.code[1] == 0xE9 ? k.iyOut : kCode + k.code.size();
    EXPECT_EQ(r.PC, pcOut);
  }
}

// ---- indexed bit operations ----

struct BitCase {
  const char* name;
  std::vector<uint8_t> code;
  // Written out by hand rather than computed from the code, so the test also checks the
  // displacement.
  uint16_t address;  // IX/IY + d
  uint8_t value, fIn;
  uint8_t valueOut, fOut;
  int32_t cost;
};

// BIT 0 of 0x28 finds the bit clear: Z and H, 0x50, plus the copied bits 5 and 3 make 0x78. SRL of
// 0x01 gives 0 with the bit moved to C: Z, P/V and C, 0x45. RES and SET leave F alone, hence 0xD7
// in and out.
const BitCase kBitCases[] = {
    {"BIT 0 copies bits 5 and 3", {0xDD, 0xCB, 0x05, 0x46}, 0x4005, 0x28, 0x00, 0x28, 0x78,
     20},
    {"BIT 7 of IY-2 keeps C", {0xFD, 0xCB, 0xFE, 0x7E}, 0x4FFE, 0x80, 0x01, 0x80, 0x91, 20},
    {"RLC", {0xDD, 0xCB, 0x00, 0x06}, 0x4000, 0x81, 0x00, 0x03, 0x05, 23},
    {"RL takes the old C", {0xDD, 0xCB, 0x01, 0x16}, 0x4001, 0x80, 0x01, 0x01, 0x01, 23},
    {"SRL at +127", {0xDD, 0xCB, 0x7F, 0x3E}, 0x407F, 0x01, 0x00, 0x00, 0x45, 23},
    {"SLL sets bit 0", {0xFD, 0xCB, 0x00, 0x36}, 0x5000, 0x00, 0x00, 0x01, 0x00, 23},
    {"RES 0 at -128", {0xDD, 0xCB, 0x80, 0x86}, 0x3F80, 0xFF, 0xD7, 0xFE, 0xD7, 23},
    {"SET 7 of IY+1", {0xFD, 0xCB, 0x01, 0xFE}, 0x5001, 0x00, 0x00, 0x80, 0x00, 23},
};

TEST(IndexTable, IndexedBitOperations) {
  for (const BitCase& k : kBitCases) {
    SCOPED_TRACE(k.name);
    auto rig = makeRig();
    auto& r = rig->cpu.regs;
    r.IX = 0x4000;
    r.IY = 0x5000;
    r.F = k.fIn;
    // B must survive, since these operations write their result to memory and to no register.
    r.B = 0x3C;
    rig->poke(k.address, {k.value});
    place(*rig, kCode, k.code);
    r.PC = kCode;
    rig->cpu.runInstruction();
    EXPECT_EQ(rig->peek(k.address), k.valueOut);
    EXPECT_EQ(r.F, k.fOut);
    EXPECT_EQ(r.B, 0x3C);
    EXPECT_EQ(rig->cpu.tStateCounter, k.cost);
    EXPECT_EQ(r.refreshCounter, 2);
  }
}

// ---- protected range (ZX81 configuration) ----

TEST(IndexTable, WritesBelow0x2000AreSkippedButTheInstructionCompletes) {
  {
    SCOPED_TRACE("LD (IX+d),A at 0x1FFF and 0x2000");
    auto rig = makeRig();
    // The displacements -2 and -1 put the two stores at 0x1FFF and 0x2000, the last protected
    // address and the first writable one.
    rig->cpu.regs.IX = 0x2001;
    rig->cpu.regs.A = 0x42;
    rig->poke(0x1FFF, {0x11});
    rig->run(kCode, {0xDD, 0x77, 0xFE, 0xDD, 0x77, 0xFF}, 2);
    EXPECT_EQ(rig->peek(0x1FFF), 0x11);
    EXPECT_EQ(rig->peek(0x2000), 0x42);
  }
  {
    SCOPED_TRACE("INC (IX+d) in the ROM");
    auto rig = makeRig();
    rig->cpu.regs.IX = 0x1000;
    rig->cpu.regs.F = 0x01;
    // poke() must reach below 0x2000 for this test to work; the protection concerns the writes the
    // instruction makes.
    rig->poke(0x1002, {0x7F});
    rig->run(kCode, {0xDD, 0x34, 0x02});
    // The increment is computed and its flags set, but the result 0x80 is not stored.
    EXPECT_EQ(rig->peek(0x1002), 0x7F);
    EXPECT_EQ(rig->cpu.regs.F, 0x95);  // the flags of 0x80, C kept
    EXPECT_EQ(rig->cpu.tStateCounter, 23);
  }
  {
    SCOPED_TRACE("DD CB d RLC in the ROM");
    auto rig = makeRig();
    rig->cpu.regs.IX = 0x1000;
    rig->poke(0x1000, {0x80});
    rig->run(kCode, {0xDD, 0xCB, 0x00, 0x06});
    EXPECT_EQ(rig->peek(0x1000), 0x80);
    EXPECT_EQ(rig->cpu.regs.F, 0x01);  // result 0x01: C, odd parity
  }
  {
    SCOPED_TRACE("EX (SP),IX with the stack in the ROM");
    auto rig = makeRig();
    rig->cpu.regs.SP = 0x1000;
    rig->cpu.regs.IX = 0xBEEF;
    rig->poke(0x1000, {0x34, 0x12});
    rig->run(kCode, {0xDD, 0xE3});
    // The read half of the exchange takes effect while the write of 0xBEEF is dropped, so IX and
    // memory end up with the same word.
    EXPECT_EQ(rig->cpu.regs.IX, 0x1234);
    EXPECT_EQ(rig->cpu.readWord(0x1000), 0x1234);
    EXPECT_EQ(rig->cpu.regs.SP, 0x1000);
    EXPECT_EQ(rig->cpu.tStateCounter, 23);
  }
}

TEST(IndexTable, StackFormsMoveSpAndExchange) {
  auto rig = makeRig();
  auto& r = rig->cpu.regs;
  r.SP = 0x7000;
  r.IY = 0x1234;
  // Five instructions in a row, run one at a time below. T-states accumulate over them, so the
  // expected totals are running sums.
  rig->poke(0x6000, {0xFD, 0xE5, 0xDD, 0xE1, 0xFD, 0x21, 0x00, 0x00, 0xFD, 0xE3, 0xFD, 0xF9});
  r.PC = 0x6000;
  rig->cpu.runInstruction();  // PUSH IY
  EXPECT_EQ(r.SP, 0x6FFE);
  EXPECT_EQ(rig->cpu.tStateCounter, 15);
  rig->cpu.runInstruction();  // POP IX
  EXPECT_EQ(r.IX, 0x1234);
  EXPECT_EQ(r.SP, 0x7000);
  EXPECT_EQ(rig->cpu.tStateCounter, 15 + 14);
  // Steps back to the word PUSH left behind. The POP moved SP but did not erase it, so 0x1234 is
  // still there for the exchange.
  r.SP = 0x6FFE;
  rig->cpu.runInstruction();  // LD IY,0
  rig->cpu.runInstruction();  // EX (SP),IY
  EXPECT_EQ(r.IY, 0x1234);
  // The 0 loaded into IY just before has changed places with the word on the stack.
  EXPECT_EQ(rig->cpu.readWord(0x6FFE), 0x0000);
  rig->cpu.runInstruction();  // LD SP,IY
  EXPECT_EQ(r.SP, 0x1234);
  EXPECT_EQ(rig->cpu.tStateCounter, 15 + 14 + 14 + 23 + 10);
}

TEST(IndexTable, SixteenBitLoadsThroughAnAddress) {
  auto rig = makeRig();
  auto& r = rig->cpu.regs;
  r.IX = 0xCAFE;
  // Stores IX and reads the same word back into IY, so the byte order has to agree in both
  // directions; each instruction costs 20.
  rig->run(kCode, {0xDD, 0x22, 0x00, 0x50, 0xFD, 0x2A, 0x00, 0x50}, 2);
  EXPECT_EQ(rig->peek(0x5000), 0xFE);
  EXPECT_EQ(rig->peek(0x5001), 0xCA);
  EXPECT_EQ(r.IY, 0xCAFE);
  EXPECT_EQ(rig->cpu.tStateCounter, 40);
}

TEST(IndexTable, CallRunsTheUnprefixedCall) {
  auto rig = makeRig();
  auto& r = rig->cpu.regs;
  r.SP = 0x7000;
  rig->run(kCode, {0xDD, 0xCD, 0x34, 0x42});
  EXPECT_EQ(rig->bus.illegalInstructions, 0u);
  EXPECT_EQ(r.PC, 0x4234);
  EXPECT_EQ(r.SP, 0x6FFE);
  // The return address lies past all four bytes, prefix included.
  EXPECT_EQ(rig->cpu.readWord(0x6FFE), kCode + 4);
  // The cost of a plain CALL: here the prefix counts in R but adds no T-states.
  EXPECT_EQ(rig->cpu.tStateCounter, 17);
  EXPECT_EQ(r.refreshCounter, 2);
}

}  // namespace
}  // namespace zx81
