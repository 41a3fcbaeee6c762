#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "MachineTestSupport.h"
#include "machine/tape/TapeRecorder.h"
#include "support/HostileFiles.h"

namespace zx81::test {
namespace {

namespace fs = std::filesystem;

// ZX81 character codes of an ASCII text; the last one gets bit 7, as the ROM marks it.
std::vector<uint8_t> zx81Name(const std::string& text, bool markEnd = true) {
  static const std::string symbols = "\"`$:?()><=+-*/;,.";
  std::vector<uint8_t> codes;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') codes.push_back(static_cast<uint8_t>(38 + c - 'A'));
    else if (c >= '0' && c <= '9') codes.push_back(static_cast<uint8_t>(28 + c - '0'));
    else if (c == ' ') codes.push_back(0);
    else if (c == '#') codes.push_back(5);  // a graphic character
    else codes.push_back(static_cast<uint8_t>(11 + symbols.find(c)));
  }
  if (markEnd && !codes.empty()) codes.back() |= 0x80;
  return codes;
}

constexpr uint16_t kNameAddress = 0x7000;

class ProgramFilesTest : public BareMachineTest {
 protected:
  void nameAtDe(const std::vector<uint8_t>& codes) {
    poke(kNameAddress, codes);
    m.cpu.regs.DE = kNameAddress;
  }
  void setELine(uint16_t eLine) {
    mem(0x4014) = static_cast<uint8_t>(eLine);
    mem(0x4015) = static_cast<uint8_t>(eLine >> 8);
  }
  void fillProgram(uint16_t from, uint32_t to) {
    for (uint32_t a = from; a < to; ++a) mem(a) = static_cast<uint8_t>(a * 13 + (a >> 8));
  }
  void save(const std::string& name) {
    poke(0x7100, zx81Name(name));
    m.cpu.regs.HL = 0x7100;
    m.saveNameTrap();
    m.saveTrap();
  }
  void load(const std::string& name) {
    if (name.empty()) {
      nameAtDe({11});
    } else {
      nameAtDe(zx81Name(name));
    }
    m.loadTrap();
  }
  uint8_t report() { return mem(Zx81Machine::kReportAddress); }

  TempDir dir;
};

struct PathCase {
  const char* name;
  std::string zx81Text;   // converted from ZX81 codes when set
  std::string argument;   // the command-line argument otherwise
  std::string directory;  // programDirectory
  std::string pPath;
  std::string path81;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class ProgramPathTest : public ProgramFilesTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(ProgramPathTest, BuildsThesePaths) {
  const PathCase& c = GetParam();
  m.programDirectory = c.directory;
  if (!c.zx81Text.empty()) {
    nameAtDe(zx81Name(c.zx81Text));
    m.convertProgramName();
  } else {
    m.setProgramName(c.argument);
  }
  EXPECT_EQ(m.buildProgramPath("P"), c.pPath);
  EXPECT_EQ(m.buildProgramPath("81"), c.path81);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ProgramPathTest,
    ::testing::Values(
        PathCase{"Plain", "ABC", "", "", "ABC.P", "ABC.81"},
        PathCase{"DigitsAndSigns", "A1+B$", "", "", "A1+B$.P", "A1+B$.81"},
        PathCase{"PoundBecomesDollar", "`", "", "", "$.P", "$.81"},
        PathCase{"SpaceEndsTheFileName", "MY GAME", "", "", "MY.P", "MY.81"},
        PathCase{"FullStopEndsTheFileName", "GAME.81", "", "", "GAME.P", "GAME.81"},
        PathCase{"GraphicEndsTheFileName", "AB#C", "", "", "AB.P", "AB.81"},
        PathCase{"SubdirectoryStaysInside", "X/Y", "", "", "X/Y.P", "X/Y.81"},
        PathCase{"InsideTheProgramDirectory", "ABC", "", "/tmp/progs", "/tmp/progs/ABC.P",
                 "/tmp/progs/ABC.81"},
        PathCase{"DirectoryWithTrailingSlash", "ABC", "", "progs/", "progs/ABC.P",
                 "progs/ABC.81"},
        PathCase{"AbsoluteNameRefused", "/X", "", "", "", ""},
        PathCase{"AbsoluteNameRefusedInADirectory", "/ETC/X", "", "/tmp/progs", "", ""},
        PathCase{"DrivePrefixRefused", "C:X", "", "", "", ""},
        PathCase{"ClimbingNameRefused", "../X", "", "", "", ""},
        PathCase{"LeadingFullStopsRefused", "..X", "", "", "", ""},
        PathCase{"LeadingSpaceRefused", " X", "", "", "", ""},
        PathCase{"FullStopAloneRefused", ".", "", "", "", ""},
        PathCase{"NameEndingInASlashRefused", "X/", "", "", "", ""},
        PathCase{"EmptyArgumentIsNoName", "", "", "", "", ""},
        PathCase{"ArgumentWithExtension", "", "PROGS/DEMO.P", "", "PROGS/DEMO.P",
                 "PROGS/DEMO.81"},
        PathCase{"ArgumentIgnoresTheProgramDirectory", "", "DEMO.P", "/tmp/progs", "DEMO.P",
                 "DEMO.81"},
        PathCase{"ArgumentKeepsDottedDirectories", "", "/work/a.b/frog.p", "",
                 "/work/a.b/frog.P", "/work/a.b/frog.81"},
        PathCase{"ArgumentMayClimb", "", "../games/x.p", "", "../games/x.P", "../games/x.81"},
        PathCase{"ArgumentStartingWithAFullStop", "", ".hidden", "", ".hidden.P", ".hidden.81"},
        PathCase{"ArgumentKeepsItsSpaces", "", "my prog.p", "", "my prog.P", "my prog.81"},
        PathCase{"ArgumentWithSeveralFullStops", "", "cassette5.b.2.dodgems.p", "",
                 "cassette5.b.2.dodgems.P", "cassette5.b.2.dodgems.81"},
        PathCase{"ArgumentWithoutExtension", "", "games/demo", "", "games/demo.P",
                 "games/demo.81"},
        PathCase{"ArgumentNamingADirectory", "", "games/", "", "", ""}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(ContainedPathTest, Cases) {
  EXPECT_TRUE(isContainedPath("ABC.P"));
  EXPECT_TRUE(isContainedPath("A/B.P"));
  EXPECT_TRUE(isContainedPath(".P"));
  EXPECT_FALSE(isContainedPath("/ABC.P"));
  EXPECT_FALSE(isContainedPath("\\ABC.P"));
  EXPECT_FALSE(isContainedPath("C:ABC.P"));
  EXPECT_FALSE(isContainedPath("../ABC.P"));
  EXPECT_FALSE(isContainedPath("A/../../B.P"));
  EXPECT_FALSE(isContainedPath("A\\.."));
}

TEST_F(ProgramFilesTest, InitialNameIsTheOnlyArgument) {
  const char* one[] = {"zx81", "GAME.P"};
  m.initProgramName(2, one);
  EXPECT_EQ(m.programName(), "GAME.P");
  const char* two[] = {"zx81", "A.P", "B.P"};
  m.initProgramName(3, two);
  EXPECT_EQ(m.programName(), "");
  const char* none[] = {"zx81"};
  m.initProgramName(1, none);
  EXPECT_EQ(m.programName(), "");
}

TEST_F(ProgramFilesTest, EmptyNameKeepsTheCurrentOne) {
  m.setProgramName("FROM.P");
  nameAtDe({11, 0x80 | 38});
  m.convertProgramName();
  EXPECT_EQ(m.programName(), "FROM.P");
  nameAtDe(zx81Name("NEW"));
  m.convertProgramName();
  EXPECT_EQ(m.programName(), "NEW");
}

// A name is never cut to fit: 124 characters fill the path buffer, and a longer name is
// refused, so that two long names never share a file.
TEST_F(ProgramFilesTest, NamesLongerThanTheLimitAreRefusedNotCut) {
  m.programDirectory = dir.path().string();
  setELine(0x4100);
  for (std::size_t length : {124u, 125u, 126u, 127u, 128u, 200u}) {
    SCOPED_TRACE(length);
    hooks.fileProblems.clear();
    save(std::string(length, 'Q'));
    EXPECT_EQ(m.programName(), std::string(std::min<std::size_t>(length, 127), 'Q'));
    if (length == 124) {
      EXPECT_EQ(report(), Zx81Machine::kReportOk);
      EXPECT_EQ(m.buildProgramPath("81"), dir.file(std::string(124, 'Q') + ".81"));
    } else {
      EXPECT_EQ(report(), Zx81Machine::kReportFailed);
      EXPECT_EQ(m.buildProgramPath("P"), "");
      ASSERT_EQ(hooks.fileProblems.size(), 1u);
      const std::string& problem = hooks.fileProblems[0];
      EXPECT_NE(problem.find("longer than the 124 characters allowed"), std::string::npos)
          << problem;
      // The buffer holds 127 characters of a longer name: a count taken from it would be
      // wrong for 128 and 200.
      EXPECT_EQ(problem.find("127 characters"), std::string::npos) << problem;
    }
  }
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{std::string(124, 'Q') + ".P"});
}

TEST_F(ProgramFilesTest, NameWithoutAnEndRunningOffTheTopIsBounded) {
  for (uint32_t a = 0xFFF0; a < 0x10000; ++a) mem(a) = 38;  // A, no bit 7
  for (uint32_t a = 0; a < 0x100; ++a) mem(a) = 0x00;  // spaces on from 0x0000, no end
  m.cpu.regs.DE = 0xFFF0;
  m.convertProgramName();
  EXPECT_EQ(m.programName().size(), 127u);
  EXPECT_EQ(m.buildProgramPath("P"), std::string(16, 'A') + ".P");
}

TEST_F(ProgramFilesTest, SaveNameTrapTakesTheNameAtHl) {
  poke(0x7100, zx81Name("DEMO"));
  m.cpu.regs.HL = 0x7100;
  m.cpu.regs.DE = 0x1234;
  m.saveNameTrap();
  EXPECT_EQ(m.programName(), "DEMO");
  EXPECT_EQ(m.cpu.regs.DE, 1);
  EXPECT_EQ(m.cpu.regs.HL, 0x7100);
}

TEST_F(ProgramFilesTest, SaveWritesTheProgramUpToAndIncludingELine) {
  m.programDirectory = dir.path().string();
  fillProgram(0x4009, 0x4500);
  setELine(0x4400);
  m.cpu.tStateCounter = 17;
  save("DEMO");
  EXPECT_EQ(report(), Zx81Machine::kReportOk);
  EXPECT_EQ(m.cpu.regs.PC, 0x03A6);
  EXPECT_EQ(m.cpu.tStateCounter, 17);
  const std::vector<uint8_t> file = readWholeFile(dir.file("DEMO.P"));
  ASSERT_EQ(file.size(), 1016u);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), m.cpu.memory.bytes + 0x4009));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"DEMO.P"});
}

TEST_F(ProgramFilesTest, SaveWithELineBelowTheProgramStopsAtTheTopOfMemory) {
  m.programDirectory = dir.path().string();
  fillProgram(0x4009, 0x10000);
  setELine(0x4000);  // the count wraps to 0xFFF8
  save("WRAP");
  EXPECT_EQ(report(), Zx81Machine::kReportOk);
  const std::vector<uint8_t> file = readWholeFile(dir.file("WRAP.P"));
  ASSERT_EQ(file.size(), 0x10000u - 0x4009);
  EXPECT_EQ(file.back(), mem(0xFFFF));
}

TEST_F(ProgramFilesTest, SaveThatCannotWriteReportsFailure) {
  m.programDirectory = dir.file("no-such-directory");
  setELine(0x4100);
  save("DEMO");
  EXPECT_EQ(report(), Zx81Machine::kReportFailed);
  EXPECT_EQ(m.cpu.regs.PC, 0x03A6);
  ASSERT_EQ(hooks.fileProblems.size(), 1u);
  EXPECT_NE(hooks.fileProblems[0].find(dir.file("no-such-directory/DEMO.P")), std::string::npos)
      << hooks.fileProblems[0];
}

TEST_F(ProgramFilesTest, FailedSaveKeepsTheOldFileAndReportsFailure) {
  m.programDirectory = dir.path().string();
  const std::vector<uint8_t> old(600, 0xAB);
  writeWholeFile(dir.file("DEMO.P"), old);
  fillProgram(0x4009, 0x6000);
  setELine(0x5000);
  // SIGXFSZ at its default: the SAVE itself must keep it from ending the process.
  std::signal(SIGXFSZ, SIG_DFL);
  {
    ScopedFileSizeLimit limit(1024);
    save("DEMO");
  }
  EXPECT_EQ(report(), Zx81Machine::kReportFailed);
  EXPECT_EQ(readWholeFile(dir.file("DEMO.P")), old);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"DEMO.P"});
  ASSERT_EQ(hooks.fileProblems.size(), 1u);
  EXPECT_NE(hooks.fileProblems[0].find(std::strerror(EFBIG)), std::string::npos)
      << hooks.fileProblems[0];
}

TEST_F(ProgramFilesTest, NamesLeadingOutsideTheDirectoryAreRefused) {
  m.programDirectory = dir.path().string();
  setELine(0x4100);
  // Without the check this would be a plain file name on this host.
  save("A:X");
  EXPECT_EQ(report(), Zx81Machine::kReportFailed);
  EXPECT_TRUE(fs::is_empty(dir.path()));

  save("/ZX81ABSOLUTETEST");
  EXPECT_EQ(report(), Zx81Machine::kReportFailed);
  EXPECT_FALSE(fs::exists("/ZX81ABSOLUTETEST.P"));
  ASSERT_EQ(hooks.fileProblems.size(), 2u);
  EXPECT_NE(hooks.fileProblems[1].find("/ZX81ABSOLUTETEST\" refused"), std::string::npos)
      << hooks.fileProblems[1];

  writeWholeFile(dir.file("A:X.P"), {1, 2, 3});
  mem(0x4009) = 0x77;
  load("A:X");
  EXPECT_EQ(report(), Zx81Machine::kReportFailed);
  EXPECT_EQ(mem(0x4009), 0x77);
}

TEST_F(ProgramFilesTest, LoadReadsTheFileAndReturnsIntoTheRom) {
  m.programDirectory = dir.path().string();
  writeWholeFile(dir.file("GAME.P"), {0x00, 0x11, 0x22, 0x33});
  m.state.lineCounter = 4;
  m.state.scanLineCounter = 50;
  load("GAME");
  EXPECT_EQ(report(), Zx81Machine::kReportOk);
  EXPECT_EQ(m.cpu.regs.PC, 0x03A6);
  EXPECT_EQ(mem(0x4009), 0x00);
  EXPECT_EQ(mem(0x400C), 0x33);
  EXPECT_EQ(mem(0x400D), 0x00);
  // The port read and write: vertical sync on and off again, the line counter restarted.
  EXPECT_FALSE(m.video.vsyncActive);
  EXPECT_EQ(m.video.vsyncChangeLine, 50u);
  EXPECT_EQ(m.state.lineCounter, 0);
  EXPECT_TRUE(m.state.vsyncJustEnded);
  EXPECT_EQ(m.programName(), "GAME");
  // Four bytes cannot hold the system variables: that, and nothing else, is said.
  ASSERT_EQ(hooks.fileProblems.size(), 1u);
  EXPECT_EQ(hooks.fileProblems[0].rfind("warning: ", 0), 0u) << hooks.fileProblems[0];
  EXPECT_NE(hooks.fileProblems[0].find("fewer than the 116"), std::string::npos)
      << hooks.fileProblems[0];
}

TEST_F(ProgramFilesTest, LoadTriesTheDot81FileWhenThePFileIsEmptyOrMissing) {
  m.programDirectory = dir.path().string();
  writeWholeFile(dir.file("GAME.P"), {});
  writeWholeFile(dir.file("GAME.81"), {0x42});
  load("GAME");
  EXPECT_EQ(report(), Zx81Machine::kReportOk);
  EXPECT_EQ(mem(0x4009), 0x42);

  writeWholeFile(dir.file("OTHER.81"), {0x43});
  load("OTHER");
  EXPECT_EQ(mem(0x4009), 0x43);
}

TEST_F(ProgramFilesTest, LoadFindsALowerCaseExtension) {
  m.setProgramName(dir.file("frog.p"));
  writeWholeFile(dir.file("frog.p"), {0x44});
  load("");
  EXPECT_EQ(report(), Zx81Machine::kReportOk);
  EXPECT_EQ(mem(0x4009), 0x44);
}

TEST_F(ProgramFilesTest, LoadWithoutAFileReportsFailureAndLeavesMemory) {
  m.programDirectory = dir.path().string();
  mem(0x4009) = 0x77;
  load("NOTHING");
  EXPECT_EQ(report(), Zx81Machine::kReportFailed);
  EXPECT_EQ(m.cpu.regs.PC, 0x03A6);
  EXPECT_EQ(mem(0x4009), 0x77);
  ASSERT_EQ(hooks.fileProblems.size(), 1u);
  EXPECT_NE(hooks.fileProblems[0].find(dir.file("NOTHING.81")), std::string::npos)
      << hooks.fileProblems[0];
}

TEST_F(ProgramFilesTest, LoadOfALargeFileStopsAtTheTopOfMemory) {
  m.programDirectory = dir.path().string();
  std::vector<uint8_t> big(60000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  writeWholeFile(dir.file("BIG.P"), big);
  load("BIG");
  EXPECT_EQ(report(), Zx81Machine::kReportOk);
  EXPECT_EQ(mem(0xFFFF), big[0xFFFF - 0x4009]);
  // Loaded as far as memory goes, and the user is told the rest was left out (and, after
  // that, what is wrong with the system variables of these made-up bytes).
  ASSERT_GE(hooks.fileProblems.size(), 1u);
  EXPECT_NE(hooks.fileProblems[0].find("60000 bytes; only the first 49143"), std::string::npos)
      << hooks.fileProblems[0];
  for (std::size_t i = 1; i < hooks.fileProblems.size(); ++i) {
    EXPECT_EQ(hooks.fileProblems[i].rfind("warning: ", 0), 0u) << hooks.fileProblems[i];
  }
  EXPECT_EQ(mem(AddressSpace::kGuard), mem(0x0000));
}

TEST_F(ProgramFilesTest, EmptyNameUsesTheLastNameOrTheArgument) {
  m.setProgramName(dir.file("ARG.P"));
  writeWholeFile(dir.file("ARG.P"), {0x01});
  load("");
  EXPECT_EQ(mem(0x4009), 0x01);

  m.programDirectory = dir.path().string();
  writeWholeFile(dir.file("ABC.P"), {0x02});
  load("ABC");
  EXPECT_EQ(mem(0x4009), 0x02);
  mem(0x4009) = 0;
  load("");
  EXPECT_EQ(mem(0x4009), 0x02);

  setELine(0x4009);
  mem(0x4009) = 0x03;
  save("SAVED");
  mem(0x4009) = 0;
  load("");
  EXPECT_EQ(report(), Zx81Machine::kReportOk);
  EXPECT_EQ(mem(0x4009), 0x03);
  EXPECT_EQ(readWholeFile(dir.file("SAVED.P")).size(), 1u);
}

// ---- SAVE without a name of its own ----

struct SavePathCase {
  const char* name;
  std::string argument;  // the PROGRAM argument, the last name used
  std::string written;   // relative to programDirectory; empty: refused
  bool noted;            // told on standard error that it is not the argument's own path
};

void PrintTo(const SavePathCase& c, std::ostream* out) { *out << c.name; }

class SavePathTest : public ::testing::TestWithParam<SavePathCase> {};

TEST_P(SavePathTest, StaysInsideTheStartDirectory) {
  const SavePathCase& c = GetParam();
  const ProgramPath path = savePathFor(c.argument, false, "/start");
  if (c.written.empty()) {
    EXPECT_FALSE(path.usable());
    return;
  }
  ASSERT_TRUE(path.usable()) << path.refusal;
  EXPECT_TRUE(path.location.confined) << "resolved without following links";
  EXPECT_EQ(path.location.display(), "/start/" + c.written);
  EXPECT_EQ(!path.note.empty(), c.noted) << path.note;
  if (c.noted) {
    EXPECT_NE(path.note.find(replaceFinalExtension(c.argument, "P")), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SavePathTest,
    ::testing::Values(SavePathCase{"Climbing", "../games/GAME.P", "GAME.P", true},
                      SavePathCase{"Absolute", "/home/u/games/frog.p", "frog.P", true},
                      SavePathCase{"ClimbingInTheMiddle", "games/../../x.81", "x.P", true},
                      SavePathCase{"Plain", "GAME.P", "GAME.P", false},
                      SavePathCase{"Subdirectory", "sub/GAME.81", "sub/GAME.P", false},
                      SavePathCase{"NoExtension", "../demo", "demo.P", true},
                      SavePathCase{"ATape", "../tapes/GAME.tzx", "GAME.P", true},
                      SavePathCase{"NamingADirectory", "../games/", "", false},
                      SavePathCase{"Empty", "", "", false}),
    [](const ::testing::TestParamInfo<SavePathCase>& info) { return std::string(info.param.name); });

TEST(SavePathTest, ANameFromTheZx81IsResolvedAsForLoad) {
  const ProgramPath save = savePathFor("SUB/ABC", true, "/start");
  const ProgramPath load = programPathFor("SUB/ABC", true, "/start", "P");
  EXPECT_EQ(save.location.display(), load.location.display());
  EXPECT_EQ(save.note, "");
  EXPECT_FALSE(savePathFor("../ABC", true, "/start").usable());
}

// A program that enters the ROM's SAVE past its name step saves under the last name used:
// started with a PROGRAM outside the start directory, that is the argument. The file it came
// from stays as it was; the copy goes into the start directory, and LOAD "" still reads the
// argument.
TEST_F(ProgramFilesTest, SaveWithTheArgumentsNameWritesNothingOutsideTheStartDirectory) {
  fs::create_directories(dir.path() / "start");
  fs::create_directories(dir.path() / "games");
  const std::string original = dir.file("games/GAME.P");
  writeWholeFile(original, {0xAA, 0xBB});
  m.programDirectory = dir.file("start");
  m.setProgramName(original);
  setELine(0x400B);
  poke(0x4009, {0x11, 0x22, 0x33});
  m.saveTrap();  // no saveNameTrap: the name step was skipped
  EXPECT_EQ(report(), Zx81Machine::kReportOk);
  EXPECT_EQ(readWholeFile(original), (std::vector<uint8_t>{0xAA, 0xBB}));
  EXPECT_EQ(readWholeFile(dir.file("start/GAME.P")), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
  ASSERT_EQ(hooks.fileProblems.size(), 1u);
  EXPECT_NE(hooks.fileProblems[0].find("outside the start directory"), std::string::npos)
      << hooks.fileProblems[0];
  EXPECT_NE(hooks.fileProblems[0].find(m.programDirectory + "/GAME.P"), std::string::npos)
      << hooks.fileProblems[0];

  load("");
  EXPECT_EQ(report(), Zx81Machine::kReportOk);
  EXPECT_EQ(mem(0x4009), 0xAA) << "LOAD \"\" reads the argument as given";
}

// An argument inside the start directory is written where it names, but a link on the way
// cannot lead the SAVE out.
TEST_F(ProgramFilesTest, SaveWithTheArgumentsNameFollowsNoLinkOutOfTheStartDirectory) {
  fs::create_directories(dir.path() / "start");
  fs::create_directories(dir.path() / "games");
  const std::string original = dir.file("games/GAME.P");
  writeWholeFile(original, {0xAA});
  fs::create_directory_symlink(dir.path() / "games", dir.path() / "start" / "link");
  m.programDirectory = dir.file("start");
  m.setProgramName("link/GAME.P");
  setELine(0x4009);
  mem(0x4009) = 0x11;
  m.saveTrap();
  EXPECT_EQ(report(), Zx81Machine::kReportFailed);
  EXPECT_EQ(readWholeFile(original), std::vector<uint8_t>{0xAA});
  ASSERT_FALSE(hooks.fileProblems.empty());

  fs::create_directories(dir.path() / "start" / "sub");
  m.setProgramName("sub/MINE.81");
  m.saveTrap();
  EXPECT_EQ(report(), Zx81Machine::kReportOk);
  EXPECT_EQ(readWholeFile(dir.file("start/sub/MINE.P")), std::vector<uint8_t>{0x11});
}

// ---- hostile files ----

// What SAVE and LOAD make of names the ROM cuts to nothing: report D and a message, and no
// hidden ".P" file.
TEST_F(ProgramFilesTest, NamesEmptyAfterCuttingAreRefused) {
  m.programDirectory = dir.path().string();
  setELine(0x4100);
  for (const char* name : {"../X", "..X", " X", "."}) {
    SCOPED_TRACE(name);
    hooks.fileProblems.clear();
    save(name);
    EXPECT_EQ(report(), Zx81Machine::kReportFailed);
    ASSERT_EQ(hooks.fileProblems.size(), 1u);
    EXPECT_NE(hooks.fileProblems[0].find("refused"), std::string::npos) << hooks.fileProblems[0];
    load(name);
    EXPECT_EQ(report(), Zx81Machine::kReportFailed);
  }
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST_F(ProgramFilesTest, LoadWithAnEmptyNameAndNoNameToUseSaysSo) {
  m.setProgramName("");
  mem(0x4009) = 0x77;
  load("");
  EXPECT_EQ(report(), Zx81Machine::kReportFailed);
  EXPECT_EQ(mem(0x4009), 0x77);
  ASSERT_EQ(hooks.fileProblems.size(), 1u);
  EXPECT_NE(hooks.fileProblems[0].find("no program name"), std::string::npos)
      << hooks.fileProblems[0];
}

// A named pipe without a writer would block an ordinary open for ever.
TEST_F(ProgramFilesTest, ANamedPipeIsNeitherLoadedNorReplaced) {
  alarm(20);
  m.programDirectory = dir.path().string();
  makeFifo(dir.file("F.P"));
  mem(0x4009) = 0x77;
  load("F");
  EXPECT_EQ(report(), Zx81Machine::kReportFailed);
  EXPECT_EQ(mem(0x4009), 0x77);
  ASSERT_EQ(hooks.fileProblems.size(), 1u);
  EXPECT_NE(hooks.fileProblems[0].find("named pipe"), std::string::npos) << hooks.fileProblems[0];

  setELine(0x4100);
  save("F");
  EXPECT_EQ(report(), Zx81Machine::kReportFailed);
  EXPECT_EQ(fs::symlink_status(dir.file("F.P")).type(), fs::file_type::fifo);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"F.P"});
  alarm(0);
}

TEST_F(ProgramFilesTest, ASymlinkedDirectoryLeadsNowhereOutsideTheStartDirectory) {
  TempDir elsewhere;
  writeWholeFile(elsewhere.file("X.P"), {0x42});
  fs::create_directory_symlink(elsewhere.path(), dir.file("SUB"));
  m.programDirectory = dir.path().string();
  setELine(0x4100);
  save("SUB/X");
  EXPECT_EQ(report(), Zx81Machine::kReportFailed);
  ASSERT_EQ(hooks.fileProblems.size(), 1u);
  EXPECT_NE(hooks.fileProblems[0].find("SUB is a symbolic link"), std::string::npos)
      << hooks.fileProblems[0];
  EXPECT_EQ(readWholeFile(elsewhere.file("X.P")), std::vector<uint8_t>{0x42});

  mem(0x4009) = 0x77;
  load("SUB/X");
  EXPECT_EQ(report(), Zx81Machine::kReportFailed);
  EXPECT_EQ(mem(0x4009), 0x77);
  EXPECT_EQ(namesIn(elsewhere.path()), std::vector<std::string>{"X.P"});
}

// The temporary file used to be NAME.P.tmp: a link planted there led the SAVE outside.
TEST_F(ProgramFilesTest, APlantedTemporaryLinkIsNotFollowed) {
  TempDir elsewhere;
  writeWholeFile(elsewhere.file("victim"), {1, 2, 3});
  fs::create_symlink(elsewhere.file("victim"), dir.file("Y.P.tmp"));
  m.programDirectory = dir.path().string();
  setELine(0x4100);
  save("Y");
  EXPECT_EQ(report(), Zx81Machine::kReportOk);
  EXPECT_EQ(readWholeFile(dir.file("Y.P")).size(), 0x4100u - 0x4009 + 1);
  EXPECT_EQ(readWholeFile(elsewhere.file("victim")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"Y.P", "Y.P.tmp"}));
}

TEST_F(ProgramFilesTest, SaveKeepsThePermissionBitsAndRefusesAReadOnlyFile) {
  m.programDirectory = dir.path().string();
  setELine(0x4100);
  writeWholeFile(dir.file("SHARED.P"), {9});
  fs::permissions(dir.file("SHARED.P"), fs::perms(0664));
  save("SHARED");
  EXPECT_EQ(report(), Zx81Machine::kReportOk);
  EXPECT_EQ(readWholeFile(dir.file("SHARED.P")).size(), 0x4100u - 0x4009 + 1);
  EXPECT_EQ(permissionsOf(dir.file("SHARED.P")), fs::perms(0664));

  writeWholeFile(dir.file("KEEP.P"), {9});
  fs::permissions(dir.file("KEEP.P"), fs::perms(0444));
  save("KEEP");
  EXPECT_EQ(report(), Zx81Machine::kReportFailed);
  EXPECT_EQ(readWholeFile(dir.file("KEEP.P")), std::vector<uint8_t>{9});
  EXPECT_EQ(permissionsOf(dir.file("KEEP.P")), fs::perms(0444));
  ASSERT_EQ(hooks.fileProblems.size(), 1u);
  EXPECT_NE(hooks.fileProblems[0].find("read-only"), std::string::npos) << hooks.fileProblems[0];
}

// The file is there but cannot be read: the message says so and why.
TEST_F(ProgramFilesTest, AnUnreadableProgramFileIsReportedWithTheReason) {
  fs::permissions(dir.path(), fs::perms(0755));
  writeWholeFile(dir.file("secret.p"), {1});
  fs::permissions(dir.file("secret.p"), fs::perms::none);
  m.setProgramName(dir.file("secret.p"));
  {
    ScopedUnprivileged nobody;
    load("");
  }
  EXPECT_EQ(report(), Zx81Machine::kReportFailed);
  ASSERT_EQ(hooks.fileProblems.size(), 1u);
  EXPECT_NE(hooks.fileProblems[0].find("cannot read " + dir.file("secret.p") + ": " +
                                       std::strerror(EACCES)),
            std::string::npos)
      << hooks.fileProblems[0];
}

// ---- SAVE with a tape recording (--save-tape) ----

// Stands in for the tape: says what it was given and what was on the disk by then.
class WatchingRecorder final : public TapeRecorder {
 public:
  enum class Answer { Ok, Fail, OutOfMemory };
  WatchingRecorder(std::string programFile, Answer answer)
      : programFile_(std::move(programFile)), answer_(answer) {}
  bool record(const std::vector<uint8_t>& name, const uint8_t*, std::size_t count,
              std::string& error) override {
    names.push_back(name);
    counts.push_back(count);
    programFileThere.push_back(fs::exists(programFile_));
    if (answer_ == Answer::OutOfMemory) throw std::bad_alloc();
    if (answer_ == Answer::Fail) error = "the tape is full";
    return answer_ == Answer::Ok;
  }
  std::vector<std::vector<uint8_t>> names;
  std::vector<std::size_t> counts;
  std::vector<bool> programFileThere;

 private:
  std::string programFile_;
  Answer answer_;
};

TEST_F(ProgramFilesTest, ASaveGoesToTheProgramFileFirstAndThenToTheTape) {
  m.programDirectory = dir.path().string();
  setELine(0x4100);
  WatchingRecorder tape(dir.file("T.P"), WatchingRecorder::Answer::Ok);
  m.tapeRecorder = &tape;
  save("T");
  EXPECT_EQ(report(), Zx81Machine::kReportOk);
  ASSERT_EQ(tape.names.size(), 1u);
  EXPECT_EQ(tape.names[0], zx81Name("T"));
  EXPECT_EQ(tape.counts[0], 0x4100u - 0x4009u);  // below E_LINE, as the ROM sends them
  EXPECT_TRUE(tape.programFileThere[0]);
  m.tapeRecorder = nullptr;
}

// A name SAVE refuses is refused for the tape too.
TEST_F(ProgramFilesTest, ARefusedSaveRecordsNothingOnTheTape) {
  m.programDirectory = dir.path().string();
  setELine(0x4100);
  WatchingRecorder tape(dir.file("X.P"), WatchingRecorder::Answer::Ok);
  m.tapeRecorder = &tape;
  for (const char* name : {"../X", "."}) {
    save(name);
    EXPECT_EQ(report(), Zx81Machine::kReportFailed) << name;
  }
  EXPECT_TRUE(tape.names.empty());
  m.tapeRecorder = nullptr;
}

// A tape that cannot take the recording, even for want of memory, fails the SAVE (report
// D, with the reason) and nothing more: the program file is written.
TEST_F(ProgramFilesTest, ATapeThatFailsGivesReportDAndKeepsTheProgramFile) {
  m.programDirectory = dir.path().string();
  setELine(0x4100);
  for (const auto answer : {WatchingRecorder::Answer::Fail, WatchingRecorder::Answer::OutOfMemory}) {
    hooks.fileProblems.clear();
    fs::remove(dir.file("F.P"));
    WatchingRecorder tape(dir.file("F.P"), answer);
    m.tapeRecorder = &tape;
    save("F");
    EXPECT_EQ(report(), Zx81Machine::kReportFailed);
    ASSERT_EQ(hooks.fileProblems.size(), 1u);
    EXPECT_NE(hooks.fileProblems[0].find("SAVE could not add the program to the tape"), std::string::npos)
        << hooks.fileProblems[0];
    EXPECT_EQ(readWholeFile(dir.file("F.P")).size(), 0x4100u - 0x4009u + 1);
  }
  m.tapeRecorder = nullptr;
}

}  // namespace
}  // namespace zx81::test
