#pragma once

// A WAV file of 16-bit mono samples at 44.1 kHz whose header claims claimedBytes of samples
// and whose file holds dataBytes of them, as a sparse file (silence): large tapes without
// the disk or the time to write them.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zx81::test {

inline void writeSparseWav(const std::string& path, uint32_t dataBytes, uint32_t claimedBytes) {
  std::vector<uint8_t> h(44, 0);
  const auto put32 = [&](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(h.data(), "RIFF", 4);
  put32(4, 36 + claimedBytes);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  put32(16, 16);
  h[20] = 1;   // PCM
  h[22] = 1;   // mono
  put32(24, 44100);
  put32(28, 88200);
  h[32] = 2;   // bytes a frame
  h[34] = 16;  // bits a sample
  std::memcpy(&h[36], "data", 4);
  put32(40, claimedBytes);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(h.data()), 44);
  std::filesystem::resize_file(path, 44 + uint64_t{dataBytes});
}

}  // namespace zx81::test
