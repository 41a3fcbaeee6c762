// Snapshots from the command line: written at the end of a run, started from, refused
// with exit code 2 when they cannot be used, and the snapshot's machine over --ram/--cpu.

#include <sstream>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "machine/SnapshotFormat.h"
#include "shell/KeyScript.h"
#include "tape/TapeTestSupport.h"

namespace zx81::testing {
namespace {

// 5 LET A=0 / 10 LET A=A+1 / 20 SCROLL / 30 PRINT A / 40 GOTO 10, RUN.
const std::string kCounter = "5la=0\\n10la=a+1\\n20b\\n30pa\\n40g10\\nr\\n";

// Whole 256-line blocks, so that two legs end where one run of their sum ends: half a line
// short of them, which --run-for rounds up to the line.
std::string blocks(int n) {
  std::ostringstream seconds;
  seconds.precision(12);
  seconds << (n * 256.0 - 0.5) / kExactScanLinesPerSecond;
  return seconds.str();
}

std::string romArgument() { return "--headless --rom " + quote(sharedRom()) + " "; }

// The shape section of a snapshot file (RAM, processor, add-ons); empty, with a failure,
// when the file cannot be read as a snapshot with one.
std::vector<uint8_t> shapeOf(const std::string& path) {
  const std::vector<uint8_t> bytes = test::readBytes(path);
  SnapshotFile file;
  std::string error;
  if (!decodeSnapshot(bytes.data(), bytes.size(), file, error)) {
    ADD_FAILURE() << path << ": " << error;
    return {};
  }
  const SnapshotSection* shape = file.find("shape");
  if (shape == nullptr) {
    ADD_FAILURE() << path << " has no shape section";
    return {};
  }
  return shape->bytes;
}

TEST(SnapshotProcess, ARunFromASavedSnapshotEndsWhereTheWholeRunEnds) {
  ZX81_REQUIRE_ROM();
  const std::string mid = tempPath("process-mid.z81snap");
  const std::string whole = tempPath("process-whole.png");
  const std::string resumed = tempPath("process-resumed.png");
  const std::string first = tempPath("process-first.png");
  ASSERT_EQ(runEmulator(romArgument() + "--type " + quote(kCounter) + " --run-for " + blocks(1900) +
                        " --screenshot " + whole).exitCode, 0);
  const ProcessRun save = runEmulator(romArgument() + "--type " + quote(kCounter) + " --run-for " +
                                      blocks(1800) + " --snapshot-save " + mid + " --screenshot " + first);
  ASSERT_EQ(save.exitCode, 0) << save.err;
  // Given as PROGRAM, the snapshot is started from as --snapshot starts from it.
  const ProcessRun resume = runEmulator(romArgument() + quote(mid) + " --run-for " + blocks(100) +
                                        " --screenshot " + resumed);
  ASSERT_EQ(resume.exitCode, 0) << resume.err;
  EXPECT_EQ(resume.err, "");
  EXPECT_NE(slurp(first), slurp(whole)) << "the counter did not move on";
  EXPECT_EQ(slurp(resumed), slurp(whole));
}

struct BadFile {
  const char* name;
  std::vector<uint8_t> (*make)(std::vector<uint8_t> good);
  const char* said;
};

std::vector<uint8_t> truncatedFile(std::vector<uint8_t> b) {
  b.resize(b.size() - 100);
  return b;
}
std::vector<uint8_t> damagedFile(std::vector<uint8_t> b) {
  b[b.size() / 3] ^= 1;
  return b;
}
std::vector<uint8_t> newerFile(std::vector<uint8_t> b) {
  b[8] = 7;
  return b;
}
std::vector<uint8_t> emptyFile(std::vector<uint8_t>) { return {}; }

const BadFile kBadFiles[] = {
    {"Truncated", truncatedFile, "truncated"},
    {"WrongCrc", damagedFile, "CRC-32"},
    {"NewerVersion", newerFile, "newer than this zx81 reads"},
    {"Empty", emptyFile, "not a zx81 snapshot"},
};

class BadSnapshotProcess : public ::testing::TestWithParam<BadFile> {};

// Refused before the machine starts: exit code 2, the reason, and no credits.
TEST_P(BadSnapshotProcess, EndsWithCodeTwoAndSaysWhy) {
  const std::string good = tempPath(std::string("bad-good-") + GetParam().name + ".z81snap");
  // A ROM of zeros: nothing of the real ROM goes into any file here.
  const std::string zeros = tempPath(std::string("zeros-") + GetParam().name + ".rom");
  test::writeBytes(zeros, std::vector<uint8_t>(8192, 0));
  ASSERT_EQ(runEmulator("--headless --rom " + zeros + " --run-for 0.1 --snapshot-save " + good).exitCode, 0);
  const std::string bad = tempPath(std::string("bad-") + GetParam().name + ".z81snap");
  test::writeBytes(bad, GetParam().make(test::readBytes(good)));
  const ProcessRun run = runEmulator("--headless --run-for 0.1 --snapshot " + quote(bad));
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.err.find("--snapshot: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(GetParam().said), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "") << "the emulator started";
}

INSTANTIATE_TEST_SUITE_P(Files, BadSnapshotProcess, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SnapshotProcess, AMissingSnapshotEndsWithCodeTwo) {
  const ProcessRun run = runEmulator("--headless --run-for 0.1 --snapshot /nonexistent/x.z81snap");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("No such file"), std::string::npos) << run.err;
}

// The snapshot's 1K machine and full processor win over the command line's, which
// standard error names; the run then goes on as the 1K machine.
TEST(SnapshotProcess, TheSnapshotsMachineWinsOverRamAndCpuAndSaysSo) {
  ZX81_REQUIRE_ROM();
  const std::string small = tempPath("wins-1k.z81snap");
  ASSERT_EQ(runEmulator(romArgument() + "--ram 1 --cpu full --run-for 2 --snapshot-save " + small).exitCode, 0);
  const std::string after = tempPath("wins-after.z81snap");
  const ProcessRun run = runEmulator(romArgument() + "--ram 16 --cpu strict --snapshot " + small +
                                     " --run-for 0.5 --snapshot-save " + after);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("the snapshot wins"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--ram 16 is not used"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--cpu strict is not used"), std::string::npos) << run.err;
  // The saved shape: 1K, full.
  const std::vector<uint8_t> shape = shapeOf(after);
  ASSERT_GE(shape.size(), 3u);
  EXPECT_EQ(shape[0], 1);
  EXPECT_EQ(shape[2], 1);

  // Without --ram or --cpu nothing is said.
  const ProcessRun quiet = runEmulator(romArgument() + "--snapshot " + small + " --run-for 0.2");
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err, "");
}

// Add-ons: the snapshot's when the command line names none; refused when it names others,
// and for the printer, whose paper only the command line can place.
TEST(SnapshotProcess, TheSnapshotsAddOnsAreFittedUnlessTheCommandLineNamesOthers) {
  ZX81_REQUIRE_ROM();
  struct Case {
    std::string taken;     // add-on options of the run that saves
    std::string restored;  // and of the run that restores
    bool runs;
  };
  const std::string paper = tempPath("addons-paper.png");
  const Case cases[] = {
      {"--sound none", "", true},                   // not the default ZonX: taken as saved
      {"--sound sync --chroma --joystick kempston", "", true},
      {"--sound none", "--sound zonx", false},      // named otherwise: refused
      {"--sound none", "--sound none", true},
      {"--sound none --printer " + paper, "", false},  // a printer needs its paper
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taken + " / " + c.restored);
    const std::string snap = tempPath("addons-" + std::to_string(n) + ".z81snap");
    const std::string again = tempPath("addons-again-" + std::to_string(n++) + ".z81snap");
    ASSERT_EQ(runEmulator(romArgument() + c.taken + " --run-for 1 --snapshot-save " + snap).exitCode, 0);
    const ProcessRun run = runEmulator(romArgument() + c.restored + " --snapshot " + snap +
                                       " --run-for 0.2 --snapshot-save " + again);
    if (!c.runs) {
      EXPECT_EQ(run.exitCode, 2) << run.err;
      EXPECT_NE(run.err.find("fit the same add-ons"), std::string::npos) << run.err;
      continue;
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The machine saved again has the add-ons it was restored with.
    const std::vector<uint8_t> first = shapeOf(snap);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(shapeOf(again), first);
  }
}

TEST(SnapshotProcess, AnEmptySnapshotNameIsRefused) {
  for (const char* option : {"--snapshot-save ''", "--snapshot ''"}) {
    const ProcessRun run = runEmulator(std::string("--headless --run-for 0.1 ") + option);
    EXPECT_EQ(run.exitCode, 2) << option;
    EXPECT_NE(run.err.find("--snapshot"), std::string::npos) << run.err;
  }
}

TEST(SnapshotProcess, ASnapshotAsProgramAndAsSnapshotTogetherIsRefused) {
  const ProcessRun run = runEmulator("--headless --run-for 0.1 a.z81snap --snapshot b.z81snap");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("--snapshot gives one already"), std::string::npos) << run.err;
}

TEST(SnapshotProcess, AGoneTapeIsSaidAndTheRunGoesOnWithAnEmptyDeck) {
  ZX81_REQUIRE_ROM();
  ZX81_REQUIRE_SAMPLE("frogging.p");
  const std::string tape = tempPath("gone-frogging.p");
  test::writeBytes(tape, test::readBytes(test::sampleProgramPath("frogging.p")));
  const std::string snap = tempPath("gone.z81snap");
  ASSERT_EQ(runEmulator(romArgument() + "--tape-speed real " + quote(tape) + " -a --run-for 8 --snapshot-save " + snap)
                .exitCode, 0);
  fs::remove(tape);
  const ProcessRun run = runEmulator(romArgument() + "--snapshot " + snap + " --run-for 0.5");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("cannot be read"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the deck is left empty"), std::string::npos) << run.err;
}

// A PROGRAM beside --snapshot is what LOAD "" then reads: typed into the restored machine,
// it loads the sample.
TEST(SnapshotProcess, AProgramBesideTheSnapshotIsWhatLoadReads) {
  ZX81_REQUIRE_ROM();
  ZX81_REQUIRE_SAMPLE("frogging.p");
  const std::string snap = tempPath("beside.z81snap");
  ASSERT_EQ(runEmulator(romArgument() + "--run-for 4 --snapshot-save " + snap).exitCode, 0);
  const std::string after = tempPath("beside-after.z81snap");
  const ProcessRun run = runEmulator(romArgument() + "--snapshot " + snap + " " +
                                     quote(test::sampleProgramPath("frogging.p")) + " --type " +
                                     quote("j\"\"\\n") + " --run-for 8 --snapshot-save " + after);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<uint8_t> bytes = test::readBytes(after);
  SnapshotFile file;
  std::string error;
  ASSERT_TRUE(decodeSnapshot(bytes.data(), bytes.size(), file, error)) << error;
  const SnapshotSection* memory = file.find("memory");
  ASSERT_NE(memory, nullptr);
  std::vector<uint8_t> ram(65536);
  SnapshotReader reader(*memory);
  reader.block(ram.data(), ram.size());
  ASSERT_TRUE(reader.ok());
  // The program's lines (0x407D up to its display file) are in memory, as in the file
  // that starts at 0x4009; the program may be running by now.
  const std::vector<uint8_t> program = test::readBytes(test::sampleProgramPath("frogging.p"));
  const std::size_t dFile = program[3] | (program[4] << 8);
  ASSERT_GT(dFile, 0x407Du);
  EXPECT_TRUE(std::equal(program.begin() + (0x407D - 0x4009), program.begin() + static_cast<long>(dFile - 0x4009),
                         ram.begin() + 0x407D));
}

TEST(SnapshotProcess, HelpListsTheOptionsAndHotKeys) {
  const ProcessRun run = runEmulator("--help");
  EXPECT_EQ(run.exitCode, 0);
  for (const char* text : {"--snapshot FILE", "--snapshot-save FILE", "  F5 ", "  F6 ", "  F7 "}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace zx81::testing
