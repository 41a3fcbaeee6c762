// Emulated time against a real ZX81's published figures: the eight classic BASIC
// benchmarks in SLOW and FAST mode (a 1981 review's stopwatch times), and the 60 Hz
// machine's frames, which the ROM makes once it has read the 50/60 Hz link.

#include <gtest/gtest.h>

#include <string>

#include "bench/ClassicBasicBenchmarks.h"
#include "bench/TypedSession.h"
#include "support/SharedInputs.h"

namespace zx81::test {
namespace {

EmulatorOptions standard(TvStandard tv) {
  EmulatorOptions options;
  options.tv = tv;
  return options;
}

TEST(RealMachineTiming, ClassicBenchmarksTakeTheRealMachinesTimeInBothModes) {
  ZX81_REQUIRE_ROM();
  double ratioSum = 0;
  for (const ClassicBasicBenchmark& bm : kClassicBasicBenchmarks) {
    SCOPED_TRACE(bm.name);
    TypedSession slowRun(sharedRomPath(), std::string(bm.keys) + "r\\n");
    const double slow = slowRun.timeProgram(10);
    TypedSession fastRun(sharedRomPath(), std::string("{shift+f}\\n") + bm.keys + "r\\n");
    const double fast = fastRun.timeProgram(10);
    ASSERT_GT(slow, 0) << "did not end";
    ASSERT_GT(fast, 0) << "did not end";
    if (bm.realSlow > 0) {
      EXPECT_NEAR(slow / bm.realSlow, 1.0, 0.06) << slow << " s in SLOW mode";
    }
    // A stopwatch reading of a few seconds holds the timer's own reaction time.
    const double fastTolerance = bm.realFast < 10 ? 0.08 : 0.06;
    EXPECT_NEAR(fast / bm.realFast, 1.0, fastTolerance) << fast << " s in FAST mode";
    ratioSum += slow / fast;
  }
  // In SLOW mode a program gets a quarter of the processor: the review's mean is 3.97.
  EXPECT_NEAR(ratioSum / kClassicBasicBenchmarks.size(), 3.97, 0.1);
}

TEST(RealMachineTiming, TheRomChoosesItsMarginFromTheLink) {
  ZX81_REQUIRE_ROM();
  const struct {
    TvStandard tv;
    unsigned margin;
  } cases[] = {{TvStandard::Pal, 55}, {TvStandard::Ntsc, 31}};
  for (const auto& c : cases) {
    TypedSession s(sharedRomPath(), "", true, standard(c.tv));
    s.lines(2 * kScanLinesPerSecond);
    EXPECT_EQ(s.machine().cpu.memory.bytes[TypedSession::kMargin], c.margin);
  }
}

TEST(RealMachineTiming, A60HzMachineCountsSixtyFramesASecondEverywhere) {
  ZX81_REQUIRE_ROM();
  const struct {
    const char* name;
    const char* typed;
  } cases[] = {
      {"SLOW prompt", ""},
      {"FAST prompt", "{shift+f}\\n"},
      {"PAUSE", "10m4000\\nr\\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TypedSession s(sharedRomPath(), c.typed, true, standard(TvStandard::Ntsc));
    s.untilTyped(1);
    EXPECT_NEAR(s.framesPerSecond(4), 60, 60 * 0.02);
  }
}

TEST(RealMachineTiming, PauseCountsFramesOfTheMachinesStandard) {
  ZX81_REQUIRE_ROM();
  const struct {
    TvStandard tv;
    const char* typed;  // 10 PAUSE n / 20 STOP / RUN
    double seconds;
  } cases[] = {
      {TvStandard::Pal, "10m250\\n20{shift+a}\\nr\\n", 5.0},
      // Five seconds, so that the report's few milliseconds after the PAUSE do not count.
      {TvStandard::Ntsc, "10m300\\n20{shift+a}\\nr\\n", 5.0},
  };
  for (const auto& c : cases) {
    TypedSession s(sharedRomPath(), c.typed, true, standard(c.tv));
    EXPECT_NEAR(s.timeProgram(10), c.seconds, c.seconds * 0.02);
  }
}

}  // namespace
}  // namespace zx81::test
