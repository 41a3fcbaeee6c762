// The interrupt model: maskable interrupts in every mode, the NMI entry, HALT repetition
// and stepping past a HALT byte.

#include <gtest/gtest.h>

#include "CoreTestBus.h"

namespace zx81 {
namespace {

constexpr uint16_t kStack = 0x5000;

uint16_t pushedWord(const CoreTestRig& t) {
  return static_cast<uint16_t>(t.peek(t.cpu.regs.SP) | t.peek(t.cpu.regs.SP + 1) << 8);
}

struct ModeCase {
  uint8_t mode;
  uint8_t i;
  uint16_t target;
  int32_t cost;
};

class AcceptInterrupt : public ::testing::TestWithParam<ModeCase> {};

TEST_P(AcceptInterrupt, PushesPcAndEntersTheModesTarget) {
  const ModeCase& k = GetParam();
  CoreTestRig t;
  auto& r = t.cpu.regs;
  t.poke(0x0000, {0xAB});  // byte 0 and the guard byte
  t.poke(0x1EFF, {0x34, 0x12});
  t.poke(0xFFFF, {0x78});
  t.poke(0x4123, {0x00});
  r.IFF1 = r.IFF2 = 1;
  r.interruptMode = k.mode;
  r.I = k.i;
  r.PC = 0x4123;
  r.SP = kStack;
  t.cpu.tStateCounter = 30;
  t.cpu.acceptInterrupt();
  EXPECT_EQ(r.IFF1, 0);
  EXPECT_EQ(r.IFF2, 0);
  EXPECT_EQ(r.SP, kStack - 2);
  EXPECT_EQ(pushedWord(t), 0x4123);
  EXPECT_EQ(r.PC, k.target);
  EXPECT_EQ(t.cpu.tStateCounter, 30 + k.cost);
  EXPECT_EQ(r.refreshCounter, 0);  // an interrupt entry is no opcode fetch
}

INSTANTIATE_TEST_SUITE_P(Interrupts, AcceptInterrupt,
                         ::testing::Values(ModeCase{0, 0x1E, 0x0038, 11},
                                           ModeCase{1, 0x1E, 0x0038, 11},
                                           ModeCase{2, 0x1E, 0x1234, 0},
                                           // I = 0xFF: low byte at 0xFFFF, high byte at 0
                                           ModeCase{2, 0xFF, 0xAB78, 0}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Interrupts, RefusedWithIff1ClearAndNotRemembered) {
  CoreTestRig t;
  auto& r = t.cpu.regs;
  r.IFF1 = 0;
  r.IFF2 = 1;
  r.interruptMode = 1;
  r.SP = kStack;
  t.poke(0x4000, {0xFB, 0x00});  // EI; NOP
  r.PC = 0x4000;
  t.cpu.acceptInterrupt();
  EXPECT_EQ(r.PC, 0x4000);
  EXPECT_EQ(r.SP, kStack);
  EXPECT_EQ(r.IFF2, 1);
  EXPECT_EQ(t.cpu.tStateCounter, 0);
  // EI has no delay: a request right after it is accepted.
  t.cpu.runInstruction();
  t.cpu.acceptInterrupt();
  EXPECT_EQ(r.PC, 0x0038);
  EXPECT_EQ(pushedWord(t), 0x4001);
  EXPECT_EQ(t.cpu.tStateCounter, 4 + 11);
}

TEST(Interrupts, DiMakesTheNextRequestBeRefused) {
  CoreTestRig t;
  auto& r = t.cpu.regs;
  r.IFF1 = r.IFF2 = 1;
  r.SP = kStack;
  t.run(0x4000, {0xF3});
  t.cpu.acceptInterrupt();
  EXPECT_EQ(r.PC, 0x4001);
  EXPECT_EQ(r.SP, kStack);
}

TEST(Interrupts, HaltRepeatsEveryStepUntilAnInterruptStepsPastIt) {
  CoreTestRig t;
  auto& r = t.cpu.regs;
  r.SP = kStack;
  t.run(0x4000, {0x76}, 5);
  EXPECT_EQ(r.PC, 0x4000);
  EXPECT_EQ(t.cpu.tStateCounter, 20);
  EXPECT_EQ(r.refreshCounter, 5);
  t.cpu.acceptInterrupt();  // IFF1 = 0: still halted
  t.cpu.runInstruction();
  EXPECT_EQ(r.PC, 0x4000);
  r.IFF1 = r.IFF2 = 1;
  r.interruptMode = 1;
  t.cpu.acceptInterrupt();
  EXPECT_EQ(pushedWord(t), 0x4001);
  EXPECT_EQ(r.PC, 0x0038);
}

TEST(Interrupts, EntriesStepOverAHaltByteThatHasNotRunYet) {
  // Maskable (mode 2 as well) and NMI entries all step past a 0x76 at PC; the byte is
  // found with bit 15 of PC cleared, and only a HALT byte is stepped over.
  struct Case {
    const char* name;
    uint16_t pc;
    uint8_t byteAtPc;
    int entry;  // 0 maskable mode 1, 1 maskable mode 2, 2 NMI
    uint16_t pushed;
  };
  const Case cases[] = {
      {"mode 1 on HALT", 0x4200, 0x76, 0, 0x4201},
      {"mode 2 on HALT", 0x4200, 0x76, 1, 0x4201},
      {"NMI on HALT", 0x4200, 0x76, 2, 0x4201},
      {"NMI on another byte", 0x4200, 0x77, 2, 0x4200},
      {"HALT byte found through the masked address", 0xC200, 0x76, 2, 0xC201},
  };
  for (const Case& k : cases) {
    CoreTestRig t;
    auto& r = t.cpu.regs;
    t.poke(k.pc & 0x7FFF, {k.byteAtPc});
    r.PC = k.pc;
    r.SP = kStack;
    r.IFF1 = r.IFF2 = 1;
    r.interruptMode = k.entry == 1 ? 2 : 1;
    if (k.entry == 2) t.cpu.acceptNmi();
    else t.cpu.acceptInterrupt();
    EXPECT_EQ(pushedWord(t), k.pushed) << k.name;
  }
}

TEST(Interrupts, NmiKeepsTheFlipFlopsAndCostsNothing) {
  for (uint8_t iff1 : {uint8_t{0}, uint8_t{1}}) {
    CoreTestRig t;
    auto& r = t.cpu.regs;
    r.IFF1 = iff1;
    r.IFF2 = 1;
    r.SP = kStack;
    t.poke(0x4000, {0x76});
    r.PC = 0x4000;
    t.cpu.runInstruction();  // halted
    t.cpu.acceptNmi();
    EXPECT_EQ(r.PC, 0x0066);
    EXPECT_EQ(pushedWord(t), 0x4001);
    EXPECT_EQ(r.IFF1, iff1);
    EXPECT_EQ(r.IFF2, 1);
    EXPECT_EQ(t.cpu.tStateCounter, 4);  // the HALT only
    // With IFF1 still set, a maskable interrupt is accepted without any EI.
    t.cpu.acceptInterrupt();
    EXPECT_EQ(r.PC, iff1 ? 0x0038 : 0x0066);
  }
}

TEST(Interrupts, ReturnAddressIsLostWithTheStackInTheProtectedRange) {
  CoreTestRig t;
  auto& r = t.cpu.regs;
  r.IFF1 = 1;
  r.interruptMode = 1;
  r.SP = 0x2001;
  r.PC = 0x4123;
  t.cpu.acceptInterrupt();
  EXPECT_EQ(r.SP, 0x1FFF);
  EXPECT_EQ(r.PC, 0x0038);
  EXPECT_EQ(t.peek(0x1FFF), 0x00);
  EXPECT_EQ(t.peek(0x2000), 0x00);
}

TEST(Interrupts, Mode2EntryAloneLeavesTheFlipFlops) {
  CoreTestRig t;
  auto& r = t.cpu.regs;
  r.IFF1 = r.IFF2 = 1;
  r.I = 0x40;
  t.poke(0x40FF, {0x00, 0x60});
  r.PC = 0x4500;
  r.SP = kStack;
  t.cpu.enterInterruptMode2();
  EXPECT_EQ(r.PC, 0x6000);
  EXPECT_EQ(pushedWord(t), 0x4500);
  EXPECT_EQ(r.IFF1, 1);
  EXPECT_EQ(r.IFF2, 1);
  EXPECT_EQ(t.cpu.tStateCounter, 0);
}

}  // namespace
}  // namespace zx81
