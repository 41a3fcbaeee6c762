// Where a display line takes its patterns from, by I and by the character board fitted,
// line by line (the ROM tests in AddOnDisplayTest draw through the text-row trap); and the
// boards' snapshot sections.

#include <gtest/gtest.h>

#include "DisplayTestSupport.h"
#include "machine/devices/Chr128Board.h"
#include "machine/devices/chroma81/Chroma81.h"

namespace zx81::test {
namespace {

struct PatternCase {
  const char* what;
  CharacterBoard board;
  uint8_t i;
  uint8_t code;
  uint16_t address;  // where the pattern byte of line 3 must come from
  bool inverted;
};

class PatternRuleTest : public DisplayTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(PatternRuleTest, TheLineTakesThePatternFromTheRuleAddress) {
  const PatternCase& c = GetParam();
  DeviceOptions options;
  options.characterBoard = c.board;
  m.fitAddOns(options);
  // Every byte a rule could take differs from the one the case names.
  for (uint32_t a = 0x2000; a < 0x2400; ++a) mem(a) = 0x11;
  for (uint32_t a = 0x3E00; a < 0x4000; ++a) mem(a) = 0x11;
  for (uint32_t a = 0x8400; a < 0x8800; ++a) mem(a) = 0x11;
  mem(c.address) = 0xA6;
  poke(0x4000, {c.code, 0x76});
  m.cpu.regs.PC = 0xC000;
  m.cpu.regs.refreshCounter = 0x7E;
  m.cpu.regs.I = c.i;
  m.state.lineCounter = 3;
  m.cpu.runInstruction();
  expectCell(picturePosition(0, 0), c.inverted ? 0x59 : 0xA6);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PatternRuleTest,
    ::testing::Values(
        PatternCase{"RomSet", CharacterBoard::None, 0x1E, 0x05, 0x1E00 + 5 * 8 + 3, false},
        PatternCase{"RomSetInverse", CharacterBoard::None, 0x1E, 0x85, 0x1E00 + 5 * 8 + 3, true},
        PatternCase{"RamSetAt2000", CharacterBoard::None, 0x20, 0x2A, 0x2000 + 0x2A * 8 + 3, false},
        PatternCase{"RamSetOddIUsesTheEvenPage", CharacterBoard::None, 0x21, 0x85, 0x2000 + 5 * 8 + 3, true},
        PatternCase{"RamSetAt3E00", CharacterBoard::None, 0x3E, 0x01, 0x3E00 + 8 + 3, false},
        PatternCase{"Chr128EvenIIsTheStandardRule", CharacterBoard::Chr128, 0x20, 0x85, 0x2000 + 5 * 8 + 3, true},
        PatternCase{"Chr128FirstHalf", CharacterBoard::Chr128, 0x21, 0x05, 0x2000 + 5 * 8 + 3, false},
        // The board picks the second 64 patterns; the ULA still inverts them.
        PatternCase{"Chr128SecondHalfStillInverted", CharacterBoard::Chr128, 0x21, 0x85, 0x2200 + 5 * 8 + 3, true},
        PatternCase{"Chr128IgnoresIBit1", CharacterBoard::Chr128, 0x23, 0xBF, 0x2200 + 0x3F * 8 + 3, true},
        PatternCase{"Chr128LeavesTheRomSetAlone", CharacterBoard::Chr128, 0x1F, 0x85, 0x1E00 + 5 * 8 + 3, true},
        // The Quicksilva board stands in for the ROM's set: 0x8400 for codes 0-63, 0x8600
        // for 128-191, which the ULA inverts; a set in RAM at 0x2000 is left alone.
        PatternCase{"QuicksilvaFirstHalf", CharacterBoard::Quicksilva, 0x1E, 0x05, 0x8400 + 5 * 8 + 3, false},
        PatternCase{"QuicksilvaSecondHalfInverted", CharacterBoard::Quicksilva, 0x1E, 0x85, 0x8600 + 5 * 8 + 3, true},
        PatternCase{"QuicksilvaWhateverIPointsAtInTheRom", CharacterBoard::Quicksilva, 0x00, 0xBF, 0x8600 + 0x3F * 8 + 3, true},
        PatternCase{"QuicksilvaLeavesTheRamSetAlone", CharacterBoard::Quicksilva, 0x20, 0x85, 0x2000 + 5 * 8 + 3, true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(DisplayTest, WrxPatternsFromTheRefreshAddressWithEitherBoard) {
  for (const CharacterBoard board : {CharacterBoard::None, CharacterBoard::Chr128}) {
    DeviceOptions options;
    options.characterBoard = board;
    m.fitAddOns(options);
    poke(0x5000, {0x85, 0x76});
    m.cpu.regs.PC = 0xD000;
    m.cpu.regs.I = 0x41;
    m.cpu.regs.refreshCounter = 0x7E;
    m.cpu.regs.refreshBit7 = 0x00;
    mem(0x417E) = 0x3C;
    m.state.displayLine = 0;
    m.video.linePosition = kPictureOrigin;
    m.cpu.tStateCounter = 0;
    m.cpu.regs.IFF1 = m.cpu.regs.IFF2 = 1;
    m.cpu.runInstruction();
    expectCell(picturePosition(0, 0), 0x3C);
  }
}

// ---- snapshot sections ----

TEST(Chroma81State, RoundTripsItsControlByte) {
  Chroma81 chroma;
  chroma.reset(0);
  chroma.writePort(0x7FEF, 0x3A, 10);
  std::vector<uint8_t> saved;
  chroma.saveState(saved);
  Chroma81 fresh;
  fresh.reset(0);
  ASSERT_TRUE(fresh.loadState(saved.data(), saved.size(), chroma.stateVersion()));
  EXPECT_EQ(*fresh.colourControl(), 0x3A);
  uint8_t value = 0xFF;
  fresh.readPort(0x7FEF, value, 20);
  EXPECT_EQ(value, 0xBF);
}

TEST(Chroma81State, RefusesBytesItCannotTakeAndStaysAsItWas) {
  Chroma81 chroma;
  chroma.writePort(0x7FEF, 0x25, 0);
  const uint8_t tooMany[2] = {0x10, 0x10};
  const uint8_t highBits[1] = {0x80};
  EXPECT_FALSE(chroma.loadState(tooMany, 2, 1));
  EXPECT_FALSE(chroma.loadState(highBits, 1, 1));
  EXPECT_FALSE(chroma.loadState(tooMany, 1, 2));
  EXPECT_EQ(chroma.control(), 0x25);
}

TEST(Chroma81Ports, OnlyItsPortReachesIt) {
  Chroma81 chroma;
  chroma.writePort(0x7FEF, 0x21, 0);
  for (const uint16_t port : {0x7FFE, 0x7FDF, 0x7FCF, 0x00FF, 0x7FEE}) {
    chroma.writePort(port, 0x3F, 0);
    uint8_t value = 0xFF;
    chroma.readPort(port, value, 0);
    EXPECT_EQ(value, 0xFF) << std::hex << port;
  }
  EXPECT_EQ(chroma.control(), 0x21);
  chroma.writePort(0xFFEF, 0xFF, 0);  // bits 6 and 7 are not latched
  EXPECT_EQ(chroma.control(), 0x3F);
  chroma.reset(5);
  EXPECT_EQ(chroma.control(), 0) << "colour is off after reset";
}

TEST(Chr128BoardState, ItsEmptySectionRoundTripsAndItsRuleStays) {
  Chr128Board board;
  std::vector<uint8_t> saved;
  board.saveState(saved);
  EXPECT_TRUE(saved.empty());
  Chr128Board fresh;
  EXPECT_TRUE(fresh.loadState(saved.data(), saved.size(), board.stateVersion()));
  EXPECT_EQ(fresh.patternRule(), PatternRule::Chr128);
  const uint8_t junk[1] = {1};
  EXPECT_FALSE(fresh.loadState(junk, 1, 1));
}

}  // namespace
}  // namespace zx81::test
