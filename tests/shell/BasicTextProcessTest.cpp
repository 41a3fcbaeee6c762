// zx81 --list on the programs of a tape, and a listing as PROGRAM refused or loaded.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/TzxTape.h"
#include "support/SharedInputs.h"

namespace zx81::testing {
namespace {

std::vector<uint8_t> slurpBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string rom() { return "--rom " + quote(test::sharedRomPath()) + " "; }

TEST(BasicTextProcess, ListsTheNthProgramOfATape) {
  ZX81_REQUIRE_ROM();
  ZX81_REQUIRE_SAMPLE("frogging.p");
  ZX81_REQUIRE_SAMPLE("dignut.p");
  std::vector<uint8_t> file = tzxHeader();
  for (const char* name : {"dignut.p", "frogging.p"}) {
    const std::vector<uint8_t> bytes = slurpBytes(test::sampleProgramPath(name));
    const auto block = tzxRecordingBlock(zx81NameOf(name), bytes.data(), bytes.size(), 1000);
    file.insert(file.end(), block.begin(), block.end());
  }
  const std::string tape = tempPath("two.tzx");
  std::ofstream(tape, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
  const ProcessRun second = runEmulator(rom() + "--list " + quote(tape + ":2"));
  const ProcessRun direct = runEmulator(rom() + "--list " + quote(test::sampleProgramPath("frogging.p")));
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, direct.out);
  EXPECT_EQ(second.out.rfind("   1 REM \"FROGGING\"\n", 0), 0u) << second.out;
  const ProcessRun first = runEmulator(rom() + "--list " + quote(tape));
  EXPECT_EQ(first.out.rfind("   1 REM ", 0), 0u) << first.out;
  EXPECT_NE(first.out, second.out);
  const ProcessRun third = runEmulator(rom() + "--list " + quote(tape + ":3"));
  EXPECT_EQ(third.exitCode, 1);
  EXPECT_NE(third.err.find("holds 2 programs, not a program 3"), std::string::npos) << third.err;
  EXPECT_TRUE(third.out.empty());
}

TEST(BasicTextProcess, AListingAsProgramIsRefusedWithItsPlaceOrLoadsAndRuns) {
  ZX81_REQUIRE_ROM();
  const std::string bad = tempPath("bad.bas");
  writeText(bad, "10 PRINT \"A\"\n20 GOTO 10\n30 PRUNT 3\n");
  const ProcessRun refused = runEmulator(rom() + "--headless --run-for 1 " + quote(bad));
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("zx81: " + bad + ": line 3, column 4: \"PRUNT\" is not a ZX81 keyword"),
            std::string::npos)
      << refused.err;

  // Any name with --program-text; loaded (autoload) and run, it saves itself.
  const std::string good = tempPath("game.listing");
  writeText(good, "10 FOR I=1 TO 2\n20 NEXT I\n30 SAVE \"TEXTRUN\"\n");
  const std::string saved = tempPath("TEXTRUN.P");
  std::remove(saved.c_str());
  const std::string dir = saved.substr(0, saved.rfind('/'));
  // Loaded, it waits at the prompt as a loaded program does: nothing runs by itself.
  const ProcessRun loaded = runEmulator(rom() + "--headless --run-for 10 --program-text " + quote(good),
                                        "cd " + quote(dir) + " && ");
  EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
  EXPECT_FALSE(std::ifstream(saved).good());
  const ProcessRun ran = runEmulator(rom() + "--headless --run-for 20 --autoload --program-text " + quote(good) +
                                         " --type " + quote("{wait 6}r\\n"),
                                     "cd " + quote(dir) + " && ");
  EXPECT_EQ(ran.exitCode, 0) << ran.err;
  std::ifstream in(saved, std::ios::binary);
  EXPECT_TRUE(in.good()) << ran.err;
}

// A snapshot taken with a listing in the deck has it again when restored: LOAD "" loads it.
TEST(BasicTextProcess, ASnapshotRestoresTheListingInTheDeck) {
  ZX81_REQUIRE_ROM();
  const std::string listing = tempPath("snap.bas");
  writeText(listing, "10 SAVE \"SNAPRUN\"\n");
  const std::string snapshot = tempPath("listing.z81snap");
  const std::string dir = snapshot.substr(0, snapshot.rfind('/'));
  const std::string saved = dir + "/SNAPRUN.P";
  std::remove(saved.c_str());
  const ProcessRun taken = runEmulator(rom() + "--headless --run-for 1 --no-autoload --snapshot-save " +
                                       quote(snapshot) + " " + quote(listing));
  ASSERT_EQ(taken.exitCode, 0) << taken.err;
  const ProcessRun restored = runEmulator(rom() + "--headless --run-for 12 --snapshot " + quote(snapshot) +
                                              " --type " + quote("{wait 3}j\"\"\\n{wait 3}r\\n"),
                                          "cd " + quote(dir) + " && ");
  EXPECT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_TRUE(std::ifstream(saved).good()) << restored.err;
}

}  // namespace
}  // namespace zx81::testing
