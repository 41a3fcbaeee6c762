#include <cstring>

#include "DisplayTestSupport.h"

namespace zx81::test {
namespace {

class TextRowTrapTest : public DisplayTest {
 protected:
  TextRowTrapTest() {
    Z80Registers& r = m.cpu.regs;
    r.HL = 0xC000;
    r.C = 8;
    r.IX = 0x0281;
    r.IFF1 = r.IFF2 = 0;
    m.state.displayLine = 0;
    m.video.linePosition = kPictureOrigin;
  }
  void setRow(const std::vector<uint8_t>& codes) {
    poke(0x4000, codes);
    mem(0x4000 + codes.size()) = 0x76;
  }
  void expectFallback(const BackBuffer& before, uint8_t c, uint32_t displayLine) {
    EXPECT_EQ(m.cpu.regs.PC, m.cpu.regs.HL);
    EXPECT_EQ(m.cpu.regs.IFF1, 1);
    EXPECT_EQ(m.cpu.regs.IFF2, 1);
    EXPECT_EQ(m.cpu.regs.C, c);
    EXPECT_EQ(m.cpu.regs.SP, 0x7000);
    EXPECT_EQ(m.cpu.tStateCounter, 8);
    EXPECT_EQ(m.state.displayLine, displayLine);
    EXPECT_TRUE(m.backBuffer == before);
  }
  std::vector<uint8_t> thirtyTwoCodes() {
    std::vector<uint8_t> codes;
    for (int k = 0; k < 32; ++k) codes.push_back(static_cast<uint8_t>(k + 28));
    return codes;
  }
};

TEST_F(TextRowTrapTest, DrawsAWholeRowAndEntersTheInterrupt) {
  setRow(thirtyTwoCodes());
  m.state.lineCounter = 6;
  m.cpu.regs.refreshCounter = 0x11;
  m.drawTextRow();

  const Z80Registers& r = m.cpu.regs;
  EXPECT_EQ(r.C, 1);
  EXPECT_EQ(r.IFF1, 0);
  EXPECT_EQ(r.IFF2, 0);
  EXPECT_EQ(r.PC, 0x0038);
  EXPECT_EQ(r.SP, 0x6FFE);
  EXPECT_EQ(peekWord(0x6FFE), 0xC021);
  EXPECT_EQ(r.refreshCounter, 0x11);
  // Eight lines of a scan line each (the first, EI, JP (HL) and one fetch, held to its
  // scan line's end), then the interrupt.
  EXPECT_EQ(m.cpu.tStateCounter, 8 * kScanLineTStates + 11);
  EXPECT_EQ(m.state.displayLine, 8u);
  EXPECT_EQ(m.video.linePosition, kPictureOrigin + 8 * 320);
  EXPECT_EQ(m.state.lineCounter, 6);
  for (int row = 0; row < 8; ++row) {
    for (int k = 0; k < 32; ++k) {
      SCOPED_TRACE(testing::Message() << "row " << row << " cell " << k);
      expectCell(picturePosition(static_cast<uint32_t>(row), static_cast<uint32_t>(8 * k)),
                 testPattern(k + 28, row));
    }
  }
  EXPECT_EQ(m.backBuffer[picturePosition(8, 0)], kBorder);
}

TEST_F(TextRowTrapTest, ShortRowsGetPaperToTheRightAndInverseOrBitSixCodesDraw) {
  setRow({0x85, 0x45, 0x05});
  m.drawTextRow();
  for (int row = 0; row < 8; ++row) {
    const uint32_t r = static_cast<uint32_t>(row);
    expectCell(picturePosition(r, 0), static_cast<uint8_t>(~testPattern(5, row)));
    expectCell(picturePosition(r, 8), testPattern(5, row));
    expectCell(picturePosition(r, 16), testPattern(5, row));
    for (uint32_t column = 24; column < 256; ++column) {
      ASSERT_EQ(m.backBuffer[picturePosition(r, column)], kPaper);
    }
  }
  EXPECT_EQ(peekWord(0x6FFE), 0xC004);
}

TEST_F(TextRowTrapTest, PatternsComeFromTheCharacterSetWhateverI) {
  setRow({0x07});
  m.cpu.regs.I = 0x1F;  // the even page 0x1E
  m.drawTextRow();
  expectCell(picturePosition(3, 0), testPattern(7, 3));
}

TEST_F(TextRowTrapTest, ModeTwoInterruptTakesItsVector) {
  setRow({0x07});
  m.cpu.regs.interruptMode = 2;
  m.cpu.regs.I = 0x1E;
  mem(0x1EFF) = 0x34;
  mem(0x1F00) = 0x12;
  m.drawTextRow();
  EXPECT_EQ(m.cpu.regs.PC, 0x1234);
  EXPECT_EQ(m.cpu.tStateCounter, 8 * kScanLineTStates);
}

TEST_F(TextRowTrapTest, UndrawnFramesMoveTheSameWithoutDrawing) {
  setRow(thirtyTwoCodes());
  m.state.frameCounter = 1;
  const BackBuffer before = m.backBuffer;
  m.drawTextRow();
  EXPECT_TRUE(m.backBuffer == before);
  EXPECT_EQ(m.cpu.regs.PC, 0x0038);
  EXPECT_EQ(m.cpu.regs.C, 1);
  EXPECT_EQ(m.state.displayLine, 8u);
  EXPECT_EQ(m.video.linePosition, kPictureOrigin + 8 * 320);
}

TEST_F(TextRowTrapTest, DisplayLineOneEightyFiveStillTakesTheFastPath) {
  setRow({0x07});
  m.state.displayLine = 185;
  m.video.linePosition = kPictureOrigin + 185 * 320;
  m.drawTextRow();
  EXPECT_EQ(m.cpu.regs.PC, 0x0038);
  EXPECT_EQ(m.state.displayLine, 193u);
  expectCell(picturePosition(192, 0), testPattern(7, 7));
}

struct FallbackCase {
  const char* name;
  void (*arrange)(Zx81Machine&);
};

void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

class TextRowFallbackTest : public TextRowTrapTest,
                            public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(TextRowFallbackTest, PerformsEiAndJpHl) {
  setRow(thirtyTwoCodes());
  GetParam().arrange(m);
  const uint8_t c = m.cpu.regs.C;
  const uint32_t line = m.state.displayLine;
  const BackBuffer before = m.backBuffer;
  m.drawTextRow();
  expectFallback(before, c, line);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, TextRowFallbackTest,
    ::testing::Values(
        FallbackCase{"CNotEight", [](Zx81Machine& m) { m.cpu.regs.C = 7; }},
        FallbackCase{"IxOutsideTheRom", [](Zx81Machine& m) { m.cpu.regs.IX = 0x4000; }},
        FallbackCase{"DisplayLine186", [](Zx81Machine& m) { m.state.displayLine = 186; }},
        FallbackCase{"LineStartsWithItsHalt",
                     [](Zx81Machine& m) { m.cpu.memory.bytes[0x4000] = 0x76; }},
        FallbackCase{"LineStartsWithAnInstruction",
                     [](Zx81Machine& m) { m.cpu.memory.bytes[0x4000] = 0x40; }},
        FallbackCase{"NoHaltBeforeTheTopOfTheFirstHalf",
                     [](Zx81Machine& m) {
                       m.cpu.regs.HL = 0xFFF0;
                       std::memset(m.cpu.memory.bytes + 0x7FF0, 0x01, 16);
                       m.cpu.memory.bytes[0x9000] = 0x76;  // never fetched by the line
                     }}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

TEST_F(TextRowTrapTest, TheRomsPatchReachesTheTrapThroughTheEdTable) {
  setRow({0x07});
  mem(0x0043) = 0xED;
  mem(0x0044) = 0xFD;
  m.cpu.regs.PC = 0x0043;
  m.cpu.regs.refreshCounter = 0;
  m.cpu.runInstruction();
  EXPECT_EQ(m.cpu.regs.PC, 0x0038);
  EXPECT_EQ(m.cpu.regs.refreshCounter, 2);  // ED and FD fetched
  EXPECT_EQ(m.cpu.tStateCounter, 8 * kScanLineTStates + 11);
  EXPECT_EQ(m.state.displayLine, 8u);
}

TEST_F(TextRowTrapTest, RowsFarTooLongStayInsideTheBackBuffer) {
  std::memset(m.cpu.memory.bytes + 0x4000, 0x3F, 0x3000);
  mem(0x7000) = 0x76;
  for (int row = 0; row < 8; ++row) mem(0x1E00 + 0x3F * 8 + row) = 0xFF;
  m.state.displayLine = 180;
  m.video.linePosition = kPictureOrigin + 190 * 320;
  m.drawTextRow();
  EXPECT_EQ(m.backBuffer[kBackBufferBytes - 1], kInk);
  for (uint8_t row : m.keyboardRows) EXPECT_EQ(row, 0xFF);  // the member after the buffer
  EXPECT_EQ(m.cpu.regs.PC, 0x0038);
  EXPECT_EQ(peekWord(0x6FFE), 0xF001);
}

// The ROM's line loop at 0x0038-0x0048 (with the trap at 0x0043) over three character
// rows, with whole rows through the trap and with every line run one by one: the same
// emulated time, scan line for scan line, the same picture and the same registers.
class TextRowTimeTest : public TextRowTrapTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TextRowTimeTest, RowsTakeTheTimeOfTheirLinesRunOneByOne) {
  m.textRowTrapEnabled = GetParam();
  // DEC C; JP NZ,0045; POP HL; DEC B; RET Z; SET 3,C; LD R,A; ED FD; POP DE; RET Z; JR 0041
  poke(0x0038, {0x0D, 0xC2, 0x45, 0x00, 0xE1, 0x05, 0xC8, 0xCB, 0xD9, 0xED, 0x4F, 0xED, 0xFD,
                0xD1, 0xC8, 0x18, 0xF8});
  std::vector<uint8_t> rows = thirtyTwoCodes();
  rows.push_back(0x76);
  rows.push_back(0x76);  // an empty row: the trap leaves it to the line loop
  for (uint8_t code : {0x85, 0x26, 0x07}) rows.push_back(code);
  rows.push_back(0x76);
  poke(0x4000, rows);
  Z80Registers& r = m.cpu.regs;
  r.B = 3;
  r.C = 8;
  r.A = 0xDD;
  r.SP = 0x6FFE;
  poke(0x6FFE, {0x00, 0x50});  // the display routine's return address: 0x5000
  r.PC = 0x0041;
  m.state.lineCounter = 0;

  uint64_t lines = 0;
  // The emulated time whenever a row's last interrupt has been through DEC C and JP NZ.
  // (The trap charges its row at once; the main loop ends those scan lines one per step.)
  std::vector<uint64_t> rowEnds;
  const auto now = [&] { return lines * kScanLineTStates + static_cast<uint64_t>(m.cpu.tStateCounter); };
  while (r.PC != 0x5000 && lines < 1000) {
    m.cpu.runInstruction();
    if (r.PC == 0x003C) rowEnds.push_back(now());
    if (m.cpu.tStateCounter >= kScanLineTStates) {
      m.finishScanLine();
      ++lines;
    }
  }
  // Every line ends at its scan line's end; the loop's exit (the interrupt, DEC C, JP NZ,
  // POP HL, DEC B and RET Z: 50 T-states) follows the last.
  EXPECT_EQ(now(), 24u * kScanLineTStates + 50);
  EXPECT_EQ(rowEnds, (std::vector<uint64_t>{8 * kScanLineTStates + 25, 16 * kScanLineTStates + 25, 24 * kScanLineTStates + 25}));
  EXPECT_EQ(m.state.displayLine, 24u);
  EXPECT_EQ(m.state.lineCounter, 0);
  EXPECT_EQ(r.B, 0);
  EXPECT_EQ(r.C, 0);
  EXPECT_EQ(r.SP, 0x7000);
  EXPECT_EQ(r.IFF1, 0);
  EXPECT_EQ(r.HL, 0xC026);  // after the last row's HALT
  for (uint32_t row = 0; row < 8; ++row) {
    SCOPED_TRACE(testing::Message() << "pattern row " << row);
    for (uint32_t k = 0; k < 32; ++k) expectCell(picturePosition(row, 8 * k), testPattern(k + 28, row));
    for (uint32_t column = 0; column < 256; ++column) {
      ASSERT_EQ(m.backBuffer[picturePosition(8 + row, column)], kPaper);
    }
    expectCell(picturePosition(16 + row, 0), static_cast<uint8_t>(~testPattern(5, row)));
    expectCell(picturePosition(16 + row, 8), testPattern(0x26, row));
    expectCell(picturePosition(16 + row, 16), testPattern(7, row));
  }
}

INSTANTIATE_TEST_SUITE_P(Trap, TextRowTimeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WholeRows" : "LineByLine");
                         });

}  // namespace
}  // namespace zx81::test
