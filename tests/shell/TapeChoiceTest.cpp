#include "shell/TapeChoice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ShellFixture.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/TapeFiles.h"
#include "shell/Autoload.h"
#include "support/MachineRunner.h"
#include "support/ProcessTempDir.h"

namespace zx81::testing {
namespace {

namespace fs = std::filesystem;

std::string tapeFile(const std::string& name) {
  const std::string path = zx81::test::processTempDir() + name;
  fs::remove(path);
  std::string error;
  auto recorder = openTapeRecorder(path, error);
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_TRUE(recorder && recorder->record(zx81NameOf("T"), bytes, 3, error)) << error;
  return path;
}

std::string plainFile(const std::string& name, const std::string& bytes) {
  const std::string path = zx81::test::processTempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST_F(ShellTest, ATapeNamedAsProgramGoesIntoTheDeck) {
  options.programName = tapeFile("choice.wav");
  start();
  EXPECT_TRUE(machine().tapeDeck.loaded());
  EXPECT_EQ(machine().tapeDeck.name(), *options.programName);
  EXPECT_EQ(machine().tapeProblem, "");
}

TEST_F(ShellTest, ATapeThatCannotBeReadIsReportedAndKeptForLoad) {
  options.programName = plainFile("broken.tzx", "ZXTape!\x1A\x01\x14\x19\xFF\xFF");
  ::testing::internal::CaptureStderr();
  start();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("broken.tzx"), std::string::npos) << err;
  EXPECT_FALSE(machine().tapeDeck.loaded());
  EXPECT_NE(machine().tapeProblem.find("damaged TZX"), std::string::npos) << machine().tapeProblem;
}

TEST(TapeChoice, ProgramFilesStayFilesUnlessTheyArePlayedInRealTime) {
  zx81::test::TestHooks hooks;
  KeyStateTable keys{};
  Zx81Machine machine(keys, hooks);
  const std::string program = plainFile("choice.p", std::string(40, '\0'));
  EXPECT_EQ(chooseProgramOrTape(machine, program), "");
  EXPECT_FALSE(machine.tapeDeck.loaded());
  EXPECT_EQ(machine.programName(), program);
  machine.realTimeTape = true;
  EXPECT_EQ(chooseProgramOrTape(machine, program), "");
  EXPECT_TRUE(machine.tapeDeck.loaded());
  // A name without a file stays a program name, for the .P and .81 rule.
  EXPECT_EQ(chooseProgramOrTape(machine, "NOWHERE"), "");
  EXPECT_FALSE(machine.tapeDeck.loaded());
  // A file of another kind (not a listing, .bas or .txt), with no program file beside it,
  // cannot be loaded.
  const std::string other = plainFile("notes.doc", "hello");
  EXPECT_NE(chooseProgramOrTape(machine, other).find("neither a program file"), std::string::npos);
  EXPECT_NE(machine.tapeProblem, "");
}

TEST(TapeChoice, ADroppedTapeIsTakenAndABrokenOneChangesNothing) {
  EXPECT_EQ(droppedFileProblem(tapeFile("dropped.tzx")), "");
  zx81::test::TestHooks hooks;
  KeyStateTable keys{};
  Zx81Machine machine(keys, hooks);
  machine.setProgramName("KEPT");
  const std::string broken = plainFile("dropped-broken.wav", "not a sound");
  EXPECT_NE(chooseProgramOrTape(machine, broken, true), "");
  EXPECT_EQ(machine.programName(), "KEPT");
  EXPECT_EQ(machine.tapeProblem, "");
}

}  // namespace
}  // namespace zx81::testing
