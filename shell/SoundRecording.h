#pragma once

// --record-sound: everything the sound boards made, kept as it comes and written at the
// end as a mono 16-bit 44.1 kHz WAV file, through a temporary file renamed into place.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/devices/sound/SampleIntegrator.h"

namespace zx81 {

class SoundRecording {
 public:
  // Writes an empty recording at path now, so that a place that cannot be written is
  // known at start; false, with the reason, when it cannot.
  bool open(const std::string& path, std::string& error);
  bool isOpen() const { return open_; }
  // Runs of levels within 16 bits.
  void append(const std::vector<SampleRun>& runs) {
    for (const SampleRun& r : runs) {
      samples_ += r.count;
      const auto level = static_cast<int16_t>(r.level);
      uint64_t left = r.count;
      if (!runs_.empty() && runs_.back().level == level) {
        const uint64_t more = std::min<uint64_t>(left, kLongestRun - runs_.back().count);
        runs_.back().count = static_cast<uint16_t>(runs_.back().count + more);
        left -= more;
      }
      for (; left > 0; left -= std::min<uint64_t>(left, kLongestRun)) {
        runs_.push_back({level, static_cast<uint16_t>(std::min<uint64_t>(left, kLongestRun))});
      }
    }
  }
  std::size_t samples() const { return static_cast<std::size_t>(samples_); }
  // Replaces the file with the whole recording; false, with the reason, when it cannot.
  bool finish(std::string& error);

 private:
  // Kept as runs of one level in four bytes: silence and steady tones take next to no room
  // or time, and a signal that changes at every sample (noise) twice its 16-bit samples.
  struct Run {
    int16_t level;
    uint16_t count;
  };
  static constexpr uint64_t kLongestRun = 0xFFFF;
  bool write(std::string& error);
  std::string path_;
  bool open_ = false;
  std::vector<Run> runs_;
  uint64_t samples_ = 0;
};

}  // namespace zx81
