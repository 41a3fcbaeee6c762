#include "MachineTestSupport.h"
#include "host/ScanCodes.h"

namespace zx81::test {
namespace {

using PortsTest = BareMachineTest;

TEST_F(PortsTest, KeyboardReadsThroughEvenPorts) {
  EXPECT_EQ(m.readPort(0xFEFE), 0x7F);
  keys[scan::RightShift] = 0x80;  // half-row 0, bit 0
  m.rebuildKeyboardRows();
  EXPECT_EQ(m.readPort(0xFEFE), 0x7E);
  EXPECT_EQ(m.readPort(0xFDFE), 0x7F);  // half-row 1 only
  EXPECT_EQ(m.readPort(0xFFFE), 0x7F);  // no half-row selected
}

TEST_F(PortsTest, AllHalfRowsReadTogetherAreAnded) {
  m.keyboardRows = {0xFE, 0xFD, 0xFF, 0xFB, 0xFF, 0xEF, 0xFF, 0x7F};
  // Bits 5 and 6 set and bit 7 clear whatever the rows hold.
  EXPECT_EQ(m.readPort(0x00FE), 0x60 | (0x1F & 0xFE & 0xFD & 0xFB & 0xEF));
  EXPECT_EQ(m.readPort(0x7FFE), 0x60 | (0x1F & 0x7F));  // half-row 7 only
}

TEST_F(PortsTest, OddPortReadsReturnFfAndLeaveVerticalSyncAlone) {
  m.keyboardRows.fill(0x00);
  EXPECT_EQ(m.readPort(0x0001), 0xFF);
  EXPECT_EQ(m.readPort(0xFEFF), 0xFF);
  EXPECT_FALSE(m.video.vsyncActive);
  m.readPort(0xFEFE);
  EXPECT_TRUE(m.video.vsyncActive);
}

TEST_F(PortsTest, NmiGeneratorPorts) {
  m.cpu.tStateCounter = 150;
  m.writePort(0x12FE, 0);
  EXPECT_TRUE(m.state.nmiGeneratorOn);
  EXPECT_EQ(m.cpu.tStateCounter, 0);
  m.cpu.tStateCounter = 90;
  m.writePort(0x00FE, 0);  // already on: the generator runs on, the line is not restarted
  EXPECT_EQ(m.cpu.tStateCounter, 90);
  m.writePort(0x34FD, 0);
  EXPECT_FALSE(m.state.nmiGeneratorOn);
  m.writePort(0x00FC, 0);
  EXPECT_FALSE(m.state.nmiGeneratorOn);
}

// Vertical sync on at scan line 10, off `length` lines later.
void runVsync(Zx81Machine& m, uint32_t length) {
  m.state.scanLineCounter = 10;
  m.readPort(0xFEFE);
  m.state.scanLineCounter = 10 + length;
  m.writePort(0x00FF, 0);
}

TEST_F(PortsTest, VerticalSyncOfThreeLinesEndsAFrameAndTwoDoesNot) {
  m.state.displayLine = 77;
  m.state.lineCounter = 5;
  m.video.linePosition = 12345;
  runVsync(m, 2);
  EXPECT_EQ(m.state.framesSeen, 0u);
  EXPECT_EQ(m.state.displayLine, 77u);
  EXPECT_EQ(m.state.lineCounter, 0);
  EXPECT_TRUE(m.state.vsyncJustEnded);
  EXPECT_EQ(m.video.vsyncChangeLine, 12u);

  m.video.screenBlanked = true;
  runVsync(m, 3);
  EXPECT_EQ(m.state.framesSeen, 1u);
  EXPECT_EQ(m.state.displayLine, 0u);
  EXPECT_EQ(m.video.linePosition, 3u * 320 + 32);
  EXPECT_FALSE(m.video.screenBlanked);
  EXPECT_EQ(m.state.frameCounter, 1);
  EXPECT_EQ(hooks.framesPresented, 1);
}

// Any OUT ends the sync, as the hardware does: a ROM may end it with the OUT that starts
// the NMI generator, or with another port's.
TEST_F(PortsTest, AnyOutEndsTheSyncAndItsFrame) {
  for (const uint16_t port : {0x00FE, 0x00FD, 0x00FB, 0x00CF, 0x0FFF}) {
    SCOPED_TRACE(port);
    m.state.nmiGeneratorOn = false;
    const uint32_t before = m.state.framesSeen;
    m.state.scanLineCounter += 100;
    m.readPort(0xFEFE);
    ASSERT_TRUE(m.video.vsyncActive);
    m.state.scanLineCounter += 3;
    m.state.lineCounter = 5;
    m.writePort(port, 0);
    EXPECT_FALSE(m.video.vsyncActive);
    EXPECT_EQ(m.state.framesSeen, before + 1);
    EXPECT_EQ(m.state.lineCounter, 0);
  }
  // Without a sync on, only port 0xFF's OUT restarts the character lines.
  m.state.lineCounter = 5;
  m.writePort(0x00CF, 0);
  EXPECT_EQ(m.state.lineCounter, 5);
}

TEST_F(PortsTest, AReadWhileTheNmiGeneratorRunsStartsNoSync) {
  m.state.nmiGeneratorOn = true;
  m.readPort(0x7FFE);  // the BREAK check of a program in SLOW mode
  EXPECT_FALSE(m.video.vsyncActive);
  m.state.nmiGeneratorOn = false;
  m.readPort(0x7FFE);
  EXPECT_TRUE(m.video.vsyncActive);
}

TEST_F(PortsTest, SyncLengthIsAnUnsignedDifferenceAcrossTheCounterWrap) {
  m.state.scanLineCounter = 0xFFFFFFFE;
  m.readPort(0xFEFE);
  m.state.scanLineCounter = 1;
  m.writePort(0x00FF, 0);
  EXPECT_EQ(m.state.framesSeen, 1u);
}

TEST_F(PortsTest, RepeatedReadsAndWritesDoNotRestartTheSync) {
  m.state.scanLineCounter = 10;
  m.readPort(0xFEFE);
  m.state.scanLineCounter = 12;
  m.readPort(0xFEFE);  // still on: the start stays at line 10
  m.state.scanLineCounter = 13;
  m.writePort(0x00FF, 0);
  EXPECT_EQ(m.state.framesSeen, 1u);
  m.state.scanLineCounter = 40;
  m.writePort(0x00FF, 0);  // already off: no second frame end
  EXPECT_EQ(m.state.framesSeen, 1u);
}

TEST_F(PortsTest, OnlyEveryFourthFrameIsPresented) {
  for (int frame = 0; frame < 4; ++frame) runVsync(m, 3);
  EXPECT_EQ(hooks.framesPresented, 1);
  EXPECT_EQ(m.state.frameCounter, 0);
  EXPECT_EQ(m.state.framesSeen, 4u);
  runVsync(m, 3);
  EXPECT_EQ(hooks.framesPresented, 2);
}

TEST_F(PortsTest, PacedEveryFrameIsDrawnAndPresented) {
  m.state.speedSetting = kSpeedPaced;
  for (int frame = 0; frame < 4; ++frame) runVsync(m, 3);
  EXPECT_EQ(hooks.framesPresented, 4);
  EXPECT_EQ(m.state.frameCounter, 0);
  // Back to unpaced from a paced frame: one in four again, starting with the next.
  m.state.speedSetting = kSpeedUnpaced;
  for (int frame = 0; frame < 4; ++frame) runVsync(m, 3);
  EXPECT_EQ(hooks.framesPresented, 5);
}

TEST_F(PortsTest, InAndOutInstructionsReachThePorts) {
  // IN A,(FE) with A = 0xFE; OUT (FE),A; OUT (FD),A.
  poke(0x4000, {0x3E, 0xFE, 0xDB, 0xFE, 0xD3, 0xFE, 0xD3, 0xFD});
  m.cpu.regs.PC = 0x4000;
  keys[scan::V] = 0x80;
  m.rebuildKeyboardRows();
  m.cpu.runInstruction();
  m.cpu.runInstruction();
  EXPECT_EQ(m.cpu.regs.A, 0x6F);
  EXPECT_TRUE(m.video.vsyncActive);
  m.cpu.runInstruction();
  EXPECT_TRUE(m.state.nmiGeneratorOn);
  EXPECT_EQ(m.cpu.tStateCounter, 0);  // the OUT's own cost is dropped
  m.cpu.runInstruction();
  EXPECT_FALSE(m.state.nmiGeneratorOn);
}

// A program that writes port 0xFE faster than once a scan line must not hold emulated time
// still: with the generator already on, the writes leave the scan line running.
struct OutLoopCase {
  const char* name;
  std::vector<uint8_t> program;  // at 0x4000
};

void PrintTo(const OutLoopCase& c, std::ostream* out) { *out << c.name; }

class OutLoopTest : public BareMachineTest, public ::testing::WithParamInterface<OutLoopCase> {};

TEST_P(OutLoopTest, ScanLinesKeepEnding) {
  poke(0x4000, GetParam().program);
  m.cpu.regs.PC = 0x4000;
  m.cpu.regs.A_ = 0x00;  // 200 short cuts, no real NMI into the empty ROM
  constexpr uint32_t kLines = 200;
  // A scan line is at most 207 T-states of instructions of 4 or more: a bound that the
  // loop would blow through if every OUT restarted the line.
  long budget = long{kLines} * 60;
  while (m.state.scanLineCounter < kLines && budget-- > 0) {
    m.cpu.runInstruction();
    if (m.cpu.tStateCounter >= kScanLineTStates) m.finishScanLine();
  }
  EXPECT_EQ(m.state.scanLineCounter, kLines);
  EXPECT_TRUE(m.state.nmiGeneratorOn);
  EXPECT_EQ(m.cpu.regs.A_, kLines);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, OutLoopTest,
    ::testing::Values(
        // OUT (FE),A; JR back
        OutLoopCase{"OutImmediate", {0xD3, 0xFE, 0x18, 0xFC}},
        // LD C,FE; OUT (C),A; JR back to the OUT
        OutLoopCase{"OutThroughC", {0x0E, 0xFE, 0xED, 0x79, 0x18, 0xFC}},
        // LD BC,00FE; OTIR over a 256-byte block, again and again
        OutLoopCase{"BlockOutput", {0x01, 0xFE, 0x00, 0x21, 0x00, 0x50, 0xED, 0xB3, 0x18, 0xF6}}),
    [](const ::testing::TestParamInfo<OutLoopCase>& info) { return std::string(info.param.name); });

TEST_F(PortsTest, SwitchingTheGeneratorBackOnRestartsTheLine) {
  m.writePort(0x00FE, 0);
  m.cpu.tStateCounter = 120;
  m.writePort(0x00FD, 0);
  m.writePort(0x00FE, 0);
  EXPECT_EQ(m.cpu.tStateCounter, 0);
}

using ScanLineTest = BareMachineTest;

TEST_F(ScanLineTest, OneScanLinePerCallHoweverLargeTheCounter) {
  m.cpu.tStateCounter = 1000;
  m.finishScanLine();
  EXPECT_EQ(m.cpu.tStateCounter, 1000 - kScanLineTStates);
  EXPECT_EQ(m.state.scanLineCounter, 1u);
  m.cpu.tStateCounter = kScanLineTStates;
  m.finishScanLine();
  EXPECT_EQ(m.cpu.tStateCounter, 0);
  EXPECT_EQ(m.state.scanLineCounter, 2u);
}

TEST_F(ScanLineTest, GeneratorOffChangesNothingButTheCounters) {
  m.cpu.regs.A_ = 0xFF;
  m.cpu.regs.PC = 0x4000;
  mem(0x4000) = 0x76;
  m.cpu.tStateCounter = 210;
  m.finishScanLine();
  EXPECT_EQ(m.cpu.regs.PC, 0x4000);
  EXPECT_EQ(m.cpu.regs.A_, 0xFF);
  EXPECT_EQ(m.cpu.tStateCounter, 210 - kScanLineTStates);
}

TEST_F(ScanLineTest, ShortCutStandsForTheNmiUntilAPrimeOverflows) {
  m.state.nmiGeneratorOn = true;
  m.cpu.regs.A_ = 0xFE;
  m.cpu.regs.F_ = 0x42;
  m.cpu.regs.PC = 0x4000;
  m.cpu.regs.SP = 0x7000;
  mem(0x4000) = 0x76;  // halted
  m.cpu.tStateCounter = kScanLineTStates;
  m.finishScanLine();
  EXPECT_EQ(m.cpu.regs.A_, 0xFF);
  EXPECT_EQ(m.cpu.regs.F_, 0x42);
  EXPECT_EQ(m.cpu.regs.PC, 0x4001);  // stepped past the HALT
  EXPECT_EQ(m.cpu.regs.SP, 0x7000);  // nothing pushed
  EXPECT_EQ(m.cpu.tStateCounter, 58);

  m.cpu.tStateCounter = kScanLineTStates;
  m.finishScanLine();
  EXPECT_EQ(m.cpu.regs.PC, 0x0066);
  EXPECT_EQ(m.cpu.regs.SP, 0x6FFE);
  EXPECT_EQ(peekWord(0x6FFE), 0x4001);
  EXPECT_EQ(m.cpu.regs.A_, 0xFF);
  EXPECT_EQ(m.cpu.tStateCounter, kNmiResponseTStates);
  EXPECT_EQ(m.state.scanLineCounter, 2u);
}

TEST_F(ScanLineTest, MainLoopCadenceEndsOneLinePer207TStates) {
  // NOPs everywhere: 51.75 per scan line, so 207 in four lines, and each line's last NOP
  // carries its excess into the next.
  m.cpu.regs.PC = 0x4000;
  runScanLines(1);
  EXPECT_EQ(m.cpu.regs.PC, 0x4000 + 52);
  EXPECT_EQ(m.cpu.tStateCounter, 1);
  runScanLines(3);
  EXPECT_EQ(m.state.scanLineCounter, 4u);
  EXPECT_EQ(m.cpu.regs.PC, 0x4000 + 207);
  EXPECT_EQ(m.cpu.tStateCounter, 0);
}

}  // namespace
}  // namespace zx81::test
