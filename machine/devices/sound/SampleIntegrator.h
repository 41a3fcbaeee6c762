#pragma once

// Turns a signal that holds a level between events into output samples by integrating it
// over each sample's span: a sample is the signal's mean over its own stretch of emulated
// time. A tone above half the output rate is thus averaged away rather than folded onto a
// low one (the box filter's rejection), and no edge is lost between two samples.
//
// Time is counted in units fine enough that a T-state, a 44.1 kHz sample and the AY's
// internal step at 1.625 or 1.6 MHz are all whole numbers of them.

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
    pending_.push_back(static_cast<int32_t>(meanOver(area_)));
    // The samples held whole at level, filled as one run.
    const uint64_t whole = (until - sampleEnd_) / unitsPerSample_;
    if (whole > 0) pending_.insert(pending_.end(), whole, level);
    const uint64_t start = sampleEnd_ + whole * unitsPerSample_;
    sampleEnd_ = start + unitsPerSample_;
    area_ = int64_t{level} * static_cast<int64_t>(until - start);
    position_ = until;
  }

  // Whether completed samples are kept for someone to take; while not, time only moves on.
  void setListening(bool on) {
    if (on == listening_) return;
    listening_ = on;
    pending_.clear();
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
    pending_.clear();
    firstPending_ = position / unitsPerSample_;
    sampleEnd_ = (firstPending_ + 1) * unitsPerSample_;
  }

  uint64_t position() const { return position_; }
  uint64_t unitsPerSample() const { return unitsPerSample_; }
  // The index of the first pending sample (sample n spans [n, n + 1) × unitsPerSample).
  uint64_t firstPending() const { return firstPending_; }
  const std::vector<int32_t>& pending() const { return pending_; }
  // Drops the first count pending samples, once they have been taken.
  void discard(std::size_t count) {
    if (count >= pending_.size()) {
      firstPending_ += pending_.size();
      pending_.clear();
    } else {
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
      firstPending_ += count;
    }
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
  std::vector<int32_t> pending_;
};

// A device whose signal the machine's sound output mixes.
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  virtual SampleIntegrator& soundOutput() = 0;
};

}  // namespace zx81
