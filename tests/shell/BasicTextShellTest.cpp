// --list and a listing as PROGRAM from the command line, and what a paste types.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/ScanCodes.h"
#include "machine/basic/BasicTokeniser.h"
#include "shell/BasicText.h"
#include "shell/ListingPaste.h"
#include "support/MachineRunner.h"
#include "support/SharedInputs.h"
#include "support/TempDir.h"

namespace zx81 {
namespace {

using test::sampleProgramPath;
using test::sharedRomPath;

std::string write(const test::TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = (dir.path() / name).string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(BasicTextCommandLine, ListsAProgramFileAndAListingAndRefusesOtherFiles) {
  ZX81_REQUIRE_ROM();
  ZX81_REQUIRE_SAMPLE("frogging.p");
  std::ostringstream out, err;
  EXPECT_EQ(listProgramText(sampleProgramPath("frogging.p"), sharedRomPath(), false, out, err), 0) << err.str();
  const std::string listed = out.str();
  EXPECT_EQ(listed.rfind("   1 REM \"FROGGING\"\n", 0), 0u) << listed;

  test::TempDir dir;
  const std::string bas = write(dir, "frog.bas", listed);
  std::ostringstream again, err2;
  EXPECT_EQ(listProgramText(bas, sharedRomPath(), true, again, err2), 0) << err2.str();
  EXPECT_EQ(again.str(), listed + "-- variables --\n");

  const std::string other = write(dir, "notes.doc", "hello");
  for (const std::string& argument : {other, sampleProgramPath("frogging.p") + ":2", (dir.path() / "gone.p").string()}) {
    std::ostringstream o, e;
    EXPECT_EQ(listProgramText(argument, sharedRomPath(), false, o, e), kExitNotAProgram) << argument;
    EXPECT_EQ(e.str().rfind("zx81: --list: ", 0), 0u) << e.str();
    EXPECT_TRUE(o.str().empty());
  }
}

TEST(BasicTextCommandLine, AListingTooLongForTheRamSaysWhatItNeeds) {
  ZX81_REQUIRE_ROM();
  test::TempDir dir;
  std::string text;
  for (int line = 1; line <= 60; ++line) text += std::to_string(line) + " PRINT \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"\n";
  const std::string path = write(dir, "long.txt", text);
  std::string error;
  EXPECT_TRUE(programFileOfListing(path, sharedRomPath(), 1, error).empty());
  EXPECT_NE(error.find("needs"), std::string::npos) << error;
  EXPECT_NE(error.find("1K"), std::string::npos) << error;
  EXPECT_FALSE(programFileOfListing(path, sharedRomPath(), 16, error).empty()) << error;
}

TEST(ListingPaste, LinesWrittenForTypeAreTypedKeyByKey) {
  ZX81_REQUIRE_ROM();
  test::MachineRunner runner;
  std::vector<std::string> refusals;
  EXPECT_TRUE(pastedProgramStrokes(runner.machine, "10 p\"hello\"\n20 g10\n", refusals).empty());
  EXPECT_TRUE(pastedProgramStrokes(runner.machine, "PRINT 1\n", refusals).empty());
  EXPECT_TRUE(refusals.empty());
  EXPECT_FALSE(pastedProgramStrokes(runner.machine, "10 PRINT \"HELLO\"\n", refusals).empty());
}

TEST(ListingPaste, PlainTextTypesTheShiftSymbols) {
  std::string skipped;
  const std::vector<KeyStroke> strokes = pastedTextStrokes("*/<>$?\xC2\xA3!", skipped);
  const std::vector<std::string> letters = {"b", "v", "n", "m", "u", "c"};
  ASSERT_EQ(strokes.size(), 7u);
  for (std::size_t i = 0; i < letters.size(); ++i) {
    EXPECT_EQ(strokes[i].keys, (std::vector<uint8_t>{scan::RightShift, scanCodeForKeyName(letters[i])}));
  }
  EXPECT_EQ(strokes[6].keys, (std::vector<uint8_t>{scan::RightShift, scan::Space}));
  EXPECT_EQ(skipped, "!");
}

// A pasted magazine listing goes into the program at the prompt, a refused line named and
// left out, and runs.
TEST(ListingPaste, NumberedLinesAreEnteredAndRun) {
  ZX81_REQUIRE_ROM();
  test::MachineRunner runner;
  runner.runFrames(150);
  runner.type("5rem x\n");
  runner.runFrames(50);
  std::vector<std::string> refusals;
  const std::vector<KeyStroke> strokes = pastedProgramStrokes(
      runner.machine,
      "10 FOR I=1 TO 3\n15 PRUNT\n20 IF I<>2 THEN PRINT I*2;\"\\::#\";\n30 NEXT I\n5\n", refusals);
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_NE(refusals[0].find("line 2, column 4"), std::string::npos) << refusals[0];
  ASSERT_FALSE(strokes.empty());
  KeyScriptTiming timing;
  timing.startLines = 0;
  KeyScript script(strokes, timing);
  for (int block = 0; block < 2000 && !script.finished(); ++block) {
    script.advance(256, runner.keys, runner.machine);
    runner.runScanLines(256);
  }
  runner.runFrames(100);
  runner.type("r\n");
  runner.runFrames(100);
  // Line 5 was deleted by the number alone; the screen reader shows the pound sign as `.
  const std::string screen = runner.screen();
  EXPECT_NE(screen.find("`6"), std::string::npos) << screen;
  EXPECT_EQ(runner.machine.cpu.memory.bytes[0x407D + 1], 10) << "line 5 is gone";
}

}  // namespace
}  // namespace zx81
