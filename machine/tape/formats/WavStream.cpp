#include "machine/tape/formats/WavStream.h"

#include <sndfile.h>

#include <cerrno>
#include <cstring>

namespace zx81 {

struct WavStream::Impl {
  SNDFILE* file = nullptr;
};

WavStream::WavStream() : impl_(std::make_unique<Impl>()) {}

WavStream::~WavStream() {
  if (impl_->file != nullptr) sf_close(impl_->file);
}

bool WavStream::open(int fd, int rate, std::string& error) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  impl_->file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (impl_->file == nullptr) {
    error = sf_strerror(nullptr);
    return false;
  }
  return true;
}

bool WavStream::write(const int16_t* samples, std::size_t count, std::string& error) {
  if (impl_->file == nullptr) {
    error = "the recording is not open";
    return false;
  }
  errno = 0;
  const sf_count_t written = sf_write_short(impl_->file, samples, static_cast<sf_count_t>(count));
  if (written == static_cast<sf_count_t>(count)) return true;
  // The library's own message says only "system error"; the system's says what happened.
  error = errno != 0 ? std::strerror(errno) : sf_strerror(impl_->file);
  return false;
}

bool WavStream::close(std::string& error) {
  if (impl_->file == nullptr) return true;
  const int result = sf_close(impl_->file);
  impl_->file = nullptr;
  if (result == 0) return true;
  error = sf_error_number(result);
  return false;
}

}  // namespace zx81
