// The debugger's listing follows the machine's processor mode.

#include <gtest/gtest.h>

#include <string>

#include "DebuggerTestRig.h"
#include "support/DebuggerScreenReader.h"

namespace zx81 {
namespace {

struct ModeListing {
  CpuMode mode;
  const char* first;
  const char* second;
};

class FullModeListingTest : public ::testing::TestWithParam<ModeListing> {};

TEST_P(FullModeListingTest, ListsTheUndocumentedFormsInTheFullModeOnly) {
  DebuggerTestRig rig;
  DebuggerScreenReader reader{rig.host.frameMemory};
  rig.machine.cpuMode = GetParam().mode;
  rig.load(0x4000, {0xDD, 0xCB, 0x05, 0x00,  // RLC (IX+05H), copied into B
                    0xED, 0x71});            // OUT (C),0
  rig.debugger.viewAddress = 0x4000;
  rig.debugger.drawDebuggerScreen();
  const std::string first = GetParam().first;
  const std::string second = GetParam().second;
  // The text ends where the listing's 17 columns end, or before a blank.
  EXPECT_EQ(reader.text(2, 23, 17), first + std::string(17 - first.size(), ' '));
  EXPECT_EQ(reader.text(3, 18, 4), "4004");
  EXPECT_EQ(reader.text(3, 23, 17), second + std::string(17 - second.size(), ' '));
}

INSTANTIATE_TEST_SUITE_P(Modes, FullModeListingTest,
                         ::testing::Values(ModeListing{CpuMode::Strict, "RLC B", "DB EDH,71H"},
                                           ModeListing{CpuMode::Full, "LD B,RLC (IX+05H)", "OUT (C),0"}),
                         [](const auto& info) { return std::string(cpuModeName(info.param.mode)); });

}  // namespace
}  // namespace zx81
