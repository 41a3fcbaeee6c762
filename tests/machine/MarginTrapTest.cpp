#include <cstring>

#include "MachineTestSupport.h"

namespace zx81::test {
namespace {

class MarginTrapTest : public BareMachineTest,
                       public ::testing::WithParamInterface<std::pair<int, int>> {};

// ED F9 with C blank lines to run, then a NOP: the trap repeats, one scan line each time,
// and the registers other than PC and R come out as they went in.
TEST_P(MarginTrapTest, TakesOneScanLinePerBlankLineAndLeavesTheRegisters) {
  const auto [c, lines] = GetParam();
  poke(0x6000, {0xED, 0xF9, 0x00});
  Z80Registers& r = m.cpu.regs;
  r.PC = 0x6000;
  r.BC = static_cast<uint16_t>(0x0100 | c);
  r.HL = 0xC07D;
  r.A = 0xFC;
  r.IFF1 = r.IFF2 = 0;
  m.cpu.tStateCounter = 43;  // part of the first line has gone
  const Z80Registers before = r;

  int steps = 0;
  while (r.PC != 0x6002 && steps < 1000) {
    m.cpu.runInstruction();
    ++steps;
    EXPECT_EQ(m.cpu.tStateCounter, kScanLineTStates) << "every execution ends its scan line";
    m.finishScanLine();
  }
  EXPECT_EQ(steps, lines);
  EXPECT_EQ(m.state.scanLineCounter, static_cast<uint32_t>(lines));
  EXPECT_EQ(m.cpu.tStateCounter, 0);
  EXPECT_EQ(m.state.marginLinesLeft, 0u);
  Z80Registers after = r;
  after.PC = before.PC;
  after.refreshCounter = before.refreshCounter;
  EXPECT_EQ(0, std::memcmp(&after, &before, sizeof after));
  EXPECT_EQ(r.refreshCounter, static_cast<uint8_t>(before.refreshCounter + 2 * lines));
}

INSTANTIATE_TEST_SUITE_P(Lines, MarginTrapTest,
                         ::testing::Values(std::pair{1, 1}, std::pair{31, 31}, std::pair{55, 55},
                                           std::pair{0, 256}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                           return "C" + std::to_string(info.param.first);
                         });

TEST_F(BareMachineTest, TheRomsFastModeCallIsPatchedWithTheMarginTrap) {
  EXPECT_EQ(mem(0x02AD), 0xED);
  EXPECT_EQ(mem(0x02AE), 0xF9);
  EXPECT_EQ(mem(0x02AF), 0x00);
  EXPECT_EQ(mem(0x02B0), 0x00);
}

}  // namespace
}  // namespace zx81::test
