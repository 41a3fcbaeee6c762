#include "machine/devices/chroma81/Chroma81.h"

namespace zx81 {

namespace {
constexpr uint8_t kControlBits = 0x3F;
}  // namespace

void Chroma81::reset(TState /*now*/) { control_ = 0; }

void Chroma81::readPort(uint16_t port, uint8_t& value, TState /*now*/) {
  if (decodes(port)) value = static_cast<uint8_t>(value & ~kPresentBit);
}

void Chroma81::writePort(uint16_t port, uint8_t value, TState /*now*/) {
  if (decodes(port)) control_ = static_cast<uint8_t>(value & kControlBits);
}

void Chroma81::saveState(std::vector<uint8_t>& out) const { out.push_back(control_); }

bool Chroma81::loadState(const uint8_t* data, std::size_t size, uint32_t version) {
  if (version != 1 || size != 1 || (data[0] & ~kControlBits) != 0) return false;
  control_ = data[0];
  return true;
}

}  // namespace zx81
