#include <filesystem>

#include "MachineTestSupport.h"
#include "host/ScanCodes.h"
#include "support/MachineRunner.h"
#include "support/ScreenReader.h"

namespace zx81::test {
namespace {

namespace fs = std::filesystem;

class RomTest : public ::testing::Test {
 protected:
  RomTest() : runner(std::make_unique<MachineRunner>()), m(runner->machine) {}

  // Start-up until the K cursor shows at the bottom left.
  void boot() {
    ASSERT_EQ(m.romBytesRead, 8192u);
    ASSERT_TRUE(runner->runUntil([&] { return runner->screenText()[23] == "k"; }, 200))
        << runner->screen();
  }
  uint16_t word(uint16_t address) const {
    return static_cast<uint16_t>(m.cpu.memory.bytes[address] |
                                 (m.cpu.memory.bytes[address + 1] << 8));
  }
  bool screenShows(const std::string& text) const {
    return runner->screen().find(text) != std::string::npos;
  }
  // Runs frames until the text shows; fails with the screen when it does not.
  void waitFor(const std::string& text, uint64_t maxFrames = 300) {
    EXPECT_TRUE(runner->runUntil([&] { return screenShows(text); }, maxFrames))
        << "waiting for \"" << text << "\" on\n" << runner->screen();
  }

  std::unique_ptr<MachineRunner> runner;
  Zx81Machine& m;
};

TEST_F(RomTest, StartsWithTheInverseKCursorAtTheBottomLeft) {
  boot();
  EXPECT_EQ(word(0x4004), 0x8000);  // RAMTOP
  const std::vector<int> codes = readScreenCodes(m, runner->hooks.lastFrame);
  EXPECT_EQ(codes[23 * 32], 0x80 | 48);  // inverse K
}

TEST_F(RomTest, PrintTwoPlusTwoShowsFour) {
  boot();
  runner->type("P2+2\n");
  waitFor("0/0");
  EXPECT_EQ(runner->screenText()[0], "4") << runner->screen();
}

TEST_F(RomTest, TypedProgramListsAndRuns) {
  boot();
  runner->type("10FI=1^43\n");   // 10 FOR I=1 TO 3
  runner->type("20PI*2\n");      // 20 PRINT I*2  (then NEXT)
  runner->type("30NI\n");        // 30 NEXT I
  waitFor("NEXT I");
  const std::vector<std::string> listing = runner->screenText();
  EXPECT_EQ(listing[0], "  10 FOR I=1 TO 3") << runner->screen();
  EXPECT_EQ(listing[1], "  20 PRINT I*2");
  EXPECT_EQ(listing[2], "  30>NEXT I");  // the current line carries the marker

  runner->type("R\n");
  waitFor("0/30");
  const std::vector<std::string> lines = runner->screenText();
  EXPECT_EQ(lines[0], "2") << runner->screen();
  EXPECT_EQ(lines[1], "4");
  EXPECT_EQ(lines[2], "6");

  runner->type("K\n");  // LIST
  waitFor("20 PRINT I*2");
  EXPECT_EQ(runner->screenText()[0], "  10 FOR I=1 TO 3") << runner->screen();
}

// A loop long enough to watch: 20 FOR I=1 TO 1000 / 30 NEXT I / 40 PRINT "X".
void typeBusyProgram(MachineRunner& runner) {
  runner.type("20FI=1^41000\n");
  runner.type("30NI\n");
  runner.type("40P\"X\"\n");
}

TEST_F(RomTest, FastBlanksThePictureWhileComputingAndSlowKeepsIt) {
  boot();
  typeBusyProgram(*runner);
  runner->type("^F\n");  // FAST
  waitFor("0/0");
  runner->type("R\n");
  runner->release(scan::Enter);
  const uint64_t framesBefore = runner->hooks.framesPresented;
  runner->runFrames(20);
  EXPECT_EQ(runner->hooks.framesPresented, framesBefore) << "FAST shows no frame while running";
  waitFor("0/40", 5000);
  EXPECT_EQ(runner->screenText()[0], "X");

  // A key that goes down within three frames of the report's first showing is lost.
  runner->runFrames(10);
  runner->type("^D\n");  // SLOW
  waitFor("0/0");
  runner->type("R\n");
  const uint64_t slowBefore = runner->hooks.framesPresented;
  runner->runFrames(20);
  EXPECT_GE(runner->hooks.framesPresented, slowBefore + 4) << "SLOW keeps the picture";
  waitFor("0/40", 10000);
  EXPECT_EQ(runner->screenText()[0], "X");
}

class RomFilesTest : public RomTest {
 protected:
  RomFilesTest() { m.programDirectory = dir.path().string(); }
  TempDir dir;
};

TEST_F(RomFilesTest, SaveWritesTheProgramAndLoadBringsItBack) {
  boot();
  runner->type("10P\"HI\"\n");
  runner->type("S\"DEMO\"\n");
  waitFor("0/0");
  const uint16_t eLine = word(0x4014);
  const std::vector<uint8_t> file = readWholeFile(dir.file("DEMO.P"));
  ASSERT_EQ(file.size(), static_cast<std::size_t>(eLine - 0x4009 + 1));
  // The program lines, from 0x407D up to the display file; 10 PRINT "HI" among them.
  const uint16_t displayFile = word(0x400C);
  ASSERT_LT(displayFile - 0x4009, static_cast<int>(file.size()));
  EXPECT_TRUE(std::equal(file.begin() + (0x407D - 0x4009), file.begin() + (displayFile - 0x4009),
                         m.cpu.memory.bytes + 0x407D));
  EXPECT_EQ(file[0x407D - 0x4009], 0x00);  // line number 10, high byte first
  EXPECT_EQ(file[0x407E - 0x4009], 0x0A);

  runner->type("A\n");  // NEW
  waitFor("k");
  runner->type("K\n");
  runner->runFrames(20);
  EXPECT_FALSE(screenShows("10 PRINT")) << runner->screen();

  runner->type("J\"DEMO\"\n");
  runner->runFrames(40);
  runner->type("R\n");
  waitFor("0/10");
  EXPECT_EQ(runner->screenText()[0], "HI") << runner->screen();
}

TEST_F(RomFilesTest, FailedLoadReportsD) {
  boot();
  runner->type("J\"NONE\"\n");
  waitFor("D/0");
}

TEST_F(RomFilesTest, SaveThatWritesNothingReportsD) {
  m.programDirectory = dir.file("missing");
  boot();
  runner->type("10P\n");
  runner->type("S\"DEMO\"\n");
  waitFor("D/0");
}

TEST_F(RomFilesTest, SaveToAnAbsoluteNameIsRefused) {
  boot();
  runner->type("S\"/ZX81ROMTEST\"\n");
  waitFor("D/0");
  EXPECT_FALSE(fs::exists("/ZX81ROMTEST.P"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(RomFilesTest, LoadWithAnEmptyNameReadsTheArgumentOrItsDot81Twin) {
  boot();
  runner->type("10P\"ONE\"\n");
  runner->type("S\"ORIG\"\n");
  waitFor("0/0");
  fs::rename(dir.file("ORIG.P"), dir.file("prog.81"));
  writeWholeFile(dir.file("prog.P"), {});  // empty: counts as not found
  m.setProgramName(dir.file("prog.P"));
  runner->type("A\n");
  waitFor("k");
  runner->type("J\"\"\n");
  runner->runFrames(40);
  runner->type("R\n");
  waitFor("0/10");
  EXPECT_EQ(runner->screenText()[0], "ONE") << runner->screen();
}

TEST_F(RomTest, FroggingLoadsThroughTheArgumentAndRuns) {
  ZX81_REQUIRE_SAMPLE("frogging.p");
  m.setProgramName(sampleProgramPath("frogging.p"));
  boot();
  runner->type("J\"\"\n");
  waitFor("0/0");
  EXPECT_EQ(m.cpu.memory.bytes[Zx81Machine::kReportAddress], Zx81Machine::kReportOk);
  runner->type("R\n");
  // The road and the frog, in graphic characters.
  waitFor("###*####");
}

TEST_F(RomTest, DignutLoadsThroughTheArgumentAndRuns) {
  ZX81_REQUIRE_SAMPLE("dignut.p");
  m.setProgramName(sampleProgramPath("dignut.p"));
  boot();
  runner->type("J\"\"\n");
  waitFor("0/0");
  runner->type("R\n");
  waitFor("PRESS E TO START");
  EXPECT_NE(runner->screen().find("GAME DEMO"), std::string::npos) << runner->screen();
  runner->type("E");
  EXPECT_TRUE(runner->runUntil([&] { return !screenShows("PRESS E TO START"); }, 300))
      << runner->screen();
}

TEST_F(RomTest, TenEmulatedSecondsWithoutAnIllegalInstruction) {
  EXPECT_NO_THROW(runner->runScanLines(10 * kTStatesPerSecond / kScanLineTStates));
  EXPECT_EQ(word(0x4004), 0x8000);
  EXPECT_GE(runner->hooks.framesPresented, 100u);
  EXPECT_EQ(runner->screenText()[23], "k");
}

}  // namespace
}  // namespace zx81::test
