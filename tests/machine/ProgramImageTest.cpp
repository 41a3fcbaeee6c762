// The warning for a program file whose system variables cannot describe it.

#include <gtest/gtest.h>

#include <filesystem>

#include "MachineTestSupport.h"
#include "support/SharedInputs.h"
#include "machine/ProgramImage.h"

namespace zx81::test {
namespace {

namespace fs = std::filesystem;

// An image of `count` bytes from 0x4009 with the three pointers set.
std::vector<uint8_t> imageWith(std::size_t count, uint16_t dFile, uint16_t vars, uint16_t eLine) {
  std::vector<uint8_t> image(count, 0x00);
  // Stores the low byte first at index address - 0x4009. The highest pointer, at 0x4014, fills
  // indexes 11 and 12, so count must be at least 13: nothing here checks the bounds.
  const auto set = [&image](uint16_t address, uint16_t value) {
    image[address - 0x4009] = static_cast<uint8_t>(value);
    image[address - 0x4009 + 1] = static_cast<uint8_t>(value >> 8);
  };
  set(0x400C, dFile);
  set(0x4010, vars);
  set(0x4014, eLine);
  return image;
}

// One row of the table: imageWith() writes the three pointers into a zeroed image, and the check
// has to answer with exactly the problems listed in says.
struct ImageCase {
  const char* name;
  std::size_t count;  // bytes loaded from 0x4009: the last is at 0x4009 + count - 1
  uint16_t dFile, vars, eLine;
  std::vector<std::string> says;  // one part of each problem, in order; none: no warning
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ImageCase. A failure then shows the case's name.
void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

class SystemVariablesTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(SystemVariablesTest, NamesWhatIsWrong) {
  const ImageCase& c = GetParam();
  // The image gets at least the 13 bytes that the pointers need, even for a row with a smaller
  // count. The check is still told c.count, so it judges the length the row asks for.
  const std::vector<uint8_t> image = imageWith(std::max<std::size_t>(c.count, 13), c.dFile,
                                               c.vars, c.eLine);
  const std::vector<std::string> problems = systemVariableProblems(image.data(), c.count);
  // The loop below indexes says with the positions of problems, so a difference in length has to
  // end the test here. The message reads problems[0] only when there is one.
  ASSERT_EQ(problems.size(), c.says.size()) << (problems.empty() ? "" : problems[0]);
  for (std::size_t i = 0; i < problems.size(); ++i) {
    EXPECT_NE(problems[i].find(c.says[i]), std::string::npos) << problems[i];
  }
}

// 200 bytes: the last loaded byte is at 0x40D0.
INSTANTIATE_TEST_SUITE_P(
    Images, SystemVariablesTest,
    ::testing::Values(
        ImageCase{"EndingWithELinesByte", 200, 0x4090, 0x40C0, 0x40D0, {}},
        ImageCase{"EndingJustBeforeELine", 200, 0x4090, 0x40CF, 0x40D1, {}},
        ImageCase{"NoProgramAndNoVariables", 200, 0x407D, 0x40CF, 0x40D0, {}},
        ImageCase{"DFileBelowTheProgramArea", 200, 0x4070, 0x40C0, 0x40D0,
                  {"D_FILE (0x4070) lies below the program area (0x407D)"}},
        ImageCase{"DFilePastTheFile", 200, 0x5000, 0x6000, 0x6100,
                  {"D_FILE (0x5000) lies past the bytes loaded (0x4009-0x40D0)",
                   "VARS (0x6000) lies past", "E_LINE (0x6100) lies past"}},
        ImageCase{"VarsPastTheFile", 200, 0x4090, 0x40D1, 0x40D2,
                  {"VARS (0x40D1) lies past the bytes loaded", "E_LINE (0x40D2) lies past"}},
        ImageCase{"ELineTwoPastTheFile", 200, 0x4090, 0x40C0, 0x40D2,
                  {"E_LINE (0x40D2) lies past the bytes loaded (0x4009-0x40D0)"}},
        ImageCase{"VarsBelowDFile", 200, 0x40C0, 0x4090, 0x40D0,
                  {"VARS (0x4090) is not above D_FILE (0x40C0)"}},
        ImageCase{"ELineBelowVars", 200, 0x4090, 0x40C0, 0x40A0,
                  {"E_LINE (0x40A0) is not above VARS (0x40C0)"}},
        ImageCase{"AllZero", 200, 0, 0, 0,
                  {"D_FILE (0x0000) lies below", "VARS (0x0000) is not above D_FILE",
                   "E_LINE (0x0000) is not above VARS"}},
        ImageCase{"ShorterThanTheSystemVariables", 40, 0x4090, 0x40C0, 0x40D0,
                  {"it holds 40 bytes, fewer than the 116 of the system variables"}}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

// The pointers of a program that runs although they lie past the bytes loaded: the RAM's
// repeats on a small machine bring them back, or the program starts itself before the ROM
// shows its display file. The same with neither is still said.
struct RunnableCase {
  const char* name;
  int ramKilobytes;
  uint16_t dFile, vars, eLine;
  uint16_t nextLine;  // NXTLIN
  uint16_t errSp;     // ERR_SP when the LOAD began
  bool warned;
};

void PrintTo(const RunnableCase& c, std::ostream* out) { *out << c.name; }

class RunnablePointersTest : public ::testing::TestWithParam<RunnableCase> {};

TEST_P(RunnablePointersTest, DFilePastTheBytesIsSaidOnlyWhenTheProgramCannotRun) {
  const RunnableCase& c = GetParam();
  // 200 bytes, the last at 0x40D0, with a line 10 at 0x4080; or, for the cases about the
  // stack, the bytes up to 0x438F.
  const std::size_t count = c.dFile >= 0x4300 && c.dFile < 0x4400 ? 0x4390 - 0x4009 : 200;
  std::vector<uint8_t> image = imageWith(count, c.dFile, c.vars, c.eLine);
  image[0x4029 - 0x4009] = static_cast<uint8_t>(c.nextLine);
  image[0x402A - 0x4009] = static_cast<uint8_t>(c.nextLine >> 8);
  image[0x4080 - 0x4009] = 0x00;  // line 10: its number, high byte first
  image[0x4081 - 0x4009] = 0x0A;
  image[0x4090 - 0x4009] = 0x76;  // what NXTLIN at a display file would find
  const std::vector<std::string> problems =
      systemVariableProblems(image.data(), count, LoadingMachine{c.ramKilobytes, c.errSp});
  // E_LINE past the bytes (a file cut short) is said in every case; D_FILE and VARS not.
  int pointersSaid = 0;
  for (const std::string& p : problems) {
    if (p.rfind("D_FILE", 0) == 0 || p.rfind("VARS", 0) == 0) ++pointersSaid;
  }
  EXPECT_EQ(pointersSaid, c.warned ? 2 : 0) << (problems.empty() ? "" : problems[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, RunnablePointersTest,
    ::testing::Values(
        // 16K: nothing repeats; a program saved from one of its lines goes on at the next.
        RunnableCase{"SixteenKNeitherIsSaid", 16, 0x5000, 0x5100, 0x5200, 0x4090, 0x7FFC, true},
        RunnableCase{"SixteenKStartingAtItsNextLine", 16, 0x5000, 0x5100, 0x5200, 0x4080, 0x7FFC, false},
        // 1K: 0x7C90 is 0x4090 again, inside the bytes loaded.
        RunnableCase{"OneKThroughTheRepeats", 1, 0x7C90, 0x7CC0, 0x7CD0, 0x4090, 0x43FC, false},
        RunnableCase{"OneKPastEvenThroughTheRepeats", 1, 0x7CE0, 0x7CF0, 0x7D00, 0x4090, 0x43FC, true},
        // 1K, the bytes reaching the stack: the ROM's return after LOAD is the program's.
        RunnableCase{"OneKOverTheStack", 1, 0x43A0, 0x43B0, 0x43C0, 0x4090, 0x4380, false},
        // The same file on 16K: its stack is elsewhere, and nothing repeats.
        RunnableCase{"SixteenKFileThatWouldCoverAOneKStack", 16, 0x43A0, 0x43B0, 0x43C0, 0x4090, 0x7FFC, true}),
    [](const ::testing::TestParamInfo<RunnableCase>& info) { return std::string(info.param.name); });

class ProgramImageLoadTest : public BareMachineTest {
 protected:
  // Goes through the trap as a LOAD with an empty name would: DE points at a closing quote with no
  // letters before it, so the file comes from the program name set first.
  void loadArgument(const std::string& path) {
    m.setProgramName(path);
    m.cpu.memory.bytes[0x7000] = 11;  // the empty name's quote
    m.cpu.regs.DE = 0x7000;
    m.loadTrap();
  }
  TempDir dir;
};

// Said on standard error, but loaded byte for byte all the same, with the ROM's 0 report.
TEST_F(ProgramImageLoadTest, ANonsenseFileIsLoadedAsItIsWithAWarning) {
  // Only one rule is broken: VARS lies below D_FILE, while E_LINE is above VARS and is the address
  // of the last byte loaded, 0x4009 + 199 = 0x40D0.
  std::vector<uint8_t> image = imageWith(200, 0x40C0, 0x4090, 0x40D0);
  // A value other than zero outside the pointers, at 0x409F, gives the byte comparison more to
  // find than zeros.
  image[150] = 0x5A;
  writeWholeFile(dir.file("ODD.P"), image);
  loadArgument(dir.file("ODD.P"));
  EXPECT_EQ(mem(Zx81Machine::kReportAddress), Zx81Machine::kReportOk);
  for (std::size_t i = 0; i < image.size(); ++i) ASSERT_EQ(mem(0x4009 + i), image[i]) << i;
  ASSERT_EQ(hooks.fileProblems.size(), 1u);
  const std::string& warning = hooks.fileProblems[0];
  // rfind() with position 0 can match only at the start, so this checks how the warning begins.
  EXPECT_EQ(warning.rfind("warning: " + dir.file("ODD.P") + ": VARS (0x4090) is not above", 0), 0u)
      << warning;
  EXPECT_NE(warning.find("loaded as it is"), std::string::npos) << warning;

  // Several things wrong: one line names them all.
  writeWholeFile(dir.file("ZERO.P"), std::vector<uint8_t>(200, 0));
  // Emptied so that the size of 1 below counts the second load alone.
  hooks.fileProblems.clear();
  loadArgument(dir.file("ZERO.P"));
  ASSERT_EQ(hooks.fileProblems.size(), 1u);
  for (const char* name : {"D_FILE (0x0000)", "VARS (0x0000)", "E_LINE (0x0000)"}) {
    EXPECT_NE(hooks.fileProblems[0].find(name), std::string::npos) << hooks.fileProblems[0];
  }
}

TEST_F(ProgramImageLoadTest, TheSampleProgramsGiveNoWarning) {
  for (const char* name : {"frogging.p", "dignut.p"}) {
    ZX81_REQUIRE_SAMPLE(name);
    const std::string path = test::sampleProgramPath(name);
    // Both samples run on the same fixture, so a warning from the first must not be blamed on the
    // second.
    hooks.fileProblems.clear();
    loadArgument(path);
    EXPECT_EQ(mem(Zx81Machine::kReportAddress), Zx81Machine::kReportOk) << name;
    // The streamed text is evaluated only when the expectation fails, and then the list has a
    // first element to read.
    EXPECT_TRUE(hooks.fileProblems.empty()) << name << ": " << hooks.fileProblems[0];
  }
}

// A program saved here passes its own check, on the smallest machine too.
TEST_F(ProgramImageLoadTest, AFileWrittenBySaveGivesNoWarning) {
  std::vector<uint8_t> image = imageWith(200, 0x4090, 0x40C0, 0x40D0);
  for (std::size_t i = 0; i < image.size(); ++i) mem(0x4009 + i) = image[i];
  m.programDirectory = dir.path().string();
  m.setProgramName(dir.file("MINE.P"));
  m.saveTrap();
  // SAVE writes from 0x4009 through the byte at E_LINE: 0x40D0 - 0x4009 + 1 = 200.
  ASSERT_EQ(fs::file_size(dir.file("MINE.P")), 200u);
  loadArgument(dir.file("MINE.P"));
  EXPECT_TRUE(hooks.fileProblems.empty()) << hooks.fileProblems[0];
}

}  // namespace
}  // namespace zx81::test
