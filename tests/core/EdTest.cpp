// ED-prefixed instructions: which second bytes exist, block passes and their costs, the
// R and I transfers, port addresses, protected writes and the trap entries.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/FlatBus.h"
#include "tests/core/CoreTestBus.h"

namespace zx81 {
namespace {

// Programs for the rig start here, clear of the data the tests place at 0x4000 and 0x5000 and of
// the stack, which starts at 0x7000 and grows down. The flat tests place their code elsewhere, at
// 0x100 and 0x8000.
constexpr uint16_t kCode = 0x6000;  // below 0x8000, above the protected range

// A fresh rig per case starts the T-state counter, port logs, trap counters and memory anew, so
// the tests can compare absolute values instead of differences.
std::unique_ptr<CoreTestRig> makeRig() { return std::make_unique<CoreTestRig>(); }

// The second bytes that have an instruction, written out from the opcode map.
std::set<int> implementedEdBytes() {
  // The register field in bits 3 to 5 skips 6 in the IN and OUT rows, so 0x70 and 0x71 are absent
  // and the first test expects them to be illegal.
  std::set<int> s = {0x40, 0x48, 0x50, 0x58, 0x60, 0x68, 0x78,  // IN r,(C)
                     0x41, 0x49, 0x51, 0x59, 0x61, 0x69, 0x79,  // OUT (C),r
                     0x42, 0x52, 0x62, 0x72, 0x4A, 0x5A, 0x6A, 0x7A,  // SBC/ADC HL,rr
                     0x43, 0x53, 0x63, 0x73, 0x4B, 0x5B, 0x6B, 0x7B,  // LD (nn),rr / rr,(nn)
                     0x44, 0x45, 0x4D, 0x46, 0x56, 0x5E, 0x47, 0x4F, 0x57, 0x5F, 0x67, 0x6F,
                     0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
  // Each base contributes four consecutive bytes, for example 0xB0 to 0xB3, which makes 16 block
  // instructions. The four bytes after them, such as 0xB4 to 0xB7, stay illegal.
  for (int base : {0xA0, 0xA8, 0xB0, 0xB8})
    for (int i = 0; i < 4; ++i) s.insert(base + i);
  return s;
}

// Runs all 256 second bytes, each on its own rig, and compares the illegal-instruction count with
// the hand-written set. For listed bytes it checks nothing beyond their being accepted; their
// effects are covered by the tests below.
TEST(EdTable, EveryUnlistedSecondByteIsIllegalWithPcPastIt) {
  const auto implemented = implementedEdBytes();
  // 49 bytes are written out and 16 come from the loop. A set silently swallows a repeated entry,
  // so this count catches a byte typed twice in place of another.
  ASSERT_EQ(implemented.size(), 65u);
  for (int op = 0; op < 256; ++op) {
    auto rig = makeRig();
    // Some of these instructions push or pop, so the stack has to lie in writable memory away from
    // the code.
    rig->cpu.regs.SP = 0x7000;
    rig->run(kCode, {0xED, static_cast<uint8_t>(op)});
    SCOPED_TRACE("ED " + std::to_string(op));
    if (implemented.count(op)) {
      EXPECT_EQ(rig->bus.illegalInstructions, 0u);
    } else {
      EXPECT_EQ(rig->bus.illegalInstructions, 1u);
      EXPECT_EQ(rig->cpu.regs.PC, kCode + 2);
      EXPECT_EQ(rig->cpu.tStateCounter, 0);  // an illegal instruction charges nothing
      // Both opcode fetches still advance the refresh counter, even though no T-states are
      // charged.
      EXPECT_EQ(rig->cpu.regs.refreshCounter, 2);
    }
  }
}

// The same five bytes that reach machine traps in the ZX81 configuration must report an illegal
// instruction here. 0xFE and 0xFF are not part of this check.
TEST(EdTable, TrapBytesAreIllegalInTheFlatConfiguration) {
  for (int op : {0xF9, 0xFA, 0xFB, 0xFC, 0xFD}) {
    FlatBus bus;
    auto cpu = std::make_unique<FlatCore>(&bus);
    cpu->memory.bytes[0x100] = 0xED;
    cpu->memory.bytes[0x101] = static_cast<uint8_t>(op);
    cpu->regs.PC = 0x100;
    cpu->runInstruction();
    EXPECT_TRUE(bus.illegal) << "ED " << op;
    EXPECT_EQ(cpu->regs.PC, 0x102);
  }
}

TEST(EdTable, TrapBytesReachTheMachineAndAddNothing) {
  struct Case {
    uint8_t op;
    // A pointer to member lets each row name the bus counter it expects to move, so one loop can
    // check all five traps.
    unsigned CoreTestBus::*counter;
  };
  const Case cases[] = {{0xF9, &CoreTestBus::marginLines},
                        {0xFA, &CoreTestBus::saveNameTraps},
                        {0xFB, &CoreTestBus::saveTraps},
                        {0xFC, &CoreTestBus::loadTraps},
                        {0xFD, &CoreTestBus::textRows}};
  for (const Case& k : cases) {
    auto rig = makeRig();
    rig->run(kCode, {0xED, k.op});
    EXPECT_EQ(rig->bus.*k.counter, 1u) << "ED " << int(k.op);
    // Together with the check above, a sum of 1 proves that the other four counters stayed at 0,
    // so a trap byte wired to two handlers fails.
    unsigned total = rig->bus.saveNameTraps + rig->bus.saveTraps + rig->bus.loadTraps +
                     rig->bus.textRows + rig->bus.marginLines;
    EXPECT_EQ(total, 1u) << "ED " << int(k.op) << " reached another trap too";
    EXPECT_EQ(rig->cpu.tStateCounter, 0);
    EXPECT_EQ(rig->bus.illegalInstructions, 0u);
  }
}

// The pushed return address is normally the byte after ED FE. If that byte is HALT (0x76), the
// address is one higher, so a return from the NMI routine continues past the HALT instead of
// halting again.
TEST(EdTable, EdFeIsTheNmiEntryAndStepsOverAFollowingHalt) {
  struct Case {
    bool haltFollows;
    uint16_t pushed;
  };
  for (const Case k : {Case{false, kCode + 2}, Case{true, kCode + 3}}) {
    auto rig = makeRig();
    rig->cpu.regs.SP = 0x7000;
    // The two flip-flops start with different values, so a copy in either direction would show in
    // the checks at the end.
    rig->cpu.regs.IFF1 = 1;
    rig->cpu.regs.IFF2 = 0;
    // This byte lies just past the two that run() places, and it has to be in memory before the
    // instruction executes because the entry looks at it.
    rig->poke(kCode + 2, {static_cast<uint8_t>(k.haltFollows ? 0x76 : 0x00)});
    rig->run(kCode, {0xED, 0xFE});
    EXPECT_EQ(rig->cpu.regs.PC, 0x0066);
    EXPECT_EQ(rig->cpu.regs.SP, 0x6FFE);
    EXPECT_EQ(rig->cpu.readWord(0x6FFE), k.pushed);
    EXPECT_EQ(rig->cpu.tStateCounter, 0);
    EXPECT_EQ(rig->cpu.regs.IFF1, 1);  // the NMI leaves the flip-flops alone
    EXPECT_EQ(rig->cpu.regs.IFF2, 0);
  }
}

TEST(EdTable, EdFfEntersTheModeTwoVector) {
  auto rig = makeRig();
  rig->cpu.regs.SP = 0x7000;
  rig->cpu.regs.I = 0x50;
  rig->cpu.regs.IFF1 = 1;
  rig->poke(0x50FF, {0x34, 0x12});
  rig->run(kCode, {0xED, 0xFF});
  EXPECT_EQ(rig->cpu.regs.PC, 0x1234);
  EXPECT_EQ(rig->cpu.readWord(0x6FFE), kCode + 2);
  EXPECT_EQ(rig->cpu.tStateCounter, 0);
  EXPECT_EQ(rig->cpu.regs.IFF1, 1);
}

// ---- block instructions ----

struct BlockCase {
  // Also becomes the suffix of the test name once its punctuation is replaced, so two names must
  // not differ in punctuation alone.
  const char* name;
  uint8_t op;
  // The initialisers follow this order, BC first, and the outputs below repeat it. The 65536-pass
  // case sets HL and DE equal so that every byte is copied onto itself; otherwise the copy would
  // run over its own code.
  uint16_t bc, hl, de;
  uint8_t a, fIn;
  // The number of runInstruction() calls until PC leaves the instruction. A starting count of 0
  // wraps on the first decrement, giving 65536 passes for BC and 256 for B.
  unsigned passes;
  uint16_t bcOut, hlOut, deOut;
  // The whole F register is compared, including bits 5 and 3. In the first LDIR case F starts as
  // 0xFF and loses H, P/V and N (0x10 + 0x04 + 0x02), leaving 0xE9. In the CPI case 0x10 - 0x11
  // gives S, H and N, P/V is set because BC is still 1, and the old bits 5 and 3 go, giving 0x96.
  uint8_t fOut;
  std::vector<std::pair<uint16_t, uint8_t>> memoryOut;
  // An empty list means the reads are not checked, which is how the 256-pass INIR avoids listing
  // its ports.
  std::vector<uint16_t> portsRead;      // full addresses
  // Unlike the reads, the number of writes is checked in each case, so an empty list demands that
  // nothing was written to a port.
  std::vector<uint8_t> portLowWritten;  // only C counts
  // Must have as many entries as portLowWritten, because both are indexed by the same pass number.
  std::vector<uint8_t> valuesWritten;
};

// Source bytes at 0x4000: 11 22 33 44 55. Port reads answer 0xA5.
const BlockCase kBlockCases[] = {
    {"LDIR three bytes", 0xB0, 3, 0x4000, 0x5000, 0, 0xFF, 3, 0, 0x4003, 0x5003, 0xE9,
     {{0x5000, 0x11}, {0x5001, 0x22}, {0x5002, 0x33}, {0x5003, 0x00}}, {}, {}, {}},
    {"LDIR BC=1", 0xB0, 1, 0x4000, 0x5000, 0, 0x04, 1, 0, 0x4001, 0x5001, 0x00,
     {{0x5000, 0x11}, {0x5001, 0x00}}, {}, {}, {}},
    {"LDIR BC=0 runs 65536 passes", 0xB0, 0, 0x4000, 0x4000, 0, 0x00, 65536, 0, 0x4000,
     0x4000, 0x00, {{0x4000, 0x11}}, {}, {}, {}},
    {"LDDR", 0xB8, 3, 0x4002, 0x5002, 0, 0x00, 3, 0, 0x3FFF, 0x4FFF, 0x00,
     {{0x5000, 0x11}, {0x5001, 0x22}, {0x5002, 0x33}}, {}, {}, {}},
    {"LDI keeps going with P/V", 0xA0, 2, 0x4000, 0x5000, 0, 0x00, 1, 1, 0x4001, 0x5001,
     0x04, {{0x5000, 0x11}}, {}, {}, {}},
    {"CPIR match at first byte", 0xB1, 5, 0x4000, 0, 0x11, 0x01, 1, 4, 0x4001, 0, 0x47,
     {}, {}, {}, {}},
    {"CPIR no match", 0xB1, 3, 0x4000, 0, 0x99, 0x00, 3, 0, 0x4003, 0, 0x02, {}, {}, {}, {}},
    {"CPDR match at third byte", 0xB9, 5, 0x4002, 0, 0x11, 0x00, 3, 2, 0x3FFF, 0, 0x46,
     {}, {}, {}, {}},
    {"CPI clears bits 5 and 3", 0xA1, 2, 0x4000, 0, 0x10, 0x28, 1, 1, 0x4001, 0, 0x96,
     {}, {}, {}, {}},
    {"INIR from 0xFE, B before decrement", 0xB2, 0x03FE, 0x5000, 0, 0, 0xBD, 3, 0x00FE,
     0x5003, 0, 0xFF, {{0x5000, 0xA5}, {0x5002, 0xA5}, {0x5003, 0x00}},
     {0x03FE, 0x02FE, 0x01FE}, {}, {}},
    {"INIR B=0 runs 256 passes", 0xB2, 0x0010, 0x5000, 0, 0, 0x00, 256, 0x0010, 0x5100, 0,
     0x42, {{0x50FF, 0xA5}}, {}, {}, {}},
    {"INDR", 0xBA, 0x0210, 0x5001, 0, 0, 0x00, 2, 0x0010, 0x4FFF, 0, 0x42,
     {{0x5000, 0xA5}, {0x5001, 0xA5}}, {0x0210, 0x0110}, {}, {}},
    {"INI leaves Z clear while B is not 0", 0xA2, 0x0210, 0x5000, 0, 0, 0x40, 1, 0x0110,
     0x5001, 0, 0x02, {{0x5000, 0xA5}}, {0x0210}, {}, {}},
    {"OTIR", 0xB3, 0x0310, 0x4000, 0, 0, 0x00, 3, 0x0010, 0x4003, 0, 0x42, {}, {},
     {0x10, 0x10, 0x10}, {0x11, 0x22, 0x33}},
    {"OTDR", 0xBB, 0x0210, 0x4001, 0, 0, 0x00, 2, 0x0010, 0x3FFF, 0, 0x42, {}, {},
     {0x10, 0x10}, {0x22, 0x11}},
    {"OUTI", 0xA3, 0x0210, 0x4000, 0, 0, 0x00, 1, 0x0110, 0x4001, 0, 0x02, {}, {}, {0x10},
     {0x11}},
};

class EdBlock : public ::testing::TestWithParam<BlockCase> {};

// Steps the block instruction one pass at a time instead of running it to the end, so the cost and
// refresh count of each pass can be checked as well as the final registers, memory and port
// traffic.
TEST_P(EdBlock, OnePassPerStepAt21ThenLast16) {
  const BlockCase& k = GetParam();
  auto rig = makeRig();
  CoreTestRig& t = *rig;
  t.bus.portValue = 0xA5;
  t.poke(0x4000, {0x11, 0x22, 0x33, 0x44, 0x55});
  t.poke(kCode, {0xED, k.op});
  auto& r = t.cpu.regs;
  r.BC = k.bc;
  r.HL = k.hl;
  r.DE = k.de;
  r.A = k.a;
  r.F = k.fIn;
  r.PC = kCode;
  unsigned passes = 0;
  unsigned badCosts = 0;
  // A repeating pass leaves PC on the ED byte and the last one moves it on by 2, so PC alone tells
  // when to stop. The limit of 70000 lies above the longest case, 65536 passes, and ends the loop
  // if an instruction never finishes.
  do {
    const int32_t before = t.cpu.tStateCounter;
    const uint8_t refreshBefore = r.refreshCounter;
    t.cpu.runInstruction();
    ++passes;
    const int32_t cost = t.cpu.tStateCounter - before;
    const bool repeats = r.PC == kCode;
    // Mismatches are tallied and checked once after the loop, so a wrong cost in the longest case
    // gives one failure instead of tens of thousands.
    if (cost != (repeats ? 21 : 16)) ++badCosts;
    // The cast keeps the difference correct when the counter wraps: from 0xFE to 0x00 the
    // subtraction gives -254, which becomes 2 as a byte.
    if (static_cast<uint8_t>(r.refreshCounter - refreshBefore) != 2) ++badCosts;
  } while (r.PC == kCode && passes < 70000);
  EXPECT_EQ(passes, k.passes);
  EXPECT_EQ(badCosts, 0u) << "a pass cost other than 21 (repeating) / 16 (last), or R != +2";
  EXPECT_EQ(r.PC, kCode + 2);
  EXPECT_EQ(r.BC, k.bcOut);
  EXPECT_EQ(r.HL, k.hlOut);
  EXPECT_EQ(r.DE, k.deOut);
  // A must come through unchanged, also for the compare instructions, which may affect flags but
  // not A.
  EXPECT_EQ(r.A, k.a);
  EXPECT_EQ(r.F, k.fOut);
  for (auto [address, value] : k.memoryOut) EXPECT_EQ(t.peek(address), value) << address;
  if (!k.portsRead.empty()) {
    // The sizes are asserted first because the loop indexes the log by the expected list's length.
    ASSERT_EQ(t.bus.portReads.size(), k.portsRead.size());
    for (size_t i = 0; i < k.portsRead.size(); ++i)
      EXPECT_EQ(t.bus.portReads[i].port, k.portsRead[i]) << "pass " << i;
  }
  ASSERT_EQ(t.bus.portWrites.size(), k.portLowWritten.size());
  for (size_t i = 0; i < k.portLowWritten.size(); ++i) {
    EXPECT_EQ(t.bus.portWrites[i].port & 0xFF, k.portLowWritten[i]);
    EXPECT_EQ(t.bus.portWrites[i].value, k.valuesWritten[i]);
  }
  EXPECT_EQ(t.bus.illegalInstructions, 0u);
}

INSTANTIATE_TEST_SUITE_P(EdCases, EdBlock, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "LDIR BC=1" becomes "LDIR_BC_1". The cast is needed because isalnum()
                           // is undefined for negative char values.
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(EdTable, BlockPassThatOverwritesItsOwnBytesRunsWhatTheyNowHold) {
  // LDDR copies downwards from 0x6101 onto its own second byte: the next pass fetches
  // ED 00, which has no instruction.
  auto rig = makeRig();
  auto& r = rig->cpu.regs;
  rig->poke(0x6101, {0x00});
  r.HL = 0x6101;
  r.DE = kCode + 1;
  // Any count above 1 would do. After the first pass BC is 4, so PC goes back to kCode and the
  // second step fetches the changed bytes.
  r.BC = 5;
  rig->run(kCode, {0xED, 0xB8}, 2);
  EXPECT_EQ(rig->bus.illegalInstructions, 1u);
}

// ---- writes into the protected range (ZX81 configuration) ----

struct ProtectedCase {
  const char* name;
  std::vector<uint8_t> code;  // placed at kCode
  // The order here is HL, DE, BC, unlike BlockCase. SP has no field because the test sets it to
  // 0x1234 for each row.
  uint16_t hl, de, bc;
  uint8_t a;
  std::vector<std::pair<uint16_t, uint8_t>> before, after;
  uint16_t hlOut, deOut, bcOut;
  uint8_t aOut;
  int32_t cost;
};

// A word store is decided by its first address: at 0x1FFF neither byte is written, although 0x2000
// is writable by itself. At 0xFFFF the high byte would wrap to 0x0000, which keeps its 0xC7. RRD
// with A = 0x34 and memory 0x12 takes the low nibble 2 into A, giving 0x32; RLD takes the high
// nibble 1, giving 0x31. Memory stays 0x12 in both.
const ProtectedCase kProtectedCases[] = {
    {"LDI into the ROM steps HL DE BC", {0xED, 0xA0}, 0x4000, 0x1000, 7, 0,
     {{0x4000, 0x99}, {0x1000, 0x77}}, {{0x1000, 0x77}}, 0x4001, 0x1001, 6, 0, 16},
    {"ED 63 at 0x1FFF writes neither byte", {0xED, 0x63, 0xFF, 0x1F}, 0xBEEF, 0, 0, 0,
     {{0x1FFF, 0x01}, {0x2000, 0x02}}, {{0x1FFF, 0x01}, {0x2000, 0x02}}, 0xBEEF, 0, 0, 0, 20},
    {"ED 43 at 0x2000 writes both", {0xED, 0x43, 0x00, 0x20}, 0, 0, 0x1234, 0, {},
     {{0x2000, 0x34}, {0x2001, 0x12}}, 0, 0, 0x1234, 0, 20},
    {"ED 73 at 0xFFFF stores only its low byte", {0xED, 0x73, 0xFF, 0xFF}, 0, 0, 0, 0,
     {{0x0000, 0xC7}}, {{0xFFFF, 0x34}, {0x0000, 0xC7}}, 0, 0, 0, 0, 20},
    {"RRD in the ROM still changes A", {0xED, 0x67}, 0x1000, 0, 0, 0x34, {{0x1000, 0x12}},
     {{0x1000, 0x12}}, 0x1000, 0, 0, 0x32, 18},
    {"RLD in the ROM still changes A", {0xED, 0x6F}, 0x1000, 0, 0, 0x34, {{0x1000, 0x12}},
     {{0x1000, 0x12}}, 0x1000, 0, 0, 0x31, 18},
    {"INI into the ROM", {0xED, 0xA2}, 0x0500, 0, 0x0210, 0, {{0x0500, 0x66}},
     {{0x0500, 0x66}}, 0x0501, 0, 0x0110, 0, 16},
};

TEST(EdTable, ProtectedWritesAreSkippedButTheInstructionCompletes) {
  for (const ProtectedCase& k : kProtectedCases) {
    SCOPED_TRACE(k.name);
    auto rig = makeRig();
    auto& r = rig->cpu.regs;
    // poke() has to reach the protected range too: the marker bytes differ from what the
    // instruction would store, so a write that got through would show.
    for (auto [address, value] : k.before) rig->poke(address, {value});
    for (size_t i = 0; i < k.code.size(); ++i) rig->poke(kCode + i, {k.code[i]});
    r.HL = k.hl;
    r.DE = k.de;
    r.BC = k.bc;
    r.A = k.a;
    // This is the value ED 73 stores, so 0x34 is expected at 0xFFFF.
    r.SP = 0x1234;
    r.PC = kCode;
    rig->cpu.runInstruction();
    for (auto [address, value] : k.after) EXPECT_EQ(rig->peek(address), value) << address;
    EXPECT_EQ(r.HL, k.hlOut);
    EXPECT_EQ(r.DE, k.deOut);
    EXPECT_EQ(r.BC, k.bcOut);
    EXPECT_EQ(r.A, k.aOut);
    EXPECT_EQ(rig->cpu.tStateCounter, k.cost);
  }
}

TEST(EdTable, ProtectedRangeIsWritableInTheFlatConfiguration) {
  FlatBus bus;
  auto cpu = std::make_unique<FlatCore>(&bus);
  // LD (0x1FFF),HL followed by LDI. The second instruction copies the byte the first one stored at
  // 0x1FFF, so both have to write below 0x2000 for 0xEF to arrive at 0x0100.
  const uint8_t code[] = {0xED, 0x63, 0xFF, 0x1F, 0xED, 0xA0};
  for (size_t i = 0; i < sizeof code; ++i) cpu->memory.bytes[0x8000 + i] = code[i];
  cpu->regs.PC = 0x8000;  // no display lines in this configuration
  cpu->regs.HL = 0xBEEF;
  cpu->runInstruction();
  EXPECT_EQ(cpu->memory.bytes[0x1FFF], 0xEF);
  EXPECT_EQ(cpu->memory.bytes[0x2000], 0xBE);
  cpu->regs.HL = 0x1FFF;
  cpu->regs.DE = 0x0100;
  cpu->regs.BC = 1;
  cpu->runInstruction();
  EXPECT_EQ(cpu->memory.bytes[0x0100], 0xEF);
  EXPECT_EQ(cpu->regs.PC, 0x8006);
  EXPECT_FALSE(bus.illegal);
}

// ---- R and I ----

TEST(EdTable, LdARSeesEveryFetchAndKeepsBit7) {
  struct Case {
    uint8_t loaded;
    int nops;
    uint8_t expected;
  };
  // With n NOPs, n + 2 fetches follow the load: the NOPs and the two bytes of LD A,R. They count
  // in the low seven bits, while bit 7 stays as loaded. 0xFF with one NOP gives 0xFF + 3 = 0x102,
  // low seven bits 0x02, plus 0x80, so 0x82.
  for (const Case k : {Case{0x7F, 1, 0x02}, Case{0xFF, 1, 0x82}, Case{0x80, 10, 0x8C},
                       Case{0x00, 0, 0x02}, Case{0x7C, 2, 0x00}}) {
    auto rig = makeRig();
    std::vector<uint8_t> code = {0xED, 0x4F};
    code.insert(code.end(), k.nops, 0x00);
    code.insert(code.end(), {0xED, 0x5F});
    for (size_t i = 0; i < code.size(); ++i) rig->poke(kCode + i, {code[i]});
    rig->cpu.regs.PC = kCode;
    rig->cpu.regs.A = k.loaded;
    rig->cpu.runInstruction();
    // The counter equals A right after LD R,A, so that instruction's own two fetches are counted
    // before the load, not after it.
    EXPECT_EQ(rig->cpu.regs.refreshCounter, k.loaded);
    EXPECT_EQ(rig->cpu.regs.refreshBit7, k.loaded & 0x80);
    for (int i = 0; i < k.nops + 1; ++i) rig->cpu.runInstruction();
    EXPECT_EQ(rig->cpu.regs.A, k.expected) << "after LD R,A with " << int(k.loaded);
    // LD R,A and LD A,R cost 9 each, and each NOP costs 4.
    EXPECT_EQ(rig->cpu.tStateCounter, 9 + 4 * k.nops + 9);
  }
}

TEST(EdTable, LdAIAndLdARReportIff2InPv) {
  struct Case {
    uint8_t op;
    uint8_t i, refresh, iff2, fIn;
    uint8_t a, f;
  };
  const Case cases[] = {
      {0x57, 0x00, 0x00, 0, 0xFF, 0x00, 0x41},  // Z, C kept, H N 5 3 cleared
      {0x57, 0xA8, 0x00, 1, 0x00, 0xA8, 0x84},  // S from A, P/V = IFF2, bits 5 3 = 0
      {0x5F, 0x00, 0x7E, 1, 0x00, 0x00, 0x44},  // 0x7E + 2 fetches wraps to 0
      {0x5F, 0x00, 0x10, 0, 0x01, 0x12, 0x01},
  };
  for (const Case& k : cases) {
    auto rig = makeRig();
    auto& r = rig->cpu.regs;
    r.I = k.i;
    r.refreshCounter = k.refresh;
    r.IFF2 = k.iff2;
    r.IFF1 = k.iff2;
    r.F = k.fIn;
    rig->run(kCode, {0xED, k.op});
    EXPECT_EQ(r.A, k.a) << "ED " << int(k.op);
    EXPECT_EQ(r.F, k.f) << "ED " << int(k.op);
    EXPECT_EQ(rig->cpu.tStateCounter, 9);
  }
}

TEST(EdTable, LdIAAndLdRAChangeNoFlag) {
  auto rig = makeRig();
  auto& r = rig->cpu.regs;
  r.A = 0x9C;
  r.F = 0x5A;
  rig->run(kCode, {0xED, 0x47, 0xED, 0x4F}, 2);
  EXPECT_EQ(r.I, 0x9C);
  // No fetch follows LD R,A, so R still reads back exactly what was loaded, bit 7 included.
  EXPECT_EQ(r.R(), 0x9C);
  EXPECT_EQ(r.F, 0x5A);
}

// ---- returns, NEG, 16-bit arithmetic ----

TEST(EdTable, RetnCopiesIff2RetiDoesNot) {
  struct Case {
    uint8_t op;
    uint8_t iff1, iff2, iff1Out;
  };
  // RETN is tried in both directions, so neither a fixed value nor an untouched IFF1 can pass.
  // RETI starts with the flip-flops different and must leave them so.
  for (const Case k : {Case{0x45, 0, 1, 1}, Case{0x45, 1, 0, 0}, Case{0x4D, 0, 1, 0}}) {
    auto rig = makeRig();
    auto& r = rig->cpu.regs;
    r.SP = 0x7000;
    rig->poke(0x7000, {0x34, 0x12});
    r.IFF1 = k.iff1;
    r.IFF2 = k.iff2;
    rig->run(kCode, {0xED, k.op});
    EXPECT_EQ(r.PC, 0x1234);
    EXPECT_EQ(r.SP, 0x7002);
    EXPECT_EQ(r.IFF1, k.iff1Out) << "ED " << int(k.op);
    EXPECT_EQ(r.IFF2, k.iff2);
    EXPECT_EQ(rig->cpu.tStateCounter, 14);
  }
}

TEST(EdTable, NegIsZeroMinusA) {
  struct Case {
    uint8_t a, fIn, aOut, f;
  };
  // 0x80 negates to itself, which sets S, P/V, N and C (0x87). Zero is the one input that clears
  // carry, even when it was set before. 0x01 borrows from bit 4 and sets H (0x93), while 0x10 does
  // not (0x83).
  for (const Case k : {Case{0x80, 0x00, 0x80, 0x87}, Case{0x00, 0x01, 0x00, 0x42},
                       Case{0x01, 0x00, 0xFF, 0x93}, Case{0x10, 0x00, 0xF0, 0x83}}) {
    auto rig = makeRig();
    rig->cpu.regs.A = k.a;
    rig->cpu.regs.F = k.fIn;
    rig->run(kCode, {0xED, 0x44});
    EXPECT_EQ(rig->cpu.regs.A, k.aOut) << "NEG " << int(k.a);
    EXPECT_EQ(rig->cpu.regs.F, k.f) << "NEG " << int(k.a);
    EXPECT_EQ(rig->cpu.tStateCounter, 8);
  }
}

TEST(EdTable, AdcAndSbcHlTakeTheRightPairAndTheCarry) {
  struct Case {
    uint8_t op;
    // Ignored for 0x62 and 0x6A, where HL is both operands.
    uint16_t hl, other;  // BC, DE or SP as the opcode names it
    uint8_t fIn;
    uint16_t hlOut;
    uint8_t f;
  };
  const Case cases[] = {
      {0x62, 0x1234, 0, 0x01, 0xFFFF, 0x93},  // SBC HL,HL with C: S H N C
      {0x62, 0x1234, 0, 0x00, 0x0000, 0x42},  // SBC HL,HL without C: Z N
      {0x6A, 0x4000, 0, 0x01, 0x8001, 0x84},  // ADC HL,HL doubles and adds C: S, overflow
      {0x6A, 0x8800, 0, 0x00, 0x1000, 0x15},  // H from bit 11, overflow, carry
      {0x52, 0x1000, 0x0001, 0x00, 0x0FFF, 0x12},  // SBC HL,DE: borrow from bit 12
      {0x42, 0x8000, 0x0001, 0x00, 0x7FFF, 0x16},  // SBC HL,BC: overflow
      {0x72, 0x0000, 0x0000, 0x01, 0xFFFF, 0x93},  // SBC HL,SP with C: borrow
      {0x7A, 0xFFFF, 0x0000, 0x01, 0x0000, 0x51},  // ADC HL,SP: Z from all 16 bits, H, C
      {0x5A, 0x00FF, 0x0001, 0x00, 0x0100, 0x00},  // ADC HL,DE: Z only for 16-bit zero
      {0x4A, 0x7FFF, 0x0000, 0x01, 0x8000, 0x94},  // ADC HL,BC: carry-in overflows
  };
  for (const Case& k : cases) {
    auto rig = makeRig();
    auto& r = rig->cpu.regs;
    r.HL = k.hl;
    // The pairs not named by the opcode keep this value, so an instruction that picks the wrong
    // one gives a wrong HL.
    r.BC = r.DE = r.SP = 0x5555;
    if (k.op == 0x42 || k.op == 0x4A) r.BC = k.other;
    if (k.op == 0x52 || k.op == 0x5A) r.DE = k.other;
    if (k.op == 0x72 || k.op == 0x7A) r.SP = k.other;
    r.F = k.fIn;
    rig->run(kCode, {0xED, k.op});
    EXPECT_EQ(r.HL, k.hlOut) << "ED " << int(k.op) << " HL " << k.hl;
    EXPECT_EQ(r.F, k.f) << "ED " << int(k.op) << " HL " << k.hl;
    EXPECT_EQ(rig->cpu.tStateCounter, 15);
  }
}

// ---- ports ----

uint8_t& regByField(Z80Registers& r, int field) {
  // Uses the opcode's register numbering, where 7 is A. The default would also return A for 6, so
  // callers leave 6 out. The result refers into r, which must stay alive while it is used.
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

TEST(EdTable, InRCReadsPortBCIntoTheNamedRegister) {
  for (int field : {0, 1, 2, 3, 4, 5, 7}) {
    auto rig = makeRig();
    auto& r = rig->cpu.regs;
    // The port address must be taken from BC before the result is stored, since two of the
    // destinations are B and C themselves.
    r.BC = 0xFDFE;
    r.DE = 0x1122;
    r.HL = 0x3344;
    r.A = 0x55;
    r.F = 0xFF;
    const Z80Registers before = r;
    rig->bus.portValue = 0x00;
    // The field goes into bits 3 to 5: field 3 gives 0x40 | 0x18 = 0x58, which is IN E,(C).
    rig->run(kCode, {0xED, static_cast<uint8_t>(0x40 | field << 3)});
    SCOPED_TRACE("IN field " + std::to_string(field));
    ASSERT_EQ(rig->bus.portReads.size(), 1u);
    EXPECT_EQ(rig->bus.portReads[0].port, 0xFDFE);
    EXPECT_EQ(rig->bus.portReads[0].tStates, 12);  // the cost is counted before the read
    // Compares the seven registers with the copy taken before the run, so a byte that lands in a
    // second register is noticed.
    for (int other : {0, 1, 2, 3, 4, 5, 7}) {
      Z80Registers b = before;
      EXPECT_EQ(regByField(r, other), other == field ? 0x00 : regByField(b, other)) << other;
    }
    EXPECT_EQ(r.F, 0x45);  // Z, parity of 0x00, C kept; H N 5 3 cleared
  }
}

TEST(EdTable, InRCFlagsComeFromTheByteRead) {
  // 0xA8 has three set bits, so P/V is clear, and its bits 5 and 3 must not reach F. That leaves S
  // alone, 0x80.
  auto rig = makeRig();
  rig->cpu.regs.F = 0x00;
  rig->bus.portValue = 0xA8;  // S, bits 5 and 3 set in the byte, odd parity
  rig->run(kCode, {0xED, 0x78});
  EXPECT_EQ(rig->cpu.regs.A, 0xA8);
  EXPECT_EQ(rig->cpu.regs.F, 0x80);
}

TEST(EdTable, OutCRWritesTheNamedRegisterToPortBC) {
  for (int field : {0, 1, 2, 3, 4, 5, 7}) {
    auto rig = makeRig();
    auto& r = rig->cpu.regs;
    // The seven registers hold seven different bytes, so sending the wrong one cannot go
    // unnoticed. The low port byte is 0x10 because a write to 0xFE would zero the counter checked
    // below.
    r.BC = 0x1210;
    r.DE = 0x3456;
    r.HL = 0x789A;
    r.A = 0xBC;
    r.F = 0xD7;
    const Z80Registers before = r;
    rig->run(kCode, {0xED, static_cast<uint8_t>(0x41 | field << 3)});
    Z80Registers b = before;
    ASSERT_EQ(rig->bus.portWrites.size(), 1u);
    EXPECT_EQ(rig->bus.portWrites[0].port & 0xFF, 0x10);
    EXPECT_EQ(rig->bus.portWrites[0].value, regByField(b, field)) << "OUT field " << field;
    EXPECT_EQ(r.F, 0xD7);
    EXPECT_EQ(rig->cpu.tStateCounter, 12);
  }
}

TEST(EdTable, OutCToFeZeroesTheCounterAfterCountingItsOwnCost) {
  auto rig = makeRig();
  // A non-zero start separates the steps: 100 + 12 = 112 is what the port write sees, and the
  // write then drops the counter to 0.
  rig->cpu.tStateCounter = 100;
  rig->cpu.regs.BC = 0x00FE;
  rig->run(kCode, {0xED, 0x79});
  ASSERT_EQ(rig->bus.portWrites.size(), 1u);
  EXPECT_EQ(rig->bus.portWrites[0].tStates, 112);
  EXPECT_EQ(rig->cpu.tStateCounter, 0);
}

TEST(EdTable, OtirToFeAddsTheSurchargeAfterThePortWrite) {
  auto rig = makeRig();
  rig->cpu.tStateCounter = 100;
  // B goes from 2 to 1, so this single pass repeats and costs 21. If all 21 were counted before
  // the write, the counter would end at 0 instead of 5.
  rig->cpu.regs.BC = 0x02FE;
  rig->cpu.regs.HL = 0x4000;
  rig->run(kCode, {0xED, 0xB3});
  EXPECT_EQ(rig->cpu.tStateCounter, 5);  // 16 counted, dropped by the write, then + 5
  EXPECT_EQ(rig->cpu.regs.PC, kCode);
}

TEST(EdTable, InterruptModes) {
  for (auto [op, mode] : {std::pair{0x46, 0}, std::pair{0x56, 1}, std::pair{0x5E, 2}}) {
    auto rig = makeRig();
    // None of the three instructions sets 7, so one that does nothing fails.
    rig->cpu.regs.interruptMode = 7;
    rig->run(kCode, {0xED, static_cast<uint8_t>(op)});
    EXPECT_EQ(rig->cpu.regs.interruptMode, mode);
    EXPECT_EQ(rig->cpu.tStateCounter, 8);
  }
}

}  // namespace
}  // namespace zx81
