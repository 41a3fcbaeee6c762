// The hints as the user sees them: a line on standard error, once a run, for a program that
// plays the Quicksilva board's registers without it; none for the sample programs.

#include <gtest/gtest.h>

#include "ProcessSupport.h"

namespace zx81::testing {
namespace {

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A BASIC loop that POKEs an AY's tone, volume and mixer through 0x7FFF and 0x7FFE, again
// and again: one hint; with the board fitted, none.
TEST(AddOnHintsProcess, AQuicksilvaProgramWithoutTheBoardIsHintedOnceOnStandardError) {
  ZX81_REQUIRE_ROM();
  const std::string program =
      "10 o32767,0\\n20 o32766,100\\n30 o32767,8\\n40 o32766,15\\n50 o32767,7\\n60 o32766,62\\n"
      "70 g10\\nr\\n";
  const ProcessRun run = runEmulator("--headless --cpu full --rom " + quote(sharedRom()) + " --type " +
                                     quote(program) + " --run-for 60");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(count(run.err, "zx81: this program plays the Quicksilva sound board: try --sound quicksilva\n"), 1)
      << run.err;
  const ProcessRun fitted = runEmulator("--headless --cpu full --sound quicksilva --rom " + quote(sharedRom()) +
                                        " --type " + quote(program) + " --run-for 60");
  EXPECT_EQ(count(fitted.err, "try --"), 0) << fitted.err;
}

TEST(AddOnHintsProcess, TheSampleProgramsGetNoHint) {
  ZX81_REQUIRE_ROM();
  for (const char* name : {"frogging.p", "dignut.p"}) {
    ZX81_REQUIRE_SAMPLE(name);
    const ProcessRun run = runEmulator("--headless --cpu full --autoload --rom " + quote(sharedRom()) +
                                       " --type " + quote("r\\n") + " --run-for 15 " +
                                       quote(zx81::test::sampleProgramPath(name)));
    EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
    EXPECT_EQ(count(run.err, "try --"), 0) << name << ": " << run.err;
  }
}

}  // namespace
}  // namespace zx81::testing
