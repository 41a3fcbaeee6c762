#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zx81
