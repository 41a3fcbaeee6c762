// The words the strict processor's stop gives: where the bytes are, what a real Z80 runs,
// and that --cpu full runs it.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/FlatBus.h"
#include "shell/IllegalOpcode.h"

namespace zx81::test {
namespace {

struct Case {
  const char* name;
  uint16_t at;                 // where the bytes start
  std::vector<uint8_t> bytes;  // the whole instruction
  const char* expected;
};

TEST(IllegalOpcode, NamesTheInstructionARealZ80RunsAndTheFullMode) {
  const Case cases[] = {
      {"redundant prefix in a display file", 0x8001, {0xFD, 0x01, 0xFF, 0x7F},
       "FD 01 at 0x8001 is an undocumented Z80 instruction (LD BC,7FFFH): --cpu full runs it as a real Z80 does"},
      {"an ED output", 0x4100, {0xED, 0x71},
       "ED 71 at 0x4100 is an undocumented Z80 instruction (OUT (C),0): --cpu full runs it as a real Z80 does"},
      {"indexed bit op into a register", 0x4200, {0xDD, 0xCB, 0x05, 0x00},
       "DD CB 05 00 at 0x4200 is an undocumented Z80 instruction (LD B,RLC (IX+05H)): --cpu full runs it as a "
       "real Z80 does"},
      {"an ED mirror", 0x4300, {0xED, 0x4C},
       "ED 4C at 0x4300 is an undocumented Z80 instruction (NEG): --cpu full runs it as a real Z80 does"},
      {"an ED byte without one", 0x4400, {0xED, 0x00},
       "ED 00 at 0x4400 is no Z80 instruction: a real Z80 runs it as an 8 T-state no-operation, as --cpu full "
       "does"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The strict core runs the bytes (where the processor fetches them) and stops where
    // it stops.
    FlatBus bus;
    auto cpu = std::make_unique<FlatCore>(&bus);
    std::memcpy(cpu->memory.bytes + (c.at & 0x7FFF), c.bytes.data(), c.bytes.size());
    cpu->regs.PC = c.at & 0x7FFF;
    cpu->runInstruction<StrictZ80>();
    ASSERT_TRUE(bus.illegal);
    const auto pc = static_cast<uint16_t>(cpu->regs.PC | (c.at & 0x8000));
    EXPECT_EQ(describeIllegalOpcode(cpu->memory, pc), c.expected);
  }
}

}  // namespace
}  // namespace zx81::test
