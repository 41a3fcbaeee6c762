#pragma once

// Appending little-endian numbers to a byte buffer, as TZX blocks hold them.

#include <cstdint>
#include <vector>

namespace zx81 {

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace zx81
