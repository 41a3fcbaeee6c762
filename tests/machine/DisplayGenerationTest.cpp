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
  // 32 characters and a HALT take 132 T-states; the interrupt waits for the scan line's
  // end and then costs its own 11.
  EXPECT_EQ(m.cpu.tStateCounter, kScanLineTStates + 11);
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
  m.cpu.tStateCounter = 200;         // late in its scan line: nothing to hold
  m.cpu.runInstruction();
  EXPECT_EQ(m.cpu.regs.PC, 0x0038);
  EXPECT_EQ(m.cpu.tStateCounter, 200 + 2 * 4 + 3 * 4 + 11);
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
  // The character and 51 HALTs, 4 T-states each, fill the scan line.
  EXPECT_EQ(m.cpu.regs.refreshCounter & 0x7F, (0x60 + 51) & 0x7F);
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
  // 256 codes from 0x7F00 with interrupts off: the line ends when PC wraps to 0x0000,
  // after 256 fetches of 4 T-states, handed back to the main loop at each scan line.
  for (uint32_t a = 0x7F00; a < 0x8000; ++a) mem(a) = 0x3F;
  for (int row = 0; row < 8; ++row) mem(0x1E00 + 0x3F * 8 + row) = 0xFF;
  m.cpu.regs.IFF1 = 0;
  m.cpu.regs.refreshCounter = 0x40;
  const auto runLine = [&] {
    m.cpu.regs.PC = 0xFF00;
    do {
      if (m.cpu.tStateCounter >= kScanLineTStates) m.finishScanLine();
      m.cpu.runInstruction();
    } while (m.cpu.regs.PC >= 0x8000);
  };

  atDisplayLine(0);
  runLine();
  EXPECT_EQ(m.cpu.regs.PC, 0x0000);
  EXPECT_EQ(m.cpu.tStateCounter + kScanLineTStates * static_cast<int>(m.state.scanLineCounter), 256 * 4);
  EXPECT_EQ(m.state.displayLine, 1u);
  EXPECT_EQ(m.backBuffer[3 * 320 + 288], kInk);  // character 33 on the border
  EXPECT_EQ(m.backBuffer[4 * 320 + 0], kInk);    // character 37 on the next row

  // The last row: everything past the buffer's end is dropped (keyboardRows follows it).
  m.state.displayLine = 100;
  m.video.linePosition = 199 * 320 + 32;
  runLine();
  EXPECT_EQ(m.backBuffer[kBackBufferBytes - 1], kInk);
  for (uint8_t row : m.keyboardRows) EXPECT_EQ(row, 0xFF);

  m.video.linePosition = 0xFFFFF000u;
  const BackBuffer before = m.backBuffer;
  runLine();
  EXPECT_TRUE(m.backBuffer == before);
}

// When a line's interrupt comes, the line is held to the end of its scan line; one that
// runs past that end, or ends without the interrupt, is not.
struct LineTimeCase {
  const char* name;
  int32_t startTStates;  // the counter when the line begins
  int codes;             // character codes before the HALT
  bool interruptsOn;
  int32_t expected;  // the counter when the line has ended
};

void PrintTo(const LineTimeCase& c, std::ostream* out) { *out << c.name; }

class DisplayLineTimeTest : public DisplayLineTest,
                            public ::testing::WithParamInterface<LineTimeCase> {};

TEST_P(DisplayLineTimeTest, LineEndsAtItsScanLineEndOrLater) {
  const LineTimeCase& c = GetParam();
  if (c.interruptsOn) {
    setLine(std::vector<uint8_t>(static_cast<std::size_t>(c.codes), 0x05));
  } else {
    // JP 0x0100 after the codes, in place of the HALT: the line leaves on its own.
    poke(0x4000, std::vector<uint8_t>(static_cast<std::size_t>(c.codes), 0x05));
    poke(static_cast<uint16_t>(0x4000 + c.codes), {0xC3, 0x00, 0x01});
    m.cpu.regs.PC = 0xC000;
    m.cpu.regs.IFF1 = 0;
  }
  m.cpu.tStateCounter = c.startTStates;
  m.cpu.runInstruction();
  EXPECT_LT(m.cpu.regs.PC, 0x8000);
  EXPECT_EQ(m.cpu.tStateCounter, c.expected);
  EXPECT_EQ(m.state.displayLine, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayLineTimeTest,
    ::testing::Values(
        LineTimeCase{"EmptyLineHeld", 0, 0, true, kScanLineTStates + 11},
        LineTimeCase{"FullLineHeld", 0, 32, true, kScanLineTStates + 11},
        LineTimeCase{"EndsJustBeforeTheScanLineEnd", 75, 32, true, kScanLineTStates + 11},
        LineTimeCase{"EndsOnTheScanLineEnd", 76, 32, true, 76 + 33 * 4 + 11},
        LineTimeCase{"RunsPastTheScanLineEnd", 100, 32, true, 100 + 33 * 4 + 11},
        LineTimeCase{"LeavesWithoutTheInterrupt", 0, 32, false, 32 * 4 + 10}),
    [](const ::testing::TestParamInfo<LineTimeCase>& info) { return std::string(info.param.name); });

// Interrupts off and a HALT: the line never ends. The main loop must still end scan lines.
TEST_F(DisplayLineTest, ALineThatNeverEndsHandsBackEveryScanLine) {
  setLine({0x01, 0x02, 0x03});
  m.cpu.regs.IFF1 = 0;
  runScanLines(1000);
  EXPECT_EQ(m.state.scanLineCounter, 1000u);
  EXPECT_GE(m.cpu.regs.PC, 0x8000);
  EXPECT_TRUE(m.state.displayLineInProgress);
  EXPECT_LT(m.cpu.tStateCounter, kScanLineTStates);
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
  EXPECT_LT(m.cpu.tStateCounter, kScanLineTStates + 10);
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
  EXPECT_GE(m.cpu.tStateCounter, kScanLineTStates);
  int calls = 1;
  while (m.cpu.regs.PC >= 0x8000 && calls < 100) {
    if (m.cpu.tStateCounter >= kScanLineTStates) m.finishScanLine();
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
  // 30 x (7 + 10) for the loop, EI, two characters and the HALT: 526 T-states, in the
  // third scan line; the interrupt waits for its end (624) and costs 11.
  EXPECT_EQ(m.cpu.tStateCounter + kScanLineTStates * static_cast<int>(m.state.scanLineCounter), 3 * kScanLineTStates + 11);
}

// DI; JP 0x8004 at 0x0000 and character codes everywhere else: every display line runs
// through 32 K of memory with interrupts off and wraps back to 0x0000. Each character
// fetch takes its 4 T-states, so ten emulated seconds hold at most 3,250,000 x 10 / 4 of
// them; the run stops at the first scan line past that bound.
TEST_F(DisplayLineTest, TenSecondsThroughMemoryWithInterruptsOffFetchABoundedNumber) {
  std::memset(m.cpu.memory.bytes, 0x00, 0x8000);  // the ROM patches included
  poke(0x0000, {0xF3, 0xC3, 0x04, 0x80});
  m.cpu.regs.PC = 0x0000;
  m.state.frameCounter = 1;  // nothing drawn, as in three frames of four
  constexpr uint64_t kLines = 10 * (kTStatesPerSecond / kScanLineTStates);
  constexpr uint64_t kBound = kLines * kScanLineTStates / 4;
  const uint64_t before = m.video.charactersFetched;
  uint64_t lines = 0;
  for (; lines < kLines && m.video.charactersFetched - before <= kBound; ++lines) runScanLines(1);
  EXPECT_EQ(lines, kLines);
  EXPECT_LE(m.video.charactersFetched - before, kBound);
  // Nearly all the time goes to fetches: 14 T-states of DI and JP per 32,764 of them.
  EXPECT_GE(m.video.charactersFetched - before, kBound * 99 / 100);
  EXPECT_GT(m.state.displayLine, 240u);
}

}  // namespace
}  // namespace zx81::test
