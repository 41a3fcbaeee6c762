// Rewind: a snapshot a second kept for the last minute, F7 five seconds back each press.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "TestHost.h"
#include "host/ScanCodes.h"
#include "shell/Emulator.h"
#include "shell/Rewind.h"
#include "support/SharedInputs.h"

namespace zx81::testing {
namespace {

constexpr uint16_t kFrames = 0x4034;
constexpr uint64_t kBlocksPerSecond = 15625 / 256;
constexpr double kFramesPerSecond = 15625.0 / 310;

uint16_t framesOf(const Zx81Machine& m) {
  return static_cast<uint16_t>(m.cpu.memory.bytes[kFrames] | (m.cpu.memory.bytes[kFrames + 1] << 8));
}

// The emulator with the ROM and the ring on; onBlock runs at every block point (its
// number from 1) and F7 pressed there is let go at the release wait.
struct RewindRun {
  TestHost host;
  EmulatorOptions options;
  std::unique_ptr<Emulator> emulator;
  uint64_t block = 0;

  explicit RewindRun(bool rewind = true) {
    options.romPath = test::sharedRomPath();
    options.snapshot.rewind = rewind;
    host.onWait = [](TestHost& h) {
      h.release(scan::F7);
      return true;
    };
  }
  void run(const std::function<void(Emulator&, TestHost&, uint64_t)>& onBlock) {
    emulator = std::make_unique<Emulator>(host, options);
    host.onPoll = [this, onBlock](TestHost& h) { onBlock(*emulator, h, ++block); };
    emulator->run();
  }
};

TEST(Rewind, ThreePressesGoBackAboutFifteenEmulatedSeconds) {
  ZX81_REQUIRE_ROM();
  RewindRun r;
  const uint64_t pressAt = 40 * kBlocksPerSecond;
  uint16_t before = 0, after = 0;
  uint64_t clockBefore = 0, clockAfter = 0;
  r.run([&](Emulator& e, TestHost& h, uint64_t block) {
    if (block == pressAt) {
      before = framesOf(e.machine());
      clockBefore = e.machine().deviceClock();
    }
    if (block == pressAt || block == pressAt + 2 || block == pressAt + 4) h.press(scan::F7);
    if (block == pressAt + 6) {
      after = framesOf(e.machine());
      clockAfter = e.machine().deviceClock();
      throw ProgramExit{0};
    }
  });
  // FRAMES counts down once a frame: going back in time gives it back.
  const double framesBack = static_cast<uint16_t>(after - before) & 0x7FFF;
  const double seconds = framesBack / kFramesPerSecond;
  std::printf("three presses went back %.2f emulated seconds (FRAMES %u -> %u)\n", seconds, before, after);
  EXPECT_GE(seconds, 14.5);
  EXPECT_LE(seconds, 18.5);
  EXPECT_NEAR(double(clockBefore - clockAfter) / RewindRing::kSecond, seconds, 0.1);
}

TEST(Rewind, TheRingHoldsTheLastMinuteInLessThanSixteenMegabytes) {
  ZX81_REQUIRE_ROM();
  RewindRun r;
  std::size_t held = 0, count = 0;
  r.run([&](Emulator& e, TestHost&, uint64_t block) {
    if (block == 75 * kBlocksPerSecond) {
      held = e.rewindRing()->bytesHeld();
      count = e.rewindRing()->count();
      throw ProgramExit{0};
    }
  });
  EXPECT_EQ(count, RewindRing::kKept);
  EXPECT_LT(held, 16u << 20);
  std::printf("the ring holds %zu snapshots in %zu bytes\n", count, held);
}

TEST(Rewind, IsOffWhenNotAskedForAndF7ThenChangesNothing) {
  ZX81_REQUIRE_ROM();
  RewindRun r(false);
  uint64_t clockAtPress = 0, clockAfter = 0;
  r.run([&](Emulator& e, TestHost& h, uint64_t block) {
    EXPECT_EQ(e.rewindRing(), nullptr);
    if (block == 10 * kBlocksPerSecond) {
      clockAtPress = e.machine().deviceClock();
      h.press(scan::F7);
    }
    if (block == 10 * kBlocksPerSecond + 1) {
      clockAfter = e.machine().deviceClock();
      throw ProgramExit{0};
    }
  });
  EXPECT_GT(clockAfter, clockAtPress);
}

// The ring by itself: the newest snapshot at least five seconds old, or the oldest.
TEST(RewindRing, StepsBackToTheNewestAtLeastFiveSecondsOldAndDropsTheLaterOnes) {
  RewindRing ring;
  const uint64_t s = RewindRing::kSecond;
  EXPECT_EQ(ring.stepBack(10 * s), nullptr);
  for (uint64_t t = 0; t <= 70; ++t) {
    ASSERT_TRUE(ring.due(t * s));
    ring.keep(t * s, {static_cast<uint8_t>(t)});
    EXPECT_FALSE(ring.due(t * s + s / 2));
  }
  EXPECT_EQ(ring.count(), RewindRing::kKept);  // 11 .. 70
  const std::vector<uint8_t>* back = ring.stepBack(70 * s + s / 2);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ((*back)[0], 65);
  EXPECT_EQ(ring.count(), 55u);
  back = ring.stepBack(65 * s + 10);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ((*back)[0], 60);
  // Nothing that old: the oldest kept.
  back = ring.stepBack(12 * s);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ((*back)[0], 11);
  EXPECT_EQ(ring.count(), 1u);
  EXPECT_EQ(ring.stepBack(11 * s), nullptr) << "nothing lies before the clock";
  // A clock that went back drops what was kept after it.
  ring.keep(30 * s, {30});
  ring.keep(31 * s, {31});
  ring.keep(20 * s, {20});
  EXPECT_EQ(ring.count(), 2u);
}

}  // namespace
}  // namespace zx81::testing
