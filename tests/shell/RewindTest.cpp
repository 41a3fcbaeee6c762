// Rewind: a snapshot a second kept for the last minute, F7 five seconds back each press.

#include <gtest/gtest.h>

#include <cstdlib>

#include <cstdio>
#include <functional>
#include <string>

#include "TestHost.h"
#include "host/ScanCodes.h"
#include "shell/Emulator.h"
#include "shell/Rewind.h"
#include "machine/Snapshot.h"
#include "machine/devices/printer/ZxPrinter.h"
#include "shell/KeyScript.h"
#include "support/MachineRunner.h"
#include "support/SharedInputs.h"

namespace zx81::testing {
namespace {

constexpr uint16_t kFrames = 0x4034;
constexpr uint64_t kBlocksPerSecond = (kTStatesPerSecond / kScanLineTStates) / 256;
constexpr double kFramesPerSecond = (3250000.0 / kScanLineTStates) / 310;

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
  std::unique_ptr<KeyScript> script;

  explicit RewindRun(bool rewind = true) {
    options.romPath = test::sharedRomPath();
    options.snapshot.rewind = rewind;
    host.onWait = [](TestHost& h) {
      h.release(scan::F7);
      return true;
    };
  }
  void run(const std::function<void(Emulator&, TestHost&, uint64_t)>& onBlock) {
    emulator = std::make_unique<Emulator>(host, options, script.get());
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
  ::testing::internal::CaptureStderr();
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
  // Each press says how far it went: about five seconds, a little more for the first.
  const std::string told = ::testing::internal::GetCapturedStderr();
  double total = 0;
  int presses = 0;
  for (std::size_t at = 0; (at = told.find("zx81: rewind: ", at)) != std::string::npos; ++presses) {
    at += 14;
    total += std::atof(told.c_str() + at);
  }
  EXPECT_EQ(presses, 3) << told;
  EXPECT_NEAR(total, seconds, 0.2) << told;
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

// COPY over and over for five minutes: the paper (about 200 KB by then) is held once, its
// pages shared from second to second, not once in each of the sixty snapshots; and F7
// brings back the paper as it was.
TEST(Rewind, ThePrintersPaperIsHeldOnceNotInEverySnapshot) {
  ZX81_REQUIRE_ROM();
  RewindRun r;
  r.options.devices.zxPrinter = true;
  r.script = std::make_unique<KeyScript>(parseKeyScript("10z\\n20g10\\nr\\n").strokes);
  const uint64_t pressAt = 300 * kBlocksPerSecond;
  std::size_t held = 0, paperAtPress = 0, paperAfter = 0;
  r.run([&](Emulator& e, TestHost& h, uint64_t block) {
    const ZxPrinter* printer = e.machine().devices().find<ZxPrinter>();
    if (block == pressAt) {
      held = e.rewindRing()->bytesHeld();
      paperAtPress = printer->sheet().size();
      h.press(scan::F7);
    }
    if (block == pressAt + 1) {
      paperAfter = printer->sheet().size();
      throw ProgramExit{0};
    }
  });
  const std::size_t paperBytes = paperAtPress * sizeof(ZxPrinter::DotLine);
  std::printf("the ring holds %zu bytes beside %zu bytes of paper\n", held, paperBytes);
  EXPECT_GT(paperBytes, 150u << 10) << "COPY printed";
  EXPECT_LT(held, 8u << 20);
  EXPECT_LT(held, (2u << 20) + 2 * paperBytes);
  // Five seconds back: a COPY's worth of dot lines fewer, at most.
  EXPECT_LT(paperAfter, paperAtPress);
  EXPECT_GT(paperAfter + 200, paperAtPress);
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

// The ring by itself: the newest snapshot at least five seconds old, or the oldest; each
// comes back whole, its pages shared with the one before where nothing changed.
struct Ring {
  KeyStateTable keys{};
  test::TestHooks hooks;
  Zx81Machine machine{keys, hooks};
  RewindRing ring;
  Ring() {
    machine.romPath = "/nonexistent/zx81-rewind-test.rom";
    machine.resetMachine();
  }
  // A machine whose memory says when it was kept.
  void keepAt(uint64_t second) {
    machine.cpu.memory.bytes[0x5000] = static_cast<uint8_t>(second);
    machine.backBuffer[100] = static_cast<uint8_t>(second + 1);
    SnapshotFile rest;
    saveMachineSectionsButBlocks(machine, rest.sections);
    ring.keep(second * RewindRing::kSecond, encodeSnapshot(rest), machine.cpu.memory, machine.backBuffer);
  }
  // The second the snapshot stepped back to says it was kept at; -1: none.
  int stepBack(uint64_t now) {
    SnapshotFile file;
    if (!ring.stepBack(now, file)) return -1;
    KeyStateTable k{};
    test::TestHooks h;
    Zx81Machine fresh{k, h};
    const RestoreOutcome outcome = restoreMachine(fresh, file, nullptr);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(fresh.backBuffer[100], fresh.cpu.memory.bytes[0x5000] + 1);
    return fresh.cpu.memory.bytes[0x5000];
  }
};

TEST(RewindRing, StepsBackToTheNewestAtLeastFiveSecondsOldAndDropsTheLaterOnes) {
  Ring r;
  const uint64_t s = RewindRing::kSecond;
  EXPECT_EQ(r.stepBack(10 * s), -1);
  for (uint64_t t = 0; t <= 70; ++t) {
    ASSERT_TRUE(r.ring.due(t * s));
    r.keepAt(t);
    EXPECT_FALSE(r.ring.due(t * s + s / 2));
  }
  EXPECT_EQ(r.ring.count(), RewindRing::kKept);  // 11 .. 70
  EXPECT_EQ(r.stepBack(70 * s + s / 2), 65);
  EXPECT_EQ(r.ring.count(), 55u);
  EXPECT_EQ(r.stepBack(65 * s + 10), 60);
  // Nothing that old: the oldest kept.
  EXPECT_EQ(r.stepBack(12 * s), 11);
  EXPECT_EQ(r.ring.count(), 1u);
  EXPECT_EQ(r.stepBack(11 * s), -1) << "nothing lies before the clock";
  // A clock that went back drops what was kept after it.
  r.keepAt(30);
  r.keepAt(31);
  r.keepAt(20);
  EXPECT_EQ(r.ring.count(), 2u);
}

TEST(RewindRing, UnchangedPagesAreHeldOnce) {
  Ring r;
  r.keepAt(1);
  const std::size_t one = r.ring.bytesHeld();
  for (uint64_t t = 2; t <= 11; ++t) r.keepAt(t);
  // Each later snapshot changed one memory page and one picture page.
  const std::size_t ten = r.ring.bytesHeld() - one;
  EXPECT_GT(one, AddressSpace::kSize + kBackBufferBytes);
  EXPECT_LT(ten, 10 * (2 * RewindRing::kPageBytes + 4096));
}

}  // namespace
}  // namespace zx81::testing
