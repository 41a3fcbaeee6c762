#pragma once

#include <cstddef>
#include <cstdint>

namespace zx81 {

// The emulated 64 KB plus one guard byte. In the ZX81 configuration the guard byte always
// equals byte 0, so a 16-bit read at 0xFFFF takes its high byte from index 65,536 without
// a wrap test; the reset sets it and nothing else writes it.
struct AddressSpace {
  static constexpr std::size_t kSize = 65536;
  static constexpr std::size_t kGuard = 65536;

  alignas(64) uint8_t bytes[kSize + 1];

  uint8_t& operator[](std::size_t index) { return bytes[index]; }
  const uint8_t& operator[](std::size_t index) const { return bytes[index]; }
  uint8_t* data() { return bytes; }
  const uint8_t* data() const { return bytes; }
};

}  // namespace zx81
