// The listing in the full processor mode: the undocumented forms that mode runs by their
// usual names; the strict mode's listing of the same bytes is unchanged.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "debugger/Disassembler.h"

namespace zx81 {
namespace {

DisassembledText listed(const std::vector<uint8_t>& bytes, CpuMode mode) {
  auto memory = std::make_unique<AddressSpace>(AddressSpace{});
  for (std::size_t i = 0; i < bytes.size(); ++i) memory->bytes[0x4000 + i] = bytes[i];
  return disassembleToText(*memory, 0x4000, mode);
}

struct ListingCase {
  std::vector<uint8_t> bytes;
  const char* full;
  const char* strict;
};

TEST(FullModeDisassembler, UndocumentedFormsByTheirUsualNames) {
  const ListingCase cases[] = {
      {{0xDD, 0xCB, 0x05, 0x00}, "LD B,RLC (IX+05H)", "RLC B"},
      {{0xFD, 0xCB, 0xFE, 0x3F}, "LD A,SRL (IY-02H)", "SRL A"},
      {{0xDD, 0xCB, 0x7F, 0x35}, "LD L,SLL (IX+7FH)", "SLL L"},
      {{0xDD, 0xCB, 0x05, 0x06}, "RLC (IX+05H)", "RLC (IX+05H)"},
      {{0xDD, 0xCB, 0x05, 0x80}, "RES 0,(IX+05H),B", "RES 0,B"},
      {{0xFD, 0xCB, 0x80, 0xFF}, "SET 7,(IY-80H),A", "SET 7,A"},
      {{0xDD, 0xCB, 0x05, 0x41}, "BIT 0,(IX+05H)", "BIT 0,C"},
      {{0xED, 0x71}, "OUT (C),0", "DB EDH,71H"},
      {{0xED, 0x70}, "IN F,(C)", "IN F,(C)"},
      {{0xED, 0x4C}, "NEG", "DB EDH,4CH"},
      {{0xED, 0x7C}, "NEG", "DB EDH,7CH"},
      {{0xED, 0x55}, "RETN", "DB EDH,55H"},
      {{0xED, 0x4E}, "IM 0", "DB EDH,4EH"},
      {{0xED, 0x76}, "IM 1", "DB EDH,76H"},
      {{0xED, 0x7E}, "IM 2", "DB EDH,7EH"},
      {{0xED, 0x77}, "NOP", "DB EDH,77H"},
      {{0xED, 0x00}, "NOP", "DB EDH,00H"},
      {{0xED, 0xFF}, "NOP", "DB EDH,FFH"},
      {{0xED, 0xFA}, "DB EDH,FAH", "DB EDH,FAH"},  // the ZX81 traps, in both modes
      {{0xED, 0xFD}, "DB EDH,FDH", "DB EDH,FDH"},
      {{0xDD, 0xED, 0x71}, "OUT (C),0", "DB EDH,71H"},
      {{0xCB, 0x37}, "SLL A", "SLL A"},
      {{0xDD, 0x64}, "LD IXH,IXH", "LD IXH,IXH"},
      {{0xFD, 0x00}, "NOP", "NOP"},
  };
  for (const ListingCase& c : cases) {
    const DisassembledText full = listed(c.bytes, CpuMode::Full);
    const DisassembledText strict = listed(c.bytes, CpuMode::Strict);
    EXPECT_EQ(full.text, c.full);
    EXPECT_EQ(strict.text, c.strict);
    EXPECT_EQ(full.length, strict.length) << c.full;
    EXPECT_EQ(full.length, c.bytes.size()) << c.full;
  }
}

// Every ED and indexed bit entry: within the listing's 17 columns, and as long as the
// instruction the processor runs.
TEST(FullModeDisassembler, EveryFullModeEntryFitsTheListing) {
  for (unsigned op = 0; op < 256; ++op) {
    const auto o = static_cast<uint8_t>(op);
    const bool wordOperand = op >= 0x40 && op < 0x80 && (op & 7) == 3;
    const DisassembledText ed = listed({0xED, o, 0x34, 0x12}, CpuMode::Full);
    EXPECT_LE(ed.text.size(), 17u) << ed.text;
    EXPECT_EQ(ed.length, wordOperand ? 4u : 2u) << ed.text;
    const DisassembledText bit = listed({0xFD, 0xCB, 0x80, o}, CpuMode::Full);
    EXPECT_LE(bit.text.size(), 17u) << bit.text;
    EXPECT_EQ(bit.length, 4u) << bit.text;
    EXPECT_NE(bit.text.find("(IY-80H)"), std::string::npos) << bit.text;
  }
}

}  // namespace
}  // namespace zx81
