#pragma once

// The Kempston joystick interface: a buffer that puts the joystick's switches on the data
// bus for an IN from port 0x1F, active high (bit 0 right, 1 left, 2 down, 3 up, 4 fire)
// and bits 5-7 always 0, so that nothing held reads 0x00.
//
// The interface enables its buffer for the port's low byte 0x1F alone and ignores A8-A15,
// which carry whatever the program had in A (IN A,(0x1F)). The first interfaces looked at
// A5 alone, which on a ZX81 would also drive the bus on the keyboard's even ports (the
// ZX81 answers every port with A0 low) and on other add-ons' odd ones: here every port but
// 0x1F reads as it would without the interface.

#include "machine/devices/Device.h"

namespace zx81 {

class KempstonJoystick final : public Device {
 public:
  static constexpr uint8_t kPortLowByte = 0x1F;

  const char* name() const override { return "kempston"; }
  bool readsPorts() const override { return true; }
  bool readsJoystick() const override { return true; }

  void setJoystick(JoystickState held) override { held_ = held.held & JoystickState::kAll; }
  JoystickState held() const { return JoystickState{held_}; }

  void readPort(uint16_t port, uint8_t& value, TState now) override;

  // The switches' state: the one thing the interface holds.
  void saveState(std::vector<uint8_t>& out) const override;
  bool loadState(const uint8_t* data, std::size_t size, uint32_t version) override;

 private:
  uint8_t held_ = 0;
};

}  // namespace zx81
