// The data reads found from an instruction's opcode against the reads libz80ex makes when
// it runs the instruction, for every opcode of every table.

#include <gtest/gtest.h>
#include <z80ex/z80ex.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "shell/control/DataReads.h"

namespace zx81 {
namespace {

constexpr uint16_t kAt = 0x4000;  // the instruction's bytes, kept clear of every operand
constexpr uint16_t kLength = 6;   // DD ED 4B nn nn, the longest here

struct Oracle {
  uint8_t memory[0x10000] = {};
  std::set<uint16_t> reads;
  Z80EX_CONTEXT* cpu;

  static Z80EX_BYTE read(Z80EX_CONTEXT*, Z80EX_WORD a, int, void* self) {
    auto* o = static_cast<Oracle*>(self);
    if (a < kAt || a >= kAt + kLength) o->reads.insert(a);
    return o->memory[a];
  }
  static void write(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void* self) { static_cast<Oracle*>(self)->memory[a] = v; }
  static Z80EX_BYTE in(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
  static void out(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
  static Z80EX_BYTE vector(Z80EX_CONTEXT*, void*) { return 0xFF; }

  Oracle() { cpu = z80ex_create(&read, this, &write, this, &in, this, &out, this, &vector, this); }
  ~Oracle() { z80ex_destroy(cpu); }
};

TEST(DataReadsTest, MatchesTheReadsOfTheReferenceZ80ForEveryOpcode) {
  std::mt19937 random(81);
  const auto operand = [&] { return static_cast<uint16_t>(0x8000 + random() % 0x7F00); };
  std::vector<std::vector<uint8_t>> instructions;
  for (int op = 0; op < 256; ++op) {
    if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD) continue;
    instructions.push_back({static_cast<uint8_t>(op)});
    instructions.push_back({0xDD, static_cast<uint8_t>(op)});
    instructions.push_back({0xFD, static_cast<uint8_t>(op)});
    instructions.push_back({0xCB, static_cast<uint8_t>(op)});
    instructions.push_back({0xED, static_cast<uint8_t>(op)});
    instructions.push_back({0xDD, 0xED, static_cast<uint8_t>(op)});
    instructions.push_back({0xDD, 0xCB, 0x00, static_cast<uint8_t>(op)});
    instructions.push_back({0xFD, 0xCB, 0x00, static_cast<uint8_t>(op)});
  }
  auto oracle = std::make_unique<Oracle>();
  for (auto& b : oracle->memory) b = static_cast<uint8_t>(random());
  auto memory = std::make_unique<AddressSpace>();
  int compared = 0;
  for (const auto& code : instructions) {
    for (int trial = 0; trial < 3; ++trial) {
      Oracle& o = *oracle;
      // After the opcode bytes a 16-bit operand inside the operand area, whose low byte is
      // the displacement of an indexed instruction (DD CB has its own).
      std::vector<uint8_t> bytes = code;
      const uint16_t nn = operand();
      if (code.size() == 4) bytes[2] = static_cast<uint8_t>(random());
      bytes.push_back(static_cast<uint8_t>(nn));
      bytes.push_back(static_cast<uint8_t>(nn >> 8));
      bytes.resize(kLength, 0);
      std::memcpy(o.memory + kAt, bytes.data(), kLength);
      z80ex_reset(o.cpu);
      const uint16_t regs[] = {static_cast<uint16_t>(random()), operand(), operand(), operand(),
                               static_cast<uint16_t>(random()), operand(), operand(), operand(),
                               operand(), operand(), kAt, operand()};
      for (int r = regAF; r <= regSP; ++r) z80ex_set_reg(o.cpu, static_cast<Z80_REG_T>(r), regs[r]);
      Z80Registers mine{};
      mine.AF = regs[regAF];
      mine.BC = regs[regBC];
      mine.DE = regs[regDE];
      mine.HL = regs[regHL];
      mine.IX = regs[regIX];
      mine.IY = regs[regIY];
      mine.PC = kAt;
      mine.SP = regs[regSP];
      std::memcpy(memory->bytes, o.memory, 0x10000);
      const DataRead predicted = dataReadOf(*memory, mine);
      o.reads.clear();
      do z80ex_step(o.cpu);
      while (z80ex_last_op_type(o.cpu) != 0);
      std::set<uint16_t> expected;
      for (unsigned k = 0; k < predicted.length; ++k) expected.insert(static_cast<uint16_t>(predicted.address + k));
      EXPECT_EQ(o.reads, expected) << "bytes " << std::hex << int(bytes[0]) << " " << int(bytes[1]) << " "
                                   << int(bytes[2]) << " " << int(bytes[3]);
      ++compared;
    }
  }
  EXPECT_GT(compared, 5000);
}

TEST(DataReadsTest, DisplayLinesReadNoData) {
  auto memory = std::make_unique<AddressSpace>();
  Z80Registers regs{};
  regs.PC = 0xC000;
  regs.HL = 0x4000;
  memory->bytes[0x4000] = 0x7E;  // LD A,(HL) below, a display line up here
  memory->bytes[0xC000] = 0x7E;
  EXPECT_EQ(dataReadOf(*memory, regs).length, 0);
  regs.PC = 0x4000;
  EXPECT_EQ(dataReadOf(*memory, regs).length, 1);
}

}  // namespace
}  // namespace zx81
