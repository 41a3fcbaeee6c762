#pragma once

// Reads a mono 16-bit WAV file back for the tests, checking its format.

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zx81::test {

struct WavContents {
  bool ok = false;
  int rate = 0;
  int channels = 0;
  int format = 0;
  std::vector<int32_t> samples;
};

inline WavContents readWav(const std::string& path) {
  WavContents w;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return w;
  w.rate = info.samplerate;
  w.channels = info.channels;
  w.format = info.format;
  std::vector<short> raw(static_cast<std::size_t>(info.frames * info.channels));
  const sf_count_t got = sf_read_short(f, raw.data(), static_cast<sf_count_t>(raw.size()));
  sf_close(f);
  w.ok = got == static_cast<sf_count_t>(raw.size());
  w.samples.assign(raw.begin(), raw.end());
  return w;
}

}  // namespace zx81::test
