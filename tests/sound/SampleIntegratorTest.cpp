// The integrator's samples kept as runs: equal samples in one run, partial discards that
// split a run, and the samples as one value each agreeing with the runs.

#include "machine/devices/sound/SampleIntegrator.h"

#include <gtest/gtest.h>

#include <vector>

namespace zx81 {
namespace {

TEST(SampleIntegrator, HeldLevelsBecomeRunsAndMeansAtTheEdges) {
  SampleIntegrator out{10};
  out.hold(5, 35);    // three whole samples at 5, and half of the fourth
  out.hold(-5, 50);   // the fourth's mean is 0; the fifth is whole at -5
  out.hold(-5, 73);   // two more at -5 in the same run
  EXPECT_EQ(out.pending(), (std::vector<int32_t>{5, 5, 5, 0, -5, -5, -5}));
  ASSERT_EQ(out.pendingRuns().size(), 3u);
  EXPECT_EQ(out.pendingRuns()[2].count, 3u);
  EXPECT_EQ(out.pendingCount(), 7u);
}

TEST(SampleIntegrator, DiscardsSplitRunsAndMoveTheFirstPendingSample) {
  SampleIntegrator out{10};
  out.hold(5, 30);
  out.hold(7, 50);
  out.hold(2, 60);  // runs: 5 ×3, 7 ×2, 2 ×1
  out.discard(2);
  EXPECT_EQ(out.firstPending(), 2u);
  EXPECT_EQ(out.pending(), (std::vector<int32_t>{5, 7, 7, 2}));
  out.discard(2);
  EXPECT_EQ(out.firstPending(), 4u);
  EXPECT_EQ(out.pending(), (std::vector<int32_t>{7, 2}));
  out.discard(10);  // more than there are: all of them
  EXPECT_EQ(out.firstPending(), 6u);
  EXPECT_EQ(out.pendingCount(), 0u);
  EXPECT_TRUE(out.pendingRuns().empty());
  // And it goes on from there.
  out.hold(1, 80);
  EXPECT_EQ(out.pending(), (std::vector<int32_t>{1, 1}));
}

}  // namespace
}  // namespace zx81
