#include "shell/SoundRecording.h"

#include <algorithm>
#include <cstdio>

namespace zx81 {

namespace {

// Samples written at once: a few blocks' worth, so that memory is this buffer alone.
constexpr std::size_t kBufferSamples = 1 << 16;

}  // namespace

bool SoundRecording::open(const std::string& path, std::string& error) {
  path_ = path;
  samples_ = 0;
  full_ = false;
  failed_.clear();
  buffer_.clear();
  buffer_.reserve(kBufferSamples);
  open_ = false;
  const FileOutcome made = file_.begin(FileLocation::userPath(path));
  if (!made.ok) {
    error = "cannot write \"" + path + "\": " + made.reason;
    return false;
  }
  std::string why;
  if (!wav_.open(file_.descriptor(), kSoundSampleRate, why)) {
    file_.abandon();
    error = "cannot write \"" + path + "\": " + why;
    return false;
  }
  open_ = true;
  return true;
}

void SoundRecording::append(const std::vector<SampleRun>& runs) {
  if (!open_ || full_ || !failed_.empty()) return;
  for (const SampleRun& r : runs) {
    uint64_t left = r.count;
    if (samples_ + left > most_) {
      left = most_ - samples_;
      full_ = true;
    }
    samples_ += left;
    const auto level = static_cast<int16_t>(r.level);
    while (left > 0) {
      const std::size_t n = static_cast<std::size_t>(
          std::min<uint64_t>(left, kBufferSamples - buffer_.size()));
      buffer_.insert(buffer_.end(), n, level);
      left -= n;
      if (buffer_.size() == kBufferSamples && !flush()) return;
    }
    if (full_) {
      std::fprintf(stderr,
                   "zx81: --record-sound: \"%s\" has reached the most a WAV file holds (%.1f hours): "
                   "the recording stops here and keeps what it has\n",
                   path_.c_str(), static_cast<double>(most_) / kSoundSampleRate / 3600);
      return;
    }
  }
}

bool SoundRecording::flush() {
  std::string why;
  const bool ok = buffer_.empty() || wav_.write(buffer_.data(), buffer_.size(), why);
  buffer_.clear();
  if (!ok) fail(why, open_);
  return ok;
}

void SoundRecording::fail(const std::string& reason, bool running) {
  failed_ = "cannot write \"" + path_ + "\": " + reason + "; the old file is kept";
  if (running) {
    std::fprintf(stderr, "zx81: --record-sound: %s; the recording stops here\n", failed_.c_str());
  }
  std::string ignored;
  wav_.close(ignored);
  // Away with the temporary file at once: a full disk gets its room back.
  file_.abandon();
}

bool SoundRecording::finish(std::string& error) {
  if (!open_) return true;
  open_ = false;
  if (failed_.empty()) flush();
  if (!failed_.empty()) {
    error = failed_;
    return false;
  }
  std::string why;
  if (!wav_.close(why)) {
    file_.abandon();
    error = "cannot write \"" + path_ + "\": " + why + "; the old file is kept";
    return false;
  }
  const FileOutcome placed = file_.commit();
  if (!placed.ok) {
    error = "cannot write \"" + path_ + "\": " + placed.reason + "; the old file is kept";
    return false;
  }
  return true;
}

}  // namespace zx81
