#pragma once

// What a joystick holds at one moment: a bit per direction and one for fire, set while
// held. The bits are in the order the Kempston interface reads them, so that its port
// read is the state itself.

#include <cstdint>

namespace zx81 {

struct JoystickState {
  static constexpr uint8_t kRight = 0x01;
  static constexpr uint8_t kLeft = 0x02;
  static constexpr uint8_t kDown = 0x04;
  static constexpr uint8_t kUp = 0x08;
  static constexpr uint8_t kFire = 0x10;
  static constexpr uint8_t kAll = 0x1F;

  uint8_t held = 0;

  bool operator==(const JoystickState&) const = default;
  JoystickState operator|(JoystickState other) const {
    return JoystickState{static_cast<uint8_t>(held | other.held)};
  }
};

// An analogue stick's position as directions, y growing downwards as game controllers
// report it. Inside deadZone of the centre (the radius; a worn stick rests a little off
// it) nothing is held; past it the stick gives one of eight directions, each a 45 degree
// sector, so that a push a little off straight up stays up and is no diagonal.
inline JoystickState stickDirections(int x, int y, int deadZone) {
  const int64_t x2 = int64_t{x} * x;
  const int64_t y2 = int64_t{y} * y;
  const int64_t r2 = x2 + y2;
  if (r2 <= int64_t{deadZone} * deadZone) return {};
  // An axis counts when it is more than sin(22.5 degrees) of the distance: the square
  // of that sine is 0.1464.
  auto counts = [r2](int64_t component2) { return component2 * 10000 > r2 * 1464; };
  uint8_t held = 0;
  if (counts(x2)) held |= x > 0 ? JoystickState::kRight : JoystickState::kLeft;
  if (counts(y2)) held |= y > 0 ? JoystickState::kDown : JoystickState::kUp;
  return JoystickState{held};
}

}  // namespace zx81
