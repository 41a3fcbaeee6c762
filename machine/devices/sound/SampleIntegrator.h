#pragma once

// Turns a signal that holds a level between events into output samples by integrating it
// over each sample's span: a sample is the signal's mean over its own stretch of emulated
// time. A tone above half the output rate is thus averaged away rather than folded onto a
// low one (the box filter's rejection), and no edge is lost between two samples.
//
// Time is counted in units fine enough that a T-state, a 44.1 kHz sample and the AY's
// internal step at 1.625 or 1.6 MHz are all whole numbers of them.
//
// Completed samples are kept as runs of one level: a board that holds still (silence, or
// a tone between its edges) makes one run rather than thousands of equal samples, which
// the mix and the recording then carry as they are.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/devices/Device.h"

namespace zx81 {

inline constexpr uint64_t kSoundUnitsPerTState = 1764;
inline constexpr int kSoundSampleRate = 44100;
// 3,250,000 T-states a second.
inline constexpr uint64_t kSoundUnitsPerSample = 3250000 * kSoundUnitsPerTState / kSoundSampleRate;
static_assert(kSoundUnitsPerSample * kSoundSampleRate == 3250000 * kSoundUnitsPerTState);

inline constexpr uint64_t soundUnits(TState t) { return t * kSoundUnitsPerTState; }

struct SampleRun {
  int32_t level;
  uint64_t count;
};

// Appends count samples of level, as a longer last run when it has that level.
inline void appendRun(std::vector<SampleRun>& runs, int32_t level, uint64_t count) {
  if (!runs.empty() && runs.back().level == level) {
    runs.back().count += count;
  } else {
    runs.push_back({level, count});
  }
}

class SampleIntegrator {
 public:
  explicit SampleIntegrator(uint64_t unitsPerSample = kSoundUnitsPerSample)
      : unitsPerSample_(unitsPerSample) {}

  // The signal held level from the current position until the time until (units); samples
  // whose span ends on the way are completed. A time at or before the position changes
  // nothing.
  void hold(int32_t level, uint64_t until) {
    if (until <= position_) return;
    if (!listening_) {
      position_ = until;
      area_ = 0;
      firstPending_ = position_ / unitsPerSample_;
      sampleEnd_ = (firstPending_ + 1) * unitsPerSample_;
      return;
    }
    if (until < sampleEnd_) {
      area_ += int64_t{level} * static_cast<int64_t>(until - position_);
      position_ = until;
      return;
    }
    area_ += int64_t{level} * static_cast<int64_t>(sampleEnd_ - position_);
    appendRun(runs_, static_cast<int32_t>(meanOver(area_)), 1);
    // The samples held whole at level.
    const uint64_t whole = (until - sampleEnd_) / unitsPerSample_;
    if (whole > 0) appendRun(runs_, level, whole);
    pendingCount_ += 1 + whole;
    const uint64_t start = sampleEnd_ + whole * unitsPerSample_;
    sampleEnd_ = start + unitsPerSample_;
    area_ = int64_t{level} * static_cast<int64_t>(until - start);
    position_ = until;
  }

  // Whether completed samples are kept for someone to take; while not, time only moves on.
  void setListening(bool on) {
    if (on == listening_) return;
    listening_ = on;
    clearPending();
    area_ = 0;
    firstPending_ = position_ / unitsPerSample_;
    sampleEnd_ = (firstPending_ + 1) * unitsPerSample_;
  }
  bool listening() const { return listening_; }

  // Moves to a new time base (a fitted device's first moment, or a loaded state's), with
  // no samples pending.
  void restartAt(uint64_t position) {
    position_ = position;
    area_ = 0;
    clearPending();
    firstPending_ = position / unitsPerSample_;
    sampleEnd_ = (firstPending_ + 1) * unitsPerSample_;
  }

  uint64_t position() const { return position_; }
  uint64_t unitsPerSample() const { return unitsPerSample_; }
  // The index of the first pending sample (sample n spans [n, n + 1) × unitsPerSample).
  uint64_t firstPending() const { return firstPending_; }
  // The completed samples not yet taken, as runs from firstPending on.
  const std::vector<SampleRun>& pendingRuns() const { return runs_; }
  uint64_t pendingCount() const { return pendingCount_; }
  // The same, one value a sample.
  std::vector<int32_t> pending() const {
    std::vector<int32_t> samples;
    samples.reserve(pendingCount_);
    for (const SampleRun& r : runs_) samples.insert(samples.end(), r.count, r.level);
    return samples;
  }
  // Drops the first count pending samples, once they have been taken.
  void discard(uint64_t count) {
    if (count >= pendingCount_) {
      firstPending_ += pendingCount_;
      clearPending();
      return;
    }
    firstPending_ += count;
    pendingCount_ -= count;
    std::size_t whole = 0;
    while (count >= runs_[whole].count) count -= runs_[whole++].count;
    runs_[whole].count -= count;
    runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(whole));
  }

 private:
  // The usual span is a constant, which the compiler divides by without a division.
  int64_t meanOver(int64_t area) const {
    return unitsPerSample_ == kSoundUnitsPerSample ? area / static_cast<int64_t>(kSoundUnitsPerSample)
                                                   : area / static_cast<int64_t>(unitsPerSample_);
  }

  uint64_t unitsPerSample_;
  uint64_t position_ = 0;
  uint64_t sampleEnd_ = unitsPerSample_;  // where the sample in progress ends
  int64_t area_ = 0;
  bool listening_ = true;
  uint64_t firstPending_ = 0;
  std::vector<SampleRun> runs_;
  uint64_t pendingCount_ = 0;

  void clearPending() {
    runs_.clear();
    pendingCount_ = 0;
  }
};

// A device whose signal the machine's sound output mixes.
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  virtual SampleIntegrator& soundOutput() = 0;
};

}  // namespace zx81
