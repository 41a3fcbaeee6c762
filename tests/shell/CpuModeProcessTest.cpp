// zx81 --cpu as a process: a typed BASIC program points the display file into the ROM,
// whose bytes at 0x0001 begin with a redundant FD prefix (FD 01 FF 7F, LD BC,7FFF, then
// JP 03CB, the ROM's cold start). The full mode runs them as a ZX81 does and comes back
// to the K cursor; the strict mode opens the debugger, which headless ends with code 3.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ProcessSupport.h"
#include "PngRead.h"

namespace zx81::testing {
namespace {

// 10 POKE 16397,0 / 20 POKE 16396,1 (D_FILE := 0x0001) / FAST / RUN: in FAST mode no
// picture comes between the two POKEs; the first one after the program does.
ProcessRun pointDisplayIntoRom(const std::string& mode, const std::string& shot) {
  return runEmulator("--headless " + (mode.empty() ? std::string() : "--cpu " + mode) + " --rom " + quote(sharedRom()) +
                     " --type '10o16397,0\\n20o16396,1\\n{shift+f}\\nr\\n' --run-for 30 --screenshot " +
                     quote(shot));
}

std::vector<std::string> linesOf(const std::string& shot) {
  std::vector<std::string> lines;
  std::stringstream s(screenText(readPng(shot)));
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// The full mode is the default: "" is no --cpu at all.
TEST(CpuModeProcess, FullModeRunsADisplayFileThroughPrefixedRomBytes) {
  ZX81_REQUIRE_ROM();
  for (const std::string mode : {"full", ""}) {
    SCOPED_TRACE("--cpu " + mode);
    const std::string shot = tempPath("cpu-full.png");
    const ProcessRun run = pointDisplayIntoRom(mode, shot);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("opcode without an instruction"), std::string::npos) << run.err;
    const std::vector<std::string> lines = linesOf(shot);
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[23], "k") << "the cold start's K cursor";
  }
}

// A player's start: the program named alone is loaded, runs itself and goes through the
// undocumented bytes; only --cpu strict stops it.
TEST(CpuModeProcess, AProgramNamedAloneRunsThroughUndocumentedOpcodes) {
  ZX81_REQUIRE_ROM();
  const fs::path dir = fs::path(tempPath("undoc-dir"));
  fs::create_directories(dir);
  const std::string in = "cd " + quote(dir.string()) + " && ";
  // 10 SAVE "UNDOC" / 20 POKE 16397,0 / 30 POKE 16396,1, FAST, RUN: loaded, it goes on
  // from line 20.
  const ProcessRun save =
      runEmulator("--headless --rom " + quote(sharedRom()) +
                      " --type '10s\"undoc\"\n20o16397,0\n30o16396,1\n{shift+f}\nr\n' --run-for 30",
                  in);
  ASSERT_EQ(save.exitCode, 0) << save.err;
  ASSERT_TRUE(fs::exists(dir / "UNDOC.P")) << save.err;
  const std::string shot = (dir / "played.png").string();
  const ProcessRun play =
      runEmulator("--headless --run-for 15 --rom " + quote(sharedRom()) + " UNDOC.P --screenshot " + quote(shot), in);
  EXPECT_EQ(play.exitCode, 0) << play.err;
  const std::vector<std::string> lines = linesOf(shot);
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[23], "k") << "the cold start's K cursor after the ROM's FD 01";
  EXPECT_EQ(play.err.find("opcode without an instruction"), std::string::npos) << play.err;
  // That the program ran there: in the strict mode it stops at the FD prefix, and only
  // when it is loaded by itself.
  const std::string strict = "--headless --cpu strict --run-for 15 --rom " + quote(sharedRom());
  EXPECT_EQ(runEmulator(strict + " UNDOC.P", in).exitCode, 3);
  EXPECT_EQ(runEmulator(strict + " --no-autoload UNDOC.P", in).exitCode, 0);
}

// A PROGRAM to be loaded at once must be there; with --no-autoload it is only what LOAD
// "" reads, and may be missing as before.
TEST(CpuModeProcess, AMissingProgramEndsTheStartUnlessItIsOnlyForLoad) {
  const ProcessRun run = runEmulator("--headless --run-for 1 " + quote(tempPath("NOSUCH.P")));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("NOSUCH.P"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("NOSUCH.81"), std::string::npos) << "every name LOAD tries: " << run.err;
  EXPECT_EQ(runEmulator("--headless --run-for 1 --no-autoload " + quote(tempPath("NOSUCH.P"))).exitCode, 0);
}

TEST(CpuModeProcess, StrictModeOpensTheDebuggerAtTheFdPrefix) {
  ZX81_REQUIRE_ROM();
  const ProcessRun run = pointDisplayIntoRom("strict", tempPath("cpu-strict.png"));
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_NE(run.err.find("opcode without an instruction, PC now 0x8003: FD 01 at 0x8001 is an undocumented Z80 "
                         "instruction (LD BC,7FFFH): --cpu full runs it"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace zx81::testing
