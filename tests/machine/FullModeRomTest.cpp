// The processor mode with the ZX81 ROM: a display file that reaches ROM bytes with a
// redundant FD prefix (FD 01 FF 7F at 0x0001, LD BC,7FFF) runs in the full mode as on a
// real ZX81, and opens the debugger in the strict mode.

#include <gtest/gtest.h>

#include <memory>

#include "support/MachineRunner.h"
#include "support/ScreenReader.h"

namespace zx81::test {
namespace {

class DisplayFileInRomTest : public ::testing::TestWithParam<CpuMode> {
 protected:
  DisplayFileInRomTest() : runner(std::make_unique<MachineRunner>()), m(runner->machine) {
    m.cpuMode = GetParam();
  }
  void boot() {
    ASSERT_EQ(m.romBytesRead, 8192u);
    ASSERT_TRUE(runner->runUntil([&] { return runner->screenText()[23] == "k"; }, 200))
        << runner->screen();
  }
  std::unique_ptr<MachineRunner> runner;
  Zx81Machine& m;
};

// D_FILE = 0x0001: the display routine runs ROM 0x0001 onwards as a display line, FD 01 FF
// 7F (LD BC,7FFF with a redundant prefix), then JP 03CB: the ROM's own cold start, which
// clears the memory, puts D_FILE back and shows the K cursor again.
TEST_P(DisplayFileInRomTest, RunsInTheFullModeAndOpensTheDebuggerInTheStrictMode) {
  boot();
  // What a program does with LD HL,1 : LD (D_FILE),HL.
  m.cpu.memory.bytes[0x400C] = 0x01;
  m.cpu.memory.bytes[0x400D] = 0x00;
  if (GetParam() == CpuMode::Strict) {
    EXPECT_THROW(runner->runFrames(50), IllegalInstructionStop);
    EXPECT_EQ(m.cpu.regs.PC, 0x8003) << "stopped past FD 01 of the display line";
    return;
  }
  ASSERT_NO_THROW(runner->runUntil([&] { return m.cpu.memory.bytes[0x400D] == 0x40; }, 50));
  EXPECT_EQ(m.cpu.memory.bytes[0x400C] | (m.cpu.memory.bytes[0x400D] << 8), 0x407D);
  EXPECT_NO_THROW(boot());
}

INSTANTIATE_TEST_SUITE_P(Modes, DisplayFileInRomTest, ::testing::Values(CpuMode::Strict, CpuMode::Full),
                         [](const auto& info) { return std::string(cpuModeName(info.param)); });

}  // namespace
}  // namespace zx81::test
