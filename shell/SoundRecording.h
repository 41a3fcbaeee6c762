#pragma once

// --record-sound: everything the sound boards made, kept as it comes and written at the
// end as a mono 16-bit 44.1 kHz WAV file, through a temporary file renamed into place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zx81 {

class SoundRecording {
 public:
  // Writes an empty recording at path now, so that a place that cannot be written is
  // known at start; false, with the reason, when it cannot.
  bool open(const std::string& path, std::string& error);
  bool isOpen() const { return open_; }
  void append(const int16_t* samples, std::size_t count) {
    samples_.insert(samples_.end(), samples, samples + count);
  }
  std::size_t samples() const { return samples_.size(); }
  // Replaces the file with the whole recording; false, with the reason, when it cannot.
  bool finish(std::string& error);

 private:
  static constexpr std::size_t kReservedSeconds = 10 * 60;
  bool write(std::string& error);
  std::string path_;
  bool open_ = false;
  std::vector<int16_t> samples_;
};

}  // namespace zx81
