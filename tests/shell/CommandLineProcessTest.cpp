// The command line as a user meets it, headless: odd ROM files, no display, programs that
// start themselves with --autoload, a 1K machine, and scripts/run.sh from elsewhere.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ProcessSupport.h"

namespace zx81::testing {
namespace {

// A directory of the test's own, to run the emulator in (SAVE writes there).
fs::path freshDirectory(const std::string& name) {
  const fs::path dir = fs::path(zx81::test::processTempDir()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string in(const fs::path& dir) { return "cd " + quote(dir.string()) + " && "; }

struct OddRom {
  const char* name;
  std::size_t bytes;
  char fill;
};

class OddRomTest : public ::testing::TestWithParam<OddRom> {};

TEST_P(OddRomTest, IsTakenWithAWarningThatGivesItsSize) {
  const std::string rom = tempPath(GetParam().name);
  std::ofstream(rom, std::ios::binary) << std::string(GetParam().bytes, GetParam().fill);
  const ProcessRun run = runEmulator("--headless --rom " + quote(rom) + " --run-for 0.5");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("holds " + std::to_string(GetParam().bytes) + " bytes, not the 8192"),
            std::string::npos)
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(Files, OddRomTest,
                         ::testing::Values(OddRom{"text.rom", 1221, 'x'},
                                           OddRom{"zeros.rom", 16384, '\0'}),
                         [](const auto& info) { return std::to_string(info.param.bytes) + "Bytes"; });

TEST(CommandLineProcess, TheRealRomGetsNoWarning) {
  ZX81_REQUIRE_ROM();
  const ProcessRun run = runEmulator("--headless --rom " + quote(sharedRom()) + " --run-for 0.5");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
}

// A ROM the user names that cannot be read ends the run with code 2 before the machine
// starts; the default Zx81.Rom missing still runs a blank machine, with a message.
TEST(CommandLineProcess, ANamedRomThatCannotBeReadEndsWithCodeTwo) {
  const fs::path dir = freshDirectory("named-rom");
  const ProcessRun named =
      runEmulator("--headless --rom missing.rom --run-for 0.2", in(dir));
  EXPECT_EQ(named.exitCode, 2) << named.err;
  EXPECT_NE(named.err.find("--rom: cannot read \"missing.rom\": No such file or directory"),
            std::string::npos)
      << named.err;
  EXPECT_EQ(named.out, "") << "no credits: the emulator never started";

  const ProcessRun unnamed = runEmulator("--headless --run-for 0.2", in(dir));
  EXPECT_EQ(unnamed.exitCode, 0) << unnamed.err;
  EXPECT_NE(unnamed.err.find("cannot read the ZX81 ROM image \"Zx81.Rom\""), std::string::npos)
      << unnamed.err;
}

// An empty --ram was taken as 0 KB, and fitting it never ended.
TEST(CommandLineProcess, AnEmptyRamSizeIsRefusedAtOnce) {
  const ProcessRun run = runEmulator("--headless --run-for 0.2 --ram ''", "timeout 10 ");
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.err.find("--ram: \"\" must be one of"), std::string::npos) << run.err;
}

struct NoDisplay {
  const char* name;
  const char* environment;
  const char* says;
};

class NoDisplayTest : public ::testing::TestWithParam<NoDisplay> {};

// Without a display the window cannot be seen: say so and end with code 1 at once, rather
// than running invisibly (--run-for only keeps a wrong run from lasting for ever).
TEST_P(NoDisplayTest, EndsWithCodeOneAndPointsToHeadless) {
  const std::string launcher =
      std::string("env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY ") + GetParam().environment + " ";
  // The window fails before the ROM matters: a blank image stands in for it.
  const fs::path rom = fs::path(zx81::test::processTempDir()) / "blank-8k.rom";
  std::ofstream(rom, std::ios::binary) << std::string(8192, '\0');
  const ProcessRun run = runEmulator("--rom " + quote(rom.string()) + " --run-for 1", launcher);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoDisplayTest,
    ::testing::Values(NoDisplay{"Unset", "-u DISPLAY", "DISPLAY is not set"},
                      NoDisplay{"Unreachable", "DISPLAY=:7391", "cannot open the display \":7391\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineProcess, ContradictoryOptionsAreRefusedWithCodeTwo) {
  for (const char* options : {"--headless --fullscreen", "--headless --scale 2",
                              "--headless --screenshot shot.bmp", "--headless --run-for -1"}) {
    const ProcessRun run = runEmulator(options);
    EXPECT_EQ(run.exitCode, 2) << options;
    EXPECT_LT(run.err.size(), 200u) << run.err;
  }
}

TEST(CommandLineProcess, HelpListsEveryHotKeyAndWhatItDoes) {
  const ProcessRun run = runEmulator("--help");
  EXPECT_EQ(run.exitCode, 0);
  for (const char* line : {"F10        open the debugger", "F1         reset the ZX81",
                           "F2         next colour scheme", "keypad +   switch between unpaced",
                           "F3         the same as keypad +", "F11        fullscreen on or off",
                           "F12        write the screen to zx81-YYYYMMDD-HHMMSS.png",
                           "Pause      pause emulation", "Escape     end the program",
                           "Ctrl+Shift+V, middle mouse button\n             type the text"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
}

// ---- --autoload ----

class AutoloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZX81_REQUIRE_ROM();
    dir = freshDirectory("autoload");
  }
  // Types the keys on a fresh machine in dir, so that the program saves itself there.
  void makeProgram(const std::string& keys, const std::string& file, double seconds,
                   const std::string& options = "") {
    const ProcessRun run = runEmulator("--headless --rom " + quote(sharedRom()) + " " + options +
                                           " --type " + quote(keys) + " --run-for " +
                                           std::to_string(seconds),
                                       in(dir));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(fs::exists(dir / file)) << run.err;
  }
  // The screen after the given options ran for some seconds in dir.
  std::string screenAfter(const std::string& options, double seconds = 8) {
    const std::string shot = (dir / "shot.png").string();
    fs::remove(shot);
    const ProcessRun run = runEmulator("--headless --rom " + quote(sharedRom()) + " " + options +
                                           " --run-for " + std::to_string(seconds) +
                                           " --screenshot " + quote(shot),
                                       in(dir));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    err = run.err;
    return screenText(readPng(shot));
  }
  fs::path dir;
  std::string err;
};

TEST_F(AutoloadTest, AProgramSavedFromItsOwnLineRunsAtOnce) {
  // 10 SAVE "AUTO" / 20 PRINT "AUTO RAN" / RUN: the file continues at line 20 when loaded.
  makeProgram("10 s\"auto\"\\n20 p\"auto ran\"\\nr\\n", "AUTO.P", 20);
  for (const char* options : {"AUTO.P", "-a AUTO.P"}) {
    const std::string text = screenAfter(options);
    EXPECT_EQ(text.rfind("AUTO RAN\n", 0), 0u) << options << "\n" << text << err;
    EXPECT_NE(text.find("0/20"), std::string::npos) << text;
  }
  // With --no-autoload the machine only waits at its K cursor.
  const std::string idle = screenAfter("--no-autoload AUTO.P");
  EXPECT_EQ(idle.find("AUTO RAN"), std::string::npos) << idle;
}

TEST_F(AutoloadTest, AProgramSavedByACommandWaitsAfterLoading) {
  // 10 PRINT "PLAIN RAN" / SAVE "PLAIN": loaded, it waits with the ROM's 0/0.
  makeProgram("10 p\"plain ran\"\\ns\"plain\"\\n", "PLAIN.P", 20);
  const std::string text = screenAfter("--autoload PLAIN.P --type '{wait 4}k\\n'", 12);
  EXPECT_EQ(text.find("PLAIN RAN\n"), std::string::npos) << text;
  // The program is there: the LIST typed after the load shows it.
  EXPECT_NE(text.find("10 PRINT \"PLAIN RAN\""), std::string::npos) << text << err;
}

// A program that enters the ROM's SAVE past its name step (here RAND USR of a JP 0x0313
// poked into its REM line) saves under the last name used: the PROGRAM argument, which
// lies outside the start directory. The file it came from stays as it was.
TEST_F(AutoloadTest, ASaveUnderTheArgumentsNameStaysInTheStartDirectory) {
  makeProgram("10eabc\\ns\"game\"\\n", "GAME.P", 30);
  const std::string original = slurp(dir / "GAME.P");
  const fs::path start = dir / "start";
  fs::create_directories(start);
  const std::string keys = "o16514,195\\no16515,19\\no16516,3\\nt{shift+enter}l16514\\n";
  const ProcessRun run = runEmulator("--headless --rom " + quote(sharedRom()) +
                                         " ../GAME.P -a --type " + quote(keys) + " --run-for 40",
                                     in(start));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(slurp(dir / "GAME.P"), original) << "the PROGRAM file was rewritten";
  const std::string saved = slurp(start / "GAME.P");
  ASSERT_GT(saved.size(), 124u) << run.err;
  EXPECT_EQ(saved.substr(16514 - 0x4009, 3), std::string("\xC3\x13\x03")) << "the poked code";
  EXPECT_NE(run.err.find("../GAME.P is outside the start directory, so GAME.P is written"),
            std::string::npos)
      << run.err;
}

TEST_F(AutoloadTest, AOneKilobyteProgramRunsOnTheOneKilobyteMachine) {
  makeProgram("10 s\"onek\"\\n20 p\"onek ran\"\\nr\\n", "ONEK.P", 20, "--ram 1");
  // Saved from 1K: the collapsed display file keeps the whole file inside the kilobyte.
  EXPECT_LT(fs::file_size(dir / "ONEK.P"), 1024u - 9u);
  const std::string text = screenAfter("--ram 1 -a ONEK.P");
  EXPECT_EQ(text.rfind("ONEK RAN\n", 0), 0u) << text << err;
}

// A program saved by a SAVE typed as a command keeps the DEBOUNCE of its NEWLINE (0xFF):
// the ROM takes no key until that has run out, so the first typed key must wait for it.
TEST_F(AutoloadTest, TheFirstKeyAfterLoadingACommandsSaveIsTaken) {
  makeProgram("10eabc\\ns\"cmd\"\\n", "CMD.P", 30);
  const std::string text = screenAfter("-a CMD.P --type 'p1\\n'", 15);
  EXPECT_EQ(text.rfind("1\n", 0), 0u) << text << err;
}

// Saved from 2K with 1,250 bytes of variables and a collapsed display file: the first key
// typed after loading it keeps the ROM busy for two seconds, expanding the display file a
// character at a time under the variables. The NEWLINE of RUN must wait for it.
TEST_F(AutoloadTest, KeysTypedWhileTheRomIsBusyAreNotLost) {
  makeProgram("10 p\"busy ran\"\\nda{shift+i}250{shift+o}\\n"
              "s{wait 1}\"{wait 1}b{wait 1}u{wait 1}s{wait 1}y{wait 1}\"{wait 1}\\n",
              "BUSY.P", 40, "--ram 2");
  const std::string text = screenAfter("-a BUSY.P --type 'r\\n'", 60);
  EXPECT_EQ(text.rfind("BUSY RAN\n", 0), 0u) << text << err;
}

// With 1,250 bytes of variables in 2K every key of a line keeps the ROM busy for a few
// frames: typed at once, each key of the name still arrives.
TEST_F(AutoloadTest, EveryKeyArrivesWhileEachKeepsTheRomBusy) {
  makeProgram("10e\\nda{shift+i}250{shift+o}\\ns\"vars\"\\n", "VARS.P", 60, "--ram 2");
}

// The first screen line after typing keys headless for some seconds.
std::string firstLineAfter(const std::string& options, const std::string& keys, double seconds) {
  const std::string shot = tempPath("first-line.png");
  const ProcessRun run = runEmulator("--headless --rom " + quote(sharedRom()) + " " + options +
                                     " --type " + quote(keys) + " --run-for " +
                                     std::to_string(seconds) + " --screenshot " + quote(shot));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string text = screenText(readPng(shot));
  return text.substr(0, text.find('\n'));
}

TEST(CommandLineProcess, TheCursorJoystickTypesDigitsFromTheArrowKeysAndRightCtrl) {
  ZX81_REQUIRE_ROM();
  // PRINT, then left down up right fire: 5 6 7 8 0.
  const std::string keys = "p{left}{down}{up}{right}{rctrl}\\n";
  EXPECT_EQ(firstLineAfter("--joystick cursor", keys, 8), "56780");
  // Without it the cursor keys only move the cursor and right Ctrl is no ZX81 key.
  EXPECT_EQ(firstLineAfter("", keys, 8), "");
}

// With a Kempston interface the cursor keys and right Ctrl are the joystick's alone: they
// neither move the BASIC cursor nor type digits.
TEST(CommandLineProcess, TheKempstonJoystickTakesTheCursorKeysFromBasic) {
  ZX81_REQUIRE_ROM();
  const std::string keys = "p1{left}{rctrl}{up}{down}2\\n";
  EXPECT_EQ(firstLineAfter("--joystick kempston", keys, 8), "12");
  EXPECT_EQ(firstLineAfter("", keys, 8), "21");  // the cursor went back over the 1
}

struct RamTop {
  int kilobytes;
  const char* ramTop;
};

class RamOptionTest : public ::testing::TestWithParam<RamTop> {};

// PRINT PEEK 16388+256*PEEK 16389: RAMTOP as the ROM's memory test left it.
TEST_P(RamOptionTest, TheRomsMemoryTestFindsTheFittedRam) {
  ZX81_REQUIRE_ROM();
  EXPECT_EQ(firstLineAfter("--ram " + std::to_string(GetParam().kilobytes),
                           "p{shift+enter}o16388+256{shift+b}{shift+enter}o16389\\n", 16),
            GetParam().ramTop);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RamOptionTest,
                         ::testing::Values(RamTop{1, "17408"}, RamTop{2, "18432"},
                                           RamTop{16, "32768"}),
                         [](const auto& info) { return std::to_string(info.param.kilobytes) + "K"; });

// ---- scripts/run.sh ----

// run.sh in a copy of the project's layout whose setup, cmake and emulator only say where
// and with what they were called, so that the test builds nothing.
TEST(RunScript, BuildsInTheProjectAndRunsTheEmulatorInTheCallersDirectory) {
  const fs::path root = freshDirectory("fake-root");
  const fs::path caller = freshDirectory("caller");
  fs::create_directories(root / "scripts");
  fs::create_directories(root / "build");
  fs::create_directories(root / "bin");
  fs::copy_file(fs::path(ZX81_SOURCE_DIR) / "scripts/run.sh", root / "scripts/run.sh");
  const auto script = [](const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
  };
  const std::string log = (caller / "log").string();
  script(root / "scripts/setup.sh", "echo setup >> " + quote(log));
  script(root / "bin/cmake", "echo cmake \"$@\" >> " + quote(log));
  script(root / "build/zx81", "echo zx81 in \"$(pwd)\" with \"$@\" >> " + quote(log));
  const std::string command = "cd " + quote(caller.string()) + " && PATH=" +
                              quote((root / "bin").string()) + ":\"$PATH\" " +
                              quote((root / "scripts/run.sh").string()) +
                              " --rom my.rom GAME.P >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string text = slurp(log);
  EXPECT_NE(text.find("setup"), std::string::npos) << text;
  EXPECT_NE(text.find("cmake -S " + fs::canonical(root).string() + " -B " +
                      fs::canonical(root).string() + "/build"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("zx81 in " + fs::canonical(caller).string() + " with --rom my.rom GAME.P"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace zx81::testing
