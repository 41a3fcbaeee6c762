#pragma once

// A mono 16-bit WAV file written as its samples come, to a file the caller opened: memory
// stays the same over any length, and the header's sizes are filled in at the end.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zx81 {

class WavStream {
 public:
  WavStream();
  ~WavStream();
  WavStream(const WavStream&) = delete;
  WavStream& operator=(const WavStream&) = delete;

  // Starts the file on fd, which must be open for writing and seekable (the header is
  // completed at the end); the descriptor stays the caller's.
  bool open(int fd, int rate, std::string& error);
  // False, with the reason, when the samples could not all be written.
  bool write(const int16_t* samples, std::size_t count, std::string& error);
  // Completes the header; false, with the reason, when that fails.
  bool close(std::string& error);

  // The most samples a WAV file can hold: its sizes are 32 bits.
  static constexpr uint64_t kMostSamples = (0xFFFFFFFFull - 4096) / 2;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zx81
