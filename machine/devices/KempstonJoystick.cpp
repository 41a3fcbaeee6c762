#include "machine/devices/KempstonJoystick.h"

namespace zx81 {

void KempstonJoystick::readPort(uint16_t port, uint8_t& value, TState /*now*/) {
  // The buffer drives all eight lines: a switch held gives 1, every other bit 0.
  if ((port & 0xFF) == kPortLowByte) value &= held_;
}

void KempstonJoystick::saveState(std::vector<uint8_t>& out) const { out.push_back(held_); }

bool KempstonJoystick::loadState(const uint8_t* data, std::size_t size, uint32_t version) {
  if (version != 1 || size != 1 || data == nullptr) return false;
  // Bits 5-7 have no switch behind them: such a byte was never saved by the interface.
  if ((data[0] & ~JoystickState::kAll) != 0) return false;
  held_ = data[0];
  return true;
}

}  // namespace zx81
