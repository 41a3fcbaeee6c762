#include <gtest/gtest.h>

#include "CoreTestBus.h"
#include "core/FlatBus.h"

namespace zx81 {
namespace {

TEST(Dispatch, NopOverZeroedMemoryAdvancesPcRefreshAndTStates) {
  FlatBus bus;
  FlatCore cpu(&bus);
  for (int i = 0; i < 3; ++i) cpu.runInstruction();
  EXPECT_EQ(cpu.regs.PC, 3);
  EXPECT_EQ(cpu.regs.refreshCounter, 3);
  EXPECT_EQ(cpu.tStateCounter, 12);
  EXPECT_FALSE(bus.illegal);
}

// No first byte and no byte after CB is an illegal instruction, in either configuration.
// (The ED, DD and FD prefixes lead to tables that do have illegal entries.)
TEST(Dispatch, EveryUnprefixedAndCbOpcodeIsAnInstruction) {
  for (unsigned prefixed = 0; prefixed < 2; ++prefixed) {
    for (unsigned op = 0; op < 256; ++op) {
      if (!prefixed && (op == 0xCB || op == 0xED || op == 0xDD || op == 0xFD)) continue;
      CoreTestRig t;
      FlatBus flatBus;
      auto flat = std::make_unique<FlatCore>(&flatBus);
      const uint8_t first = prefixed ? 0xCB : static_cast<uint8_t>(op);
      const uint8_t second = prefixed ? static_cast<uint8_t>(op) : 0x00;
      t.cpu.regs.SP = flat->regs.SP = 0x6000;
      t.cpu.regs.HL = flat->regs.HL = 0x5000;
      t.run(0x4000, {first, second, 0x00, 0x00});
      flat->memory.bytes[0x4000] = first;
      flat->memory.bytes[0x4001] = second;
      flat->regs.PC = 0x4000;
      flat->runInstruction();
      EXPECT_EQ(t.bus.illegalInstructions, 0u) << std::hex << prefixed << " " << op;
      EXPECT_FALSE(flatBus.illegal) << std::hex << prefixed << " " << op;
      EXPECT_GT(t.cpu.tStateCounter, 0) << std::hex << prefixed << " " << op;
      EXPECT_EQ(t.cpu.tStateCounter, flat->tStateCounter) << std::hex << prefixed << " " << op;
      EXPECT_EQ(t.cpu.regs.refreshCounter, prefixed ? 2 : 1);
    }
  }
}

// A short program gives the same result in both configurations when it stays above the
// protected range and below 0x8000: a byte-sum loop with a call and the stack.
TEST(Dispatch, BothConfigurationsRunTheSameProgramAlike) {
  const std::vector<uint8_t> program = {
      0x31, 0x00, 0x60,  // LD SP,0x6000
      0x21, 0x00, 0x50,  // LD HL,0x5000
      0x06, 0x10,        // LD B,16
      0xAF,              // XOR A
      0xCD, 0x20, 0x40,  // loop: CALL add
      0x10, 0xFB,        //       DJNZ loop
      0x76,              // HALT
  };
  const std::vector<uint8_t> add = {
      0x86,  // ADD A,(HL)
      0x23,  // INC HL
      0xC9,  // RET
  };
  CoreTestRig t;
  FlatBus flatBus;
  auto flat = std::make_unique<FlatCore>(&flatBus);
  for (unsigned i = 0; i < 16; ++i) {
    t.poke(static_cast<uint16_t>(0x5000 + i), {static_cast<uint8_t>(i * 7 + 1)});
    flat->memory.bytes[0x5000 + i] = static_cast<uint8_t>(i * 7 + 1);
  }
  t.poke(0x4000, program);
  t.poke(0x4020, add);
  for (size_t i = 0; i < program.size(); ++i) flat->memory.bytes[0x4000 + i] = program[i];
  for (size_t i = 0; i < add.size(); ++i) flat->memory.bytes[0x4020 + i] = add[i];
  t.cpu.regs.PC = flat->regs.PC = 0x4000;
  for (int i = 0; i < 200; ++i) {
    t.cpu.runInstruction();
    flat->runInstruction();
  }
  unsigned sum = 0;
  for (unsigned i = 0; i < 16; ++i) sum += i * 7 + 1;
  EXPECT_EQ(t.cpu.regs.A, sum & 0xFF);
  EXPECT_EQ(t.cpu.regs.PC, 0x400E);  // on the HALT
  EXPECT_EQ(t.cpu.regs.AF, flat->regs.AF);
  EXPECT_EQ(t.cpu.regs.HL, flat->regs.HL);
  EXPECT_EQ(t.cpu.regs.PC, flat->regs.PC);
  EXPECT_EQ(t.cpu.tStateCounter, flat->tStateCounter);
}

}  // namespace
}  // namespace zx81
