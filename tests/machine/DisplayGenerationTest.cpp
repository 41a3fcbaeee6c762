#include <cstring>

#include "DisplayTestSupport.h"

namespace zx81::test {
namespace {

class DisplayLineTest : public DisplayTest {
 protected:
  // A display-file line of the given codes and its HALT at 0x4000, PC on it, and the
  // refresh counter set so that bit 6 clears at the HALT's first execution.
  void setLine(const std::vector<uint8_t>& codes) {
    poke(0x4000, codes);
    mem(0x4000 + codes.size()) = 0x76;
    m.cpu.regs.PC = 0xC000;
    m.cpu.regs.refreshCounter = static_cast<uint8_t>(0x80 - codes.size() - 1);
  }
  void atDisplayLine(uint32_t line) {
    m.state.displayLine = line;
    m.video.linePosition = 3 * 320 + 32 + line * 320;
  }
};

TEST_F(DisplayLineTest, ThirtyTwoCharactersAndTheirHaltMakeOneLine) {
  std::vector<uint8_t> codes;
  for (int k = 0; k < 32; ++k) codes.push_back(static_cast<uint8_t>(k + 20));
  setLine(codes);
  m.state.lineCounter = 2;
  m.cpu.runInstruction();

  EXPECT_EQ(m.cpu.regs.PC, 0x0038);
  EXPECT_EQ(m.cpu.regs.SP, 0x6FFE);
  EXPECT_EQ(peekWord(0x6FFE), 0xC021);  // after the HALT, bit 15 set
  EXPECT_EQ(m.cpu.regs.IFF1, 0);
  EXPECT_EQ(m.cpu.tStateCounter, 4 + 11);  // one HALT and the interrupt; characters are free
  for (int k = 0; k < 32; ++k) expectCell(picturePosition(0, 8 * k), testPattern(k + 20, 2));
  EXPECT_EQ(m.backBuffer[3 * 320 + 31], kBorder);
  EXPECT_EQ(m.backBuffer[3 * 320 + 288], kBorder);
  EXPECT_EQ(m.backBuffer[4 * 320 + 32], kBorder);
  EXPECT_EQ(m.state.lineCounter, 3);
  EXPECT_EQ(m.state.displayLine, 1u);
  EXPECT_EQ(m.video.linePosition, 4u * 320 + 32);
  EXPECT_FALSE(m.state.displayLineInProgress);
}

TEST_F(DisplayLineTest, HaltRepeatsUntilRefreshBitSixClears) {
  setLine({1, 2});
  m.cpu.regs.refreshCounter = 0x7B;  // three HALTs: 0x7E, 0x7F, 0x80
  m.cpu.runInstruction();
  EXPECT_EQ(m.cpu.regs.PC, 0x0038);
  EXPECT_EQ(m.cpu.tStateCounter, 3 * 4 + 11);
  EXPECT_EQ(peekWord(0x6FFE), 0xC003);
}

TEST_F(DisplayLineTest, InverseCodesDrawTheInvertedPattern) {
  setLine({0x80, 0x00, 0xA6});
  m.cpu.runInstruction();
  expectCell(picturePosition(0, 0), static_cast<uint8_t>(~testPattern(0, 0)));
  expectCell(picturePosition(0, 8), testPattern(0, 0));
  expectCell(picturePosition(0, 16), static_cast<uint8_t>(~testPattern(0x26, 0)));
}

TEST_F(DisplayLineTest, PatternRowComesFromTheLineCounter) {
  setLine({0x26});
  mem(0x1F33) = 0xC3;  // 0x1E00 + 0x26 * 8 + 3
  m.state.lineCounter = 3;
  m.cpu.runInstruction();
  expectCell(picturePosition(0, 0), 0xC3);
}

TEST_F(DisplayLineTest, OddIRegisterUsesTheEvenPage) {
  setLine({0x05});
  m.cpu.regs.I = 0x1F;
  m.cpu.runInstruction();
  expectCell(picturePosition(0, 0), testPattern(5, 0));
}

TEST_F(DisplayLineTest, PatternsFromRamTakeTheRefreshAddress) {
  poke(0x5000, {0x80, 0x05, 0x76});
  m.cpu.regs.PC = 0xD000;
  m.cpu.regs.I = 0x40;
  m.cpu.regs.refreshCounter = 0x5F;  // with bit 7 kept at 0x80: refresh addresses 0x40DF, 0x40E0
  mem(0x40DF) = 0xF0;
  mem(0x40E0) = 0x0F;
  m.cpu.runInstruction();
  expectCell(picturePosition(0, 0), 0xF0);  // not inverted despite bit 7 of the code
  expectCell(picturePosition(0, 8), 0x0F);
}

TEST_F(DisplayLineTest, CharacterFetchesKeepTheRefreshCounterAtSevenBits) {
  poke(0x4000, {0x01, 0x76});
  m.cpu.regs.PC = 0xC000;
  m.cpu.regs.IFF1 = 0;
  m.cpu.regs.refreshCounter = 0xDF;
  m.state.frameCounter = 1;
  m.cpu.runInstruction();  // the line does not end; it hands back after a scan line
  EXPECT_EQ(m.cpu.regs.refreshCounter & 0x7F, (0x60 + 52) & 0x7F);
}

TEST_F(DisplayLineTest, UndrawnFramesRunTheSameWithoutTouchingTheBackBuffer) {
  const Z80Registers start = m.cpu.regs;
  auto runLine = [&](uint8_t frame) {
    m.cpu.regs = start;
    m.cpu.tStateCounter = 0;
    atDisplayLine(0);
    m.state.lineCounter = 1;
    m.state.frameCounter = frame;
    setLine(std::vector<uint8_t>(32, 0x17));
    m.cpu.runInstruction();
  };
  runLine(0);
  const Z80Registers drawn = m.cpu.regs;
  const int32_t drawnTStates = m.cpu.tStateCounter;
  expectCell(picturePosition(0, 0), testPattern(0x17, 1));

  m.fillPaper();
  const BackBuffer before = m.backBuffer;
  runLine(1);
  EXPECT_TRUE(m.backBuffer == before);
  EXPECT_EQ(0, std::memcmp(&drawn, &m.cpu.regs, sizeof drawn));
  EXPECT_EQ(m.cpu.tStateCounter, drawnTStates);
  EXPECT_EQ(m.state.displayLine, 1u);
  EXPECT_EQ(m.state.lineCounter, 2);
}

TEST_F(DisplayLineTest, LineOneNinetyThreeIsDrawnAndOneNinetyFourIsNot) {
  setLine({0x21});
  atDisplayLine(193);
  m.cpu.runInstruction();
  expectCell(picturePosition(193, 0), testPattern(0x21, 0));

  const BackBuffer before = m.backBuffer;
  setLine({0x21});
  m.cpu.regs.IFF1 = 1;
  m.cpu.regs.SP = 0x7000;
  m.cpu.runInstruction();
  EXPECT_EQ(m.state.displayLine, 195u);
  EXPECT_EQ(m.cpu.regs.PC, 0x0038);
  EXPECT_TRUE(m.backBuffer == before);
}

TEST_F(DisplayLineTest, TwoLinesAfterVerticalSyncUseLineCounterZero) {
  m.state.lineCounter = 5;
  m.writePort(0x00FF, 0);  // end of vertical sync
  for (int line = 0; line < 3; ++line) {
    setLine({0x09});
    m.cpu.regs.IFF1 = 1;
    m.cpu.runInstruction();
  }
  const int rows[3] = {0, 0, 1};
  for (int line = 0; line < 3; ++line) {
    SCOPED_TRACE(line);
    // linePosition was left where the reset put it: row 3.
    expectCell(picturePosition(static_cast<uint32_t>(line), 0), testPattern(9, rows[line]));
  }
  EXPECT_EQ(m.state.lineCounter, 2);
}

TEST_F(DisplayLineTest, LongLinesRunOnToTheNextRowAndStopAtTheBufferEnd) {
  // 256 codes from 0x7F00 with interrupts off: the line ends when PC wraps to 0x0000.
  for (uint32_t a = 0x7F00; a < 0x8000; ++a) mem(a) = 0x3F;
  for (int row = 0; row < 8; ++row) mem(0x1E00 + 0x3F * 8 + row) = 0xFF;
  m.cpu.regs.IFF1 = 0;
  m.cpu.regs.PC = 0xFF00;
  m.cpu.regs.refreshCounter = 0x40;

  atDisplayLine(0);
  m.cpu.runInstruction();
  EXPECT_EQ(m.cpu.regs.PC, 0x0000);
  EXPECT_EQ(m.cpu.tStateCounter, 0);
  EXPECT_EQ(m.backBuffer[3 * 320 + 288], kInk);  // character 33 on the border
  EXPECT_EQ(m.backBuffer[4 * 320 + 0], kInk);    // character 37 on the next row

  // The last row: everything past the buffer's end is dropped (keyboardRows follows it).
  m.cpu.regs.PC = 0xFF00;
  m.state.displayLine = 100;
  m.video.linePosition = 199 * 320 + 32;
  m.cpu.runInstruction();
  EXPECT_EQ(m.backBuffer[kBackBufferBytes - 1], kInk);
  for (uint8_t row : m.keyboardRows) EXPECT_EQ(row, 0xFF);

  m.cpu.regs.PC = 0xFF00;
  m.video.linePosition = 0xFFFFF000u;
  const BackBuffer before = m.backBuffer;
  m.cpu.runInstruction();
  EXPECT_TRUE(m.backBuffer == before);
}

// Interrupts off and a HALT: the line never ends. The main loop must still end scan lines.
TEST_F(DisplayLineTest, ALineThatNeverEndsHandsBackEveryScanLine) {
  setLine({0x01, 0x02, 0x03});
  m.cpu.regs.IFF1 = 0;
  runScanLines(1000);
  EXPECT_EQ(m.state.scanLineCounter, 1000u);
  EXPECT_GE(m.cpu.regs.PC, 0x8000);
  EXPECT_TRUE(m.state.displayLineInProgress);
  EXPECT_LT(m.cpu.tStateCounter, 208);
  EXPECT_EQ(m.state.displayLine, 0u);
  expectCell(picturePosition(0, 16), testPattern(3, 0));
}

TEST_F(DisplayLineTest, ALoopAboveTheTopNeverEndingHandsBackToo) {
  poke(0x4000, {0xC3, 0x00, 0xC0});  // JP 0xC000
  m.cpu.regs.PC = 0xC000;
  m.cpu.regs.IFF1 = 0;
  runScanLines(500);
  EXPECT_EQ(m.state.scanLineCounter, 500u);
  EXPECT_EQ(m.cpu.regs.PC, 0xC000);
  EXPECT_LT(m.cpu.tStateCounter, 208 + 10);
}

// A line that takes longer than a scan line but ends: handed back and continued, it ends
// with the same picture and registers as in one go.
TEST_F(DisplayLineTest, ALongLineThatEndsIsContinuedWhereItStopped) {
  // SUB 1; JP NZ,0xC000 thirty times with interrupts off, then EI, two codes, HALT.
  poke(0x4000, {0xD6, 0x01, 0xC2, 0x00, 0xC0, 0xFB, 0x01, 0x02, 0x76});
  m.cpu.regs.A = 30;
  m.cpu.regs.IFF1 = m.cpu.regs.IFF2 = 0;
  m.cpu.regs.PC = 0xC000;
  m.cpu.regs.refreshCounter = 0x40;  // 0x7D after the EI: the first HALT takes it to 0x80
  m.state.lineCounter = 4;

  m.cpu.runInstruction();
  EXPECT_TRUE(m.state.displayLineInProgress);
  EXPECT_GE(m.cpu.regs.PC, 0x8000);
  EXPECT_GE(m.cpu.tStateCounter, 208);
  int calls = 1;
  while (m.cpu.regs.PC >= 0x8000 && calls < 100) {
    if (m.cpu.tStateCounter >= 208) m.finishScanLine();
    m.cpu.runInstruction();
    ++calls;
  }
  EXPECT_GT(calls, 2);
  EXPECT_EQ(m.cpu.regs.PC, 0x0038);
  EXPECT_EQ(peekWord(0x6FFE), 0xC009);
  EXPECT_EQ(m.cpu.regs.A, 0);
  EXPECT_EQ(m.state.displayLine, 1u);
  EXPECT_EQ(m.state.lineCounter, 5);
  EXPECT_FALSE(m.state.displayLineInProgress);
  expectCell(picturePosition(0, 0), testPattern(1, 4));
  expectCell(picturePosition(0, 8), testPattern(2, 4));
  for (int column = 16; column < 256; ++column) {
    ASSERT_EQ(m.backBuffer[picturePosition(0, static_cast<uint32_t>(column))], kPaper);
  }
  // 30 x (7 + 10) for the loop, EI, HALT, the interrupt; less the scan lines taken off.
  const int total = 30 * 17 + 4 + 4 + 11;
  EXPECT_EQ(m.cpu.tStateCounter + 208 * static_cast<int>(m.state.scanLineCounter), total);
}

}  // namespace
}  // namespace zx81::test
