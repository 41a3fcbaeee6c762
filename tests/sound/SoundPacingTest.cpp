// The window's sound on a simulated host clock: a device that takes a buffer every 5.8 ms
// in simulated time, and an emulator that reaches its block points as the paced main loop
// does (each frame waits for its due time), sometimes held up. What the real device shows
// depends on the host's scheduling; here every run is the same, so the latency policy
// itself is what is judged: a host busy for a frame is no gap, a longer hold-up is one gap
// that the output counts as the host's, and the latency comes back to its aim after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "host/AudioOutput.h"
#include "host/HeadlessHost.h"
#include "machine/MachineState.h"
#include "machine/devices/DeviceOptions.h"
#include "shell/FramePacing.h"
#include "shell/SoundOutput.h"
#include "support/MachineRunner.h"

namespace zx81 {
namespace {

constexpr int kRate = kSoundSampleRate;
constexpr int kBufferFrames = 256;

// A device on the simulated clock: it takes kBufferFrames at each buffer time from the
// first play, and steers as the window's device does (a frame left out or doubled).
class SimulatedDevice final : public AudioOutput {
 public:
  explicit SimulatedDevice(const double& clockMicros) : clock_(clockMicros) {}

  void advance() {
    const double period = kBufferFrames * 1e6 / kRate;
    while (started_ && nextTake_ <= clock_) {
      if (queued_ < kBufferFrames && playing_) {
        ++underruns_;
        playing_ = false;
      }
      queued_ -= std::min<int64_t>(queued_, kBufferFrames);
      nextTake_ += period;
    }
  }

  void play(const int16_t* /*samples*/, std::size_t count) override {
    advance();
    if (!started_) {
      started_ = true;
      nextTake_ = clock_ + kBufferFrames * 1e6 / kRate;
    }
    auto frames = static_cast<int64_t>(count);
    owed_ += correction_ * static_cast<double>(count);
    while (owed_ >= 1) --frames, owed_ -= 1;
    while (owed_ <= -1) ++frames, owed_ += 1;
    queued_ += std::max<int64_t>(frames, 0);
    playing_ = true;
  }
  void stop() override {
    queued_ = 0;
    playing_ = false;
  }
  bool playing() const override { return playing_; }
  uint64_t queuedMicroseconds() const override {
    return static_cast<uint64_t>(queued_ + kBufferFrames) * 1000000ull / kRate;
  }
  void steer(int64_t latencyError) override {
    correction_ = std::clamp(static_cast<double>(latencyError) / 500000.0, -0.05, 0.05);
  }
  void dropMicroseconds(uint64_t micros) override {
    queued_ -= std::min<int64_t>(queued_, static_cast<int64_t>(micros * kRate / 1000000));
  }
  AudioStats stats() const override {
    AudioStats s;
    s.underruns = underruns_;
    s.deviceRate = kRate;
    s.deviceBufferFrames = kBufferFrames;
    return s;
  }

 private:
  const double& clock_;
  bool started_ = false;
  bool playing_ = false;
  int64_t queued_ = 0;
  double nextTake_ = 0;
  double correction_ = 0;
  double owed_ = 0;
  uint64_t underruns_ = 0;
};

class SimulatedHost final : public HeadlessHost {
 public:
  double clockMicros = 1e6;
  SimulatedDevice* device = nullptr;
  std::unique_ptr<AudioOutput> openAudio(int /*sampleRate*/, std::string& /*error*/) override {
    auto made = std::make_unique<SimulatedDevice>(clockMicros);
    device = made.get();
    return made;
  }
};

struct HoldUp {
  double atSecond;
  double micros;
  bool inTickWait = false;  // the wait for the tick ends late, rather than a block point
};

struct PacedRun {
  uint64_t underruns = 0;
  uint64_t holdUps = 0;
  uint64_t worstLatency = 0;
  double lastSecondLatency = 0;  // mean over the last emulated second, microseconds
};

// Ten emulated seconds from the ROM's start (FAST while it clears the memory: no frames,
// so the feeds come three blocks at a time; then its SLOW-mode cursor) with the sync
// sound fitted, on a simulated host clock, paced as the main loop paces: each frame waits
// for its due time, each pacing step of three blocks for the tick to change. A hold-up
// stops the loop just before a block point, or in the wait for the tick.
// jitterMicros: a busy host's small delays, shorter than a hold-up: one block point in
// five and one tick wait in three end that much late, the first after blockPhase block
// points and stepPhase pacing steps.
PacedRun runPaced(const std::vector<HoldUp>& holdUps, double jitterMicros = 0, int blockPhase = 0,
                  int stepPhase = 0) {
  test::MachineRunner runner;
  DeviceOptions options;
  options.sound = SoundBoards{false, false, true, false};
  runner.machine.fitAddOns(options);
  runner.reset();
  runner.machine.state.speedSetting = kSpeedPaced;  // every frame shown
  SimulatedHost host;
  SoundOutput sound;
  sound.start(runner.machine, host, "");
  EXPECT_NE(host.device, nullptr);
  PacedRun result;
  if (host.device == nullptr) return result;

  constexpr double kComputePerLine = 2;  // microseconds: the emulator runs 30 times real time
  constexpr double kWakeUp = 100;        // how late a wait ends
  const double tick = kTickMicroseconds;
  double& now = host.clockMicros;
  now = 10 * tick;
  const double start = now;
  FramePacing pacing;
  int pacingCounter = kSpeedPaced;
  auto lastTick = static_cast<uint64_t>(now / tick);
  uint64_t frames = runner.hooks.framesPresented;
  double latencySum = 0;
  int latencyCount = 0;
  std::size_t nextHoldUp = 0;
  uint64_t blockPoints = 0;
  uint64_t steps = 0;
  const uint32_t lines = 10 * (kTStatesPerSecond / kScanLineTStates);
  for (uint32_t n = 1; n <= lines; ++n) {
    runner.runScanLines(1);
    now += kComputePerLine;
    const uint32_t line = runner.machine.state.scanLineCounter;
    if (runner.hooks.framesPresented != frames) {
      frames = runner.hooks.framesPresented;
      const uint64_t due = pacing.dueTime(line);
      if (now < static_cast<double>(due)) now = static_cast<double>(due) + kWakeUp;
    }
    if ((line & 255) != 0) continue;
    const auto holdUpDue = [&](bool inTickWait) {
      return nextHoldUp < holdUps.size() && holdUps[nextHoldUp].inTickWait == inTickWait &&
             now >= start + holdUps[nextHoldUp].atSecond * 1e6;
    };
    if (holdUpDue(false)) now += holdUps[nextHoldUp++].micros;
    if ((++blockPoints + static_cast<uint64_t>(blockPhase)) % 5 == 0) now += jitterMicros;
    runner.machine.catchUpDevices();
    host.device->advance();
    const uint64_t due = pacing.dueTime(line);
    sound.atBlockPoint(runner.machine.deviceClock(), true, due, static_cast<uint64_t>(now));
    if (n > lines - (kTStatesPerSecond / kScanLineTStates) && due != 0) {
      latencySum += now + static_cast<double>(host.device->queuedMicroseconds()) - static_cast<double>(due);
      ++latencyCount;
    }
    if (--pacingCounter <= 0) {
      pacingCounter += kSpeedPaced;
      if (static_cast<uint64_t>(now / tick) == lastTick) now = static_cast<double>(lastTick + 1) * tick + kWakeUp;
      if (holdUpDue(true)) now += holdUps[nextHoldUp++].micros;
      if ((++steps + static_cast<uint64_t>(stepPhase)) % 3 == 0) now += jitterMicros;
      const auto seen = static_cast<uint64_t>(now / tick);
      sound.tickSeen(microsecondsAfterTick(static_cast<uint16_t>(seen), static_cast<uint16_t>(lastTick),
                                           static_cast<uint64_t>(now)));
      lastTick = seen;
      pacing.tickSeen(static_cast<uint64_t>(now), line);
    }
  }
  result.underruns = host.device->stats().underruns;
  result.holdUps = sound.holdUps();
  result.worstLatency = sound.worstLatency();
  result.lastSecondLatency = latencyCount ? latencySum / latencyCount : 0;
  return result;
}

TEST(SoundPacing, OnTimeTheSoundRunsAtItsAimWithoutAGap) {
  const PacedRun run = runPaced({});
  EXPECT_EQ(run.underruns, 0u);
  EXPECT_EQ(run.holdUps, 0u);
  EXPECT_LE(run.worstLatency, 60000u);
  EXPECT_NEAR(run.lastSecondLatency, SoundOutput::kTargetLatencyMicros, 3000);
}

TEST(SoundPacing, AHostBusyForAFrameLeavesNoGap) {
  std::vector<HoldUp> busy;
  for (int s = 1; s < 10; ++s) busy.push_back({s + 0.37, 20000});
  const PacedRun run = runPaced(busy);
  EXPECT_EQ(run.underruns, 0u);
  EXPECT_LE(run.worstLatency, 60000u);
  EXPECT_NEAR(run.lastSecondLatency, SoundOutput::kTargetLatencyMicros, 3000);
}

TEST(SoundPacing, SmallDelaysOfABusyHostNeverAddUpToAGap) {
  // Each is taken by the pacing as the new time; none must be charged to the queue.
  for (const double jitter : {5000.0, 10000.0, 14000.0}) {
    const PacedRun run = runPaced({}, jitter);
    SCOPED_TRACE(testing::Message() << jitter / 1000 << " ms");
    EXPECT_EQ(run.underruns, 0u);
    EXPECT_LE(run.worstLatency, 60000u);
  }
}

TEST(SoundPacing, SmallDelaysNeverAddUpToAGapWhereverTheyFallAgainstTheFrames) {
  // Which feeds the delays hit, against the frames, the pacing steps and the ROM's switch
  // from FAST to SLOW, decides how they add up: every way the pattern can fall.
  for (int blockPhase = 0; blockPhase < 5; ++blockPhase) {
    for (int stepPhase = 0; stepPhase < 3; ++stepPhase) {
      const PacedRun run = runPaced({}, 14000, blockPhase, stepPhase);
      SCOPED_TRACE(testing::Message() << "block points " << blockPhase << ", steps " << stepPhase);
      EXPECT_EQ(run.underruns, 0u);
      EXPECT_LE(run.worstLatency, 60000u);
    }
  }
}

TEST(SoundPacing, EachLongerHoldUpIsOneGapAtMostCountedAsTheHostsAndTheAimComesBack) {
  // Longer than the queue lasts, at a block point or in the wait for the tick: a gap is
  // then the host's, but one hold-up must not leave the queue short for the feeds after it
  // (a drop that emptied it, a restart without enough in front): more gaps.
  for (const bool inTickWait : {false, true}) {
    for (const double micros : {30000.0, 40000.0, 50000.0, 60000.0, 70000.0}) {
      std::vector<HoldUp> holdUps;
      for (int s = 1; s <= 8; ++s) holdUps.push_back({s + 0.37 + 0.011 * s, micros, inTickWait});
      const PacedRun run = runPaced(holdUps);
      SCOPED_TRACE(testing::Message() << micros / 1000 << " ms" << (inTickWait ? " in the tick wait" : ""));
      EXPECT_LE(run.underruns, holdUps.size());
      EXPECT_GE(run.holdUps, run.underruns);
      if (micros >= 50000) {
        EXPECT_GE(run.underruns, 1u);  // else the simulated device cannot starve
      }
      EXPECT_NEAR(run.lastSecondLatency, SoundOutput::kTargetLatencyMicros, 3000);
    }
  }
}

}  // namespace
}  // namespace zx81
