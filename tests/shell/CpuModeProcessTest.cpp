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
  return runEmulator("--headless --cpu " + mode + " --rom " + quote(sharedRom()) +
                     " --type '10o16397,0\\n20o16396,1\\n{shift+f}\\nr\\n' --run-for 30 --screenshot " +
                     quote(shot));
}

TEST(CpuModeProcess, FullModeRunsADisplayFileThroughPrefixedRomBytes) {
  ZX81_REQUIRE_ROM();
  const std::string shot = tempPath("cpu-full.png");
  const ProcessRun run = pointDisplayIntoRom("full", shot);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("opcode without an instruction"), std::string::npos) << run.err;
  std::vector<std::string> lines;
  std::stringstream s(screenText(readPng(shot)));
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[23], "k") << "the cold start's K cursor";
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
