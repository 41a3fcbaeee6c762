#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include "support/ParsedCommandLine.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/ScanCodes.h"
#include "support/ProcessTempDir.h"
#include "support/SharedInputs.h"

namespace zx81 {
namespace {


// A file of the given bytes in the tests' temporary directory.
std::string fileOf(const std::string& name, const std::string& bytes) {
  const std::string path = zx81::test::processTempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

using Parsed = test::ParsedCommandLine;
Parsed parse(std::vector<std::string> args) { return test::parseArguments(std::move(args)); }

TEST(CommandLine, DefaultsRunTheWindowPacedWithZx81Rom) {
  const Parsed p = parse({});
  EXPECT_FALSE(p.exit.has_value());
  EXPECT_EQ(p.options.emulator.romPath, "Zx81.Rom");
  EXPECT_TRUE(p.options.emulator.paced);
  EXPECT_FALSE(p.options.emulator.programName.has_value());
  EXPECT_EQ(p.options.emulator.runForLines, 0u);
  EXPECT_FALSE(p.options.headless);
  EXPECT_FALSE(p.options.typed.has_value());
}

TEST(CommandLine, EveryOptionReachesItsField) {
  const std::string rom = fileOf("my.rom", std::string(8192, '\0'));
  const Parsed p = parse({"--rom", rom, "--paced", "--scale", "4", "--fullscreen",
                          "--run-for", "2.5", "--screenshot", "s.png", "--type", "a\\n",
                          "--autoload", "--joystick", "cursor", "--ram", "2", "GAME.P"});
  ASSERT_FALSE(p.exit.has_value()) << p.err;
  EXPECT_EQ(p.options.emulator.romPath, rom);
  EXPECT_TRUE(p.options.emulator.paced);
  EXPECT_EQ(p.options.scale, 4);
  EXPECT_TRUE(p.options.fullscreen);
  EXPECT_FALSE(p.options.headless);
  EXPECT_TRUE(p.options.autoload);
  EXPECT_TRUE(p.options.emulator.cursorJoystick);
  EXPECT_EQ(p.options.emulator.ramKilobytes, 2);
  EXPECT_EQ(p.options.emulator.runForLines, 39252u);  // 2.5 * 3,250,000 / 207, rounded up
  EXPECT_EQ(p.options.emulator.screenshotPath, "s.png");
  ASSERT_TRUE(p.options.typed.has_value());
  EXPECT_EQ(p.options.typed->size(), 2u);
  EXPECT_EQ(p.options.typed->at(1).keys, std::vector<uint8_t>{scan::Enter});
  EXPECT_EQ(p.options.emulator.programName, "GAME.P");
}

TEST(CommandLine, HelpAndVersionEndWithZero) {
  const Parsed help = parse({"--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("--rom"), std::string::npos);
  EXPECT_NE(help.out.find("--type"), std::string::npos);
  const Parsed version = parse({"--version"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_NE(version.out.find("zx81"), std::string::npos);
}

class CommandLineErrorTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CommandLineErrorTest, EndsWithCodeTwoAndAMessage) {
  const Parsed p = parse(GetParam());
  EXPECT_EQ(p.exit, kExitUsage);
  EXPECT_NE(p.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineErrorTest,
    ::testing::Values(std::vector<std::string>{"--bogus"}, std::vector<std::string>{"-x"},
                      std::vector<std::string>{"--rom"}, std::vector<std::string>{"--scale", "0"},
                      std::vector<std::string>{"--scale", "33"},
                      std::vector<std::string>{"--scale", "two"},
                      std::vector<std::string>{"--run-for", "0"},
                      std::vector<std::string>{"--run-for", "-1"},
                      std::vector<std::string>{"--run-for", "soon"},
                      std::vector<std::string>{"--type", "{nokey}"},
                      std::vector<std::string>{"--type", "2*3"},
                      std::vector<std::string>{"--type"},
                      std::vector<std::string>{"--headless=maybe"},
                      std::vector<std::string>{"ONE.P", "TWO.P"}));

// Refusals that must say what is wrong in words, not in CLI11's defaults.
struct Refusal {
  std::vector<std::string> args;
  std::string says;
};

class CommandLineRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(CommandLineRefusalTest, SaysWhatIsWrong) {
  const Parsed p = parse(GetParam().args);
  EXPECT_EQ(p.exit, kExitUsage);
  EXPECT_NE(p.err.find(GetParam().says), std::string::npos) << p.err;
  // Never the double's limits written out as hundreds of digits.
  EXPECT_LT(p.err.size(), 200u) << p.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRefusalTest,
    ::testing::Values(
        Refusal{{"--run-for", "-1"}, "must be a number of seconds above 0"},
        Refusal{{"--run-for", "0"}, "must be a number of seconds above 0"},
        Refusal{{"--run-for", "nan"}, "must be a number of seconds above 0"},
        Refusal{{"--run-for", "inf"}, "must be a number of seconds above 0"},
        Refusal{{"--run-for", "2s"}, "must be a number of seconds above 0"},
        Refusal{{"--scale", "0"}, "from 1 to 32"}, Refusal{{"--scale", "33"}, "from 1 to 32"},
        Refusal{{"--scale", "2.5"}, "from 1 to 32"},
        Refusal{{"--headless", "--fullscreen"}, "--headless has no window"},
        Refusal{{"--headless", "--scale", "2"}, "--headless has no window"},
        Refusal{{"--screenshot", "shot.bmp"}, "must end in .png"},
        Refusal{{"--screenshot", "png"}, "must end in .png"},
        Refusal{{"--ram", "8"}, "--ram"}, 
        // A joystick the program does not know is refused with the ones it does.
        Refusal{{"--joystick", "kempstn"}, "--joystick: kempstn not in {none,cursor,kempston}"},
        Refusal{{"--joystick", "Kempston"}, "not in {none,cursor,kempston}"},
        Refusal{{"--joystick", ""}, "not in {none,cursor,kempston}"},
        // An empty --ram was read as 0 KB, and the machine hung fitting it.
        Refusal{{"--ram", ""}, "must be one of 1, 2, 4, 16, 32, 48"},
        Refusal{{"--ram", "0"}, "must be one of 1, 2, 4, 16, 32, 48"},
        Refusal{{"--ram", " 16"}, "must be one of 1, 2, 4, 16, 32, 48"},
        Refusal{{"--ram", "16k"}, "must be one of 1, 2, 4, 16, 32, 48"},
        Refusal{{"--ram", "-16"}, "must be one of 1, 2, 4, 16, 32, 48"},
        Refusal{{"--ram", "+16"}, "must be one of 1, 2, 4, 16, 32, 48"},
        Refusal{{"--ram", "0x10"}, "must be one of 1, 2, 4, 16, 32, 48"},
        Refusal{{"--ram", "016"}, "must be one of 1, 2, 4, 16, 32, 48"},
        Refusal{{"--screenshot", ""}, "--screenshot: give the name of the .png file"},
        Refusal{{"--rom", ""}, "--rom: give the name of the ROM image file"},
        Refusal{{"--rom", "/no such directory/Zx81.Rom"}, "No such file or directory"},
        Refusal{{"--rom", "/"}, "names a directory, not a file"},
        Refusal{{""}, "PROGRAM: an empty name names no file"},
        Refusal{{"--autoload"}, "name the PROGRAM"}));

TEST(CommandLine, ANamedRomMustBeAFileThatCanBeRead) {
  // A named pipe would block the start-up's read: refused without being opened.
  const std::string pipe = zx81::test::processTempDir() + "/pipe.rom";
  std::filesystem::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const Parsed refused = parse({"--rom", pipe});
  EXPECT_EQ(refused.exit, kExitUsage);
  EXPECT_NE(refused.err.find("pipe.rom\": is a named pipe"), std::string::npos) << refused.err;
  // Empty or of another size it is still taken (start-up warns about it).
  for (const std::string& bytes : {std::string(), std::string("x")}) {
    const Parsed odd = parse({"--rom", fileOf("odd.rom", bytes)});
    EXPECT_FALSE(odd.exit.has_value()) << odd.err;
  }
  // Not named, the ROM is not looked at here: start-up says when Zx81.Rom is missing.
  const Parsed unnamed = parse({"--run-for", "1"});
  EXPECT_FALSE(unnamed.exit.has_value()) << unnamed.err;
}

TEST(CommandLine, ScreenshotNamesEndingInPngInAnyCaseAreTaken) {
  EXPECT_FALSE(parse({"--screenshot", "a/b/Shot.PNG"}).exit.has_value());
  EXPECT_FALSE(parse({"--screenshot", "s.png"}).exit.has_value());
}

TEST(CommandLine, HelpListsEveryHotKey) {
  const Parsed help = parse({"--help"});
  for (const char* key : {"F10", "F1 ", "F2 ", "keypad +", "F3 ", "F4 ", "F11", "F12", "Pause",
                          "Escape", "zx81-YYYYMMDD-HHMMSS.png", "dropped"}) {
    EXPECT_NE(help.out.find(key), std::string::npos) << key;
  }
}

// --printer takes an optional name; a program file after it is PROGRAM.
TEST(CommandLine, PrinterTakesAPngNameOrNoneAndLeavesAProgramToPROGRAM) {
  struct Case {
    std::vector<std::string> args;
    std::string paper;    // the paper's file; empty: a new zx81-print-... name
    std::string program;  // empty: none
  };
  const std::string dir = zx81::test::processTempDir();
  const Case cases[] = {
      {{"--printer"}, "", ""},
      {{"--printer", dir + "/out.png"}, dir + "/out.png", ""},
      {{"--printer=" + dir + "/Out.PNG"}, dir + "/Out.PNG", ""},
      {{"--printer", "game.p"}, "", "game.p"},
      {{"--printer", "tape.TZX"}, "", "tape.TZX"},
      {{"--printer", "GAME.P"}, "", "GAME.P"},
      {{"--printer", "tune.flac"}, "", "tune.flac"},
      {{"game.81", "--printer"}, "", "game.81"},
      {{"--printer", dir + "/out.png", "game.p"}, dir + "/out.png", "game.p"},
      {{"--printer", "--paced", "game.p"}, "", "game.p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const Parsed p = parse(c.args);
    ASSERT_FALSE(p.exit.has_value()) << p.err;
    EXPECT_TRUE(p.options.emulator.devices.zxPrinter);
    EXPECT_TRUE(p.options.emulator.printer.paper);
    EXPECT_EQ(p.options.emulator.printer.paperPath, c.paper);
    EXPECT_EQ(p.options.emulator.programName.value_or(""), c.program);
  }
  const Parsed none = parse({});
  EXPECT_FALSE(none.options.emulator.devices.zxPrinter) << "no printer unless asked for";
  EXPECT_FALSE(none.options.emulator.printer.paper);
}

// A listing or a snapshot after --printer is PROGRAM too: the paper's name ends in .png.
TEST(CommandLine, PrinterLeavesAListingOrASnapshotToPROGRAM) {
  ZX81_REQUIRE_ROM();
  const std::string dir = zx81::test::processTempDir();
  for (const std::string name : {"/game.bas", "/GAME.TXT"}) {
    SCOPED_TRACE(name);
    std::ofstream(dir + name) << "10 PRINT 1\n";
    const Parsed p = parse({"--rom", zx81::test::sharedRomPath(), "--printer", dir + name});
    ASSERT_FALSE(p.exit.has_value()) << p.err;
    EXPECT_TRUE(p.options.emulator.printer.paper);
    EXPECT_EQ(p.options.emulator.printer.paperPath, "");
    EXPECT_EQ(p.options.emulator.programName.value_or(""), dir + name);
  }
  // Read as the snapshot to start from, not refused as a paper of the wrong kind.
  const Parsed snapshot = parse({"--printer", dir + "/missing.z81snap"});
  EXPECT_EQ(snapshot.exit, kExitUsage);
  EXPECT_EQ(snapshot.err.find("--printer"), std::string::npos) << snapshot.err;
  EXPECT_NE(snapshot.err.find("--snapshot: "), std::string::npos) << snapshot.err;
  EXPECT_NE(snapshot.err.find("missing.z81snap"), std::string::npos) << snapshot.err;
}

TEST(CommandLine, PrinterFilesThatCannotBeWrittenAreRefusedAtStart) {
  const std::string dir = zx81::test::processTempDir();
  std::filesystem::create_directories(dir + "/a-directory.png");
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const Case cases[] = {
      {{"--printer", "paper.pgn"}, "--printer: \"paper.pgn\" must end in .png"},
      {{"--printer", dir + "/no/such/dir/out.png"}, "there is no directory"},
      {{"--printer", dir + "/a-directory.png"}, "not a regular file"},
      {{"--printer", "/proc/paper.png"}, "no file can be made in /proc"},
      {{"--printer", "out.png", "a.p", "b.p"}, ""},  // two programs: CLI11's own message
      {{"--printer", "game.p", "other.p"}, "is not a .png file"},
      {{"--printer-text", "words.png"}, "--printer-text: \"words.png\" must end in .txt"},
      {{"--printer-text", ""}, "give the name"},
      {{"--printer-text", dir + "/no/such/dir/words.txt"}, "there is no directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.exit, kExitUsage) << p.err;
    EXPECT_NE(p.err.find(c.reason), std::string::npos) << p.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/no")) << "nothing is made for a refused name";
}

// PROGRAM is given with its extension, and may be a tape.
TEST(CommandLine, HelpSaysWhatPROGRAMMayBe) {
  const Parsed help = parse({"--help"});
  const std::size_t start = help.out.find("  PROGRAM");
  ASSERT_NE(start, std::string::npos) << help.out;
  const std::string line = help.out.substr(start, help.out.find('\n', start) - start);
  for (const char* kind : {".p", ".81", ".tzx", ".wav"}) {
    EXPECT_NE(line.find(kind), std::string::npos) << kind << " in: " << line;
  }
  EXPECT_EQ(line.find("without extension"), std::string::npos) << line;
}

// The window plays at the machine's speed, a headless run goes as fast as it can; either
// can be asked for, but not both.
TEST(CommandLine, PacingDefaultsByHostAndEitherCanBeAskedFor) {
  const struct {
    std::vector<std::string> args;
    bool paced;
  } cases[] = {{{}, true},
               {{"--unpaced"}, false},
               {{"--paced"}, true},
               {{"--headless"}, false},
               {{"--headless", "--paced"}, true},
               {{"--headless", "--unpaced"}, false}};
  for (const auto& c : cases) {
    const Parsed p = parse(c.args);
    ASSERT_FALSE(p.exit.has_value()) << p.err;
    EXPECT_EQ(p.options.emulator.paced, c.paced) << ::testing::PrintToString(c.args);
  }
  EXPECT_EQ(parse({"--paced", "--unpaced"}).exit, kExitUsage);
}

// A named program is loaded and started unless --no-autoload says it is only what LOAD
// "" reads; a snapshot named as PROGRAM goes on as it was saved.
TEST(CommandLine, ANamedProgramIsAutoloadedUnlessAskedNotTo) {
  EXPECT_TRUE(parse({"GAME.P"}).options.autoload);
  EXPECT_TRUE(parse({"-a", "GAME.P"}).options.autoload);
  EXPECT_TRUE(parse({"game.tzx"}).options.autoload);
  EXPECT_FALSE(parse({}).options.autoload);
  const Parsed plain = parse({"--no-autoload", "GAME.P"});
  ASSERT_FALSE(plain.exit.has_value()) << plain.err;
  EXPECT_FALSE(plain.options.autoload);
  EXPECT_EQ(plain.options.emulator.programName, "GAME.P");
  EXPECT_TRUE(startUpStrokes(plain.options).empty());
  EXPECT_EQ(parse({"--no-autoload", "-a", "GAME.P"}).exit, kExitUsage);
}

TEST(CommandLine, AutoloadTypesLoadQuoteQuoteBeforeTheTypedKeys) {
  const Parsed p = parse({"-a", "--type", "r\\n", "GAME.P"});
  ASSERT_FALSE(p.exit.has_value()) << p.err;
  const std::vector<KeyStroke> strokes = startUpStrokes(p.options);
  const std::vector<KeyStroke> expected = {
      {{scan::J}, 0}, {{scan::Apostrophe}, 0}, {{scan::Apostrophe}, 0}, {{scan::Enter}, 0},
      {{scan::R}, 0}, {{scan::Enter}, 0}};
  EXPECT_EQ(strokes, expected);
  EXPECT_EQ(startUpStrokes(parse({"GAME.P"}).options), (std::vector<KeyStroke>(expected.begin(), expected.begin() + 4)));
}

TEST(CommandLine, RamAndJoystickDefaultToTheUsualMachine) {
  const Parsed p = parse({});
  EXPECT_EQ(p.options.emulator.ramKilobytes, 16);
  EXPECT_FALSE(p.options.emulator.cursorJoystick);
  EXPECT_FALSE(p.options.emulator.devices.kempstonJoystick);
  for (const char* size : {"1", "2", "4", "16", "32", "48"}) {
    const Parsed sized = parse({"--ram", size});
    ASSERT_FALSE(sized.exit.has_value()) << size << sized.err;
    EXPECT_EQ(sized.options.emulator.ramKilobytes, std::stoi(size));
  }
}

}  // namespace
}  // namespace zx81

namespace zx81 {
namespace {

struct JoystickChoice {
  const char* value;
  bool cursor;
  bool kempston;
};

class JoystickChoiceTest : public ::testing::TestWithParam<JoystickChoice> {};

TEST_P(JoystickChoiceTest, FitsOneJoystickAtMost) {
  const Parsed p = parse({"--joystick", GetParam().value});
  ASSERT_FALSE(p.exit.has_value()) << p.err;
  EXPECT_EQ(p.options.emulator.cursorJoystick, GetParam().cursor);
  EXPECT_EQ(p.options.emulator.devices.kempstonJoystick, GetParam().kempston);
}

INSTANTIATE_TEST_SUITE_P(Choices, JoystickChoiceTest,
                         ::testing::Values(JoystickChoice{"none", false, false},
                                           JoystickChoice{"cursor", true, false},
                                           JoystickChoice{"kempston", false, true}));

TEST(CommandLine, TapeOptionsReachTheirFieldsAndBadOnesAreRefused) {
  const Parsed p = parse({"--tape-speed", "real", "--save-tape", "out.TZX", "game.tzx"});
  ASSERT_FALSE(p.exit.has_value()) << p.err;
  EXPECT_TRUE(p.options.emulator.realTimeTape);
  EXPECT_EQ(p.options.emulator.saveTapePath, "out.TZX");
  EXPECT_FALSE(parse({}).options.emulator.realTimeTape);
  for (const auto& args : {std::vector<std::string>{"--tape-speed", "fast"},
                           std::vector<std::string>{"--save-tape", "out.mp3"},
                           std::vector<std::string>{"--save-tape", "out"}}) {
    const Parsed bad = parse(args);
    EXPECT_EQ(bad.exit, kExitUsage) << args[0] << " " << args[1];
    EXPECT_FALSE(bad.err.empty());
  }
}

}  // namespace
}  // namespace zx81
