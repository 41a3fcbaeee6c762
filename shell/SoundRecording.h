#pragma once

// --record-sound: everything the sound boards made, written as it comes (mono 16-bit
// 44.1 kHz WAV) to a temporary file beside the named one, which is renamed into place when
// the recording is complete. Until then the old file stands as it was: a run that ends by
// a crash, a second signal or a failed write keeps it. Memory stays the same over any
// length of run.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/SafeFiles.h"
#include "machine/devices/sound/SampleIntegrator.h"
#include "machine/tape/formats/WavStream.h"

namespace zx81 {

class SoundRecording {
 public:
  // Makes the temporary file, so that a place that cannot be written is known at start;
  // false, with the reason, when it cannot. The named file is not touched.
  bool open(const std::string& path, std::string& error);
  bool isOpen() const { return open_; }
  // Runs of levels within 16 bits. A write that fails ends the recording with a message
  // (the old file is kept); at the WAV format's limit the recording stops, with a message,
  // and what it holds is kept.
  void append(const std::vector<SampleRun>& runs);
  uint64_t samples() const { return samples_; }
  // Completes the file and renames it into place; false, with the reason, when it cannot
  // or when a write failed during the run.
  bool finish(std::string& error);
  // The most samples kept (the WAV format's limit unless a test asks for less).
  void limitSamples(uint64_t most) { most_ = most; }

 private:
  bool flush();
  // running: during the run, which hears of it now; otherwise finish reports it.
  void fail(const std::string& reason, bool running);
  std::string path_;
  bool open_ = false;
  bool full_ = false;    // the limit was reached
  std::string failed_;   // why a write during the run failed
  Replacement file_;
  WavStream wav_;
  std::vector<int16_t> buffer_;
  uint64_t samples_ = 0;
  uint64_t most_ = WavStream::kMostSamples;
};

}  // namespace zx81
