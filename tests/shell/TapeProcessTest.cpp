// The emulator as a process with tapes: SAVE onto a tape with --save-tape, then the tape
// named as PROGRAM, loaded at once and in real time (the 900 bytes of a 16K machine's
// program and display file take about 24 s of emulated time).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "PngRead.h"
#include "ProcessSupport.h"

namespace zx81::testing {
namespace {

TEST(TapeProcess, ATapeSavedByTheEmulatorLoadsBackAtBothSpeeds) {
  ZX81_REQUIRE_ROM();
  for (const char* format : {"tzx", "wav"}) {
    SCOPED_TRACE(format);
    const std::string tape = tempPath(std::string("saved.") + format);
    fs::remove(tape);
    // 10 PRINT "TAPE" / SAVE "T" / NEW
    const ProcessRun save = runEmulator(
        "--headless --rom " + quote(sharedRom()) + " --save-tape " + quote(tape) +
        " --type '10p\"tape\"\\ns\"t\"\\n{wait 2}' --run-for 12",
        "cd " + quote(fs::path(tape).parent_path().string()) + " && ");
    ASSERT_EQ(save.exitCode, 0) << save.err;
    ASSERT_TRUE(fs::exists(tape)) << save.err;
    for (const char* speed : {"instant", "real"}) {
      SCOPED_TRACE(speed);
      const std::string shot = tempPath("tape-load.png");
      const ProcessRun load = runEmulator(
          "--headless --rom " + quote(sharedRom()) + " --tape-speed " + speed + " " + quote(tape) +
          " --type 'j\"\"\\n{wait 40}r\\n' --run-for 50 --screenshot " + quote(shot));
      EXPECT_EQ(load.exitCode, 0) << load.err;
      const std::string text = screenText(readPng(shot));
      EXPECT_NE(text.find("TAPE\n"), std::string::npos) << text << load.err;
      EXPECT_NE(text.find("0/10"), std::string::npos) << text;
    }
  }
}

TEST(TapeProcess, AFileThatIsNoTapeIsReportedAndLoadSaysD) {
  ZX81_REQUIRE_ROM();
  const std::string tape = tempPath("empty.tzx");
  { std::ofstream create(tape); }
  const std::string shot = tempPath("no-tape.png");
  const ProcessRun run = runEmulator("--headless --rom " + quote(sharedRom()) + " " + quote(tape) +
                                     " --type 'j\"\"\\n' --run-for 6 --screenshot " + quote(shot));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("empty.tzx: the file is empty"), std::string::npos) << run.err;
  EXPECT_NE(screenText(readPng(shot)).find("D/0"), std::string::npos);
}

}  // namespace
}  // namespace zx81::testing
