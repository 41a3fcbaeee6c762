#include <filesystem>

#include "ShellFixture.h"
#include "shell/FramePacing.h"
#include "support/SharedInputs.h"

namespace zx81::testing {
namespace {

// 207 T-states at 3.25 MHz: 828 / 13 microseconds a scan line.
TEST(FramePacing, AFrameIsDue207TStatesAScanLineAfterTheTick) {
  FramePacing pacing;
  EXPECT_EQ(pacing.dueTime(100), 0u) << "no tick seen yet";
  pacing.tickSeen(1'000'000, 5000);
  EXPECT_EQ(pacing.dueTime(5000), 1'000'000u);
  EXPECT_EQ(pacing.dueTime(5310), 1'000'000u + 310 * 828 / 13);
  EXPECT_EQ(pacing.dueTime(5768), 1'000'000u + 768 * 828 / 13);
  EXPECT_EQ(pacing.dueTime(5769), 0u) << "beyond one pacing step: the tick is stale";
  EXPECT_EQ(pacing.dueTime(10), 0u) << "before the tick: a reset";
  pacing.tickSeen(50, 0xFFFFFF00u);
  EXPECT_EQ(pacing.dueTime(0x10), 50u + 0x110 * 828 / 13) << "across the counter's wrap";
}

class PacedFramesTest : public ShellTest {
 protected:
  static std::string rom() { return zx81::test::sharedRomPath(); }
  void run(double seconds) {
    for (uint64_t lines = 0; lines < static_cast<uint64_t>(seconds * (kTStatesPerSecond / kScanLineTStates)); lines += 256) {
      for (int i = 0; i < 256; ++i) emulator->runScanLine();
      emulator->atBlockPoint();
    }
  }
};

// With the ROM at its prompt, paced: every frame reaches the host, each at its own time
// on the host's clock (a millisecond per idle here, a tick every 49 of them).
TEST_F(PacedFramesTest, EveryFrameIsShownAtItsOwnTime) {
  ZX81_REQUIRE_ROM();
  options.romPath = rom();
  options.paced = true;
  host.idlesPerTick = 49;
  start();
  run(4);
  host.shownAt.clear();
  run(4);
  ASSERT_GE(host.shownAt.size(), 195u);
  EXPECT_LE(host.shownAt.size(), 210u);
  for (std::size_t i = 1; i < host.shownAt.size(); ++i) {
    const int64_t gap = static_cast<int64_t>(host.shownAt[i] - host.shownAt[i - 1]);
    ASSERT_NEAR(gap, 310 * 64, 1500) << "picture " << i;
  }
}

TEST_F(PacedFramesTest, UnpacedShowsNoFrameOfItsOwnAccord) {
  ZX81_REQUIRE_ROM();
  options.romPath = rom();
  start();
  run(4);
  EXPECT_TRUE(host.shownAt.empty());
  EXPECT_EQ(host.idleCalls, 0);
}

}  // namespace
}  // namespace zx81::testing
