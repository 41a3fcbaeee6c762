#pragma once

// --record-sound: everything the sound boards made, kept as it comes and written at the
// end as a mono 16-bit 44.1 kHz WAV file, through a temporary file renamed into place.
// It is kept as runs of one level, as the mix gives it: silence costs next to nothing.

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
    for (const SampleRun& r : runs) appendRun(runs_, r.level, r.count);
    for (const SampleRun& r : runs) samples_ += r.count;
  }
  std::size_t samples() const { return static_cast<std::size_t>(samples_); }
  // Replaces the file with the whole recording; false, with the reason, when it cannot.
  bool finish(std::string& error);

 private:
  bool write(std::string& error);
  std::string path_;
  bool open_ = false;
  std::vector<SampleRun> runs_;
  uint64_t samples_ = 0;
};

}  // namespace zx81
