// The joystick: what drives it (the cursor keys with right Ctrl as fire, and the host's
// game controllers) and what it drives. As a cursor joystick it presses 5, 6, 7, 8 and 0,
// unshifted and all at once, as the joysticks wired to those keys did, so that games that
// read the digits answer to it, diagonals and fire included; with a Kempston interface
// fitted, the interface reads it.

#include "host/ScanCodes.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

namespace {

struct JoystickKey {
  uint8_t code;
  uint8_t direction;
};

// The keypad codes are the cursor keys' too.
constexpr JoystickKey kJoystickKeys[] = {
    {scan::Keypad4, JoystickState::kLeft},
    {scan::Keypad2, JoystickState::kDown},
    {scan::Keypad8, JoystickState::kUp},
    {scan::Keypad6, JoystickState::kRight},
    {scan::RightCtrl, JoystickState::kFire},
};

struct CursorJoystickLine {
  uint8_t direction;
  uint8_t halfRow;
  uint8_t mask;
};

constexpr CursorJoystickLine kCursorJoystickLines[] = {
    {JoystickState::kLeft, 3, 0x10},   // 5
    {JoystickState::kDown, 4, 0x10},   // 6
    {JoystickState::kUp, 4, 0x08},     // 7
    {JoystickState::kRight, 4, 0x04},  // 8
    {JoystickState::kFire, 4, 0x01},   // 0
};

JoystickState joystickFromKeys(const KeyStateTable& keys) {
  JoystickState held;
  for (const JoystickKey& key : kJoystickKeys) {
    if (keys[key.code] & 0x80) held.held |= key.direction;
  }
  return held;
}

}  // namespace

bool isCursorJoystickKey(uint8_t code) {
  for (const JoystickKey& key : kJoystickKeys) {
    if (key.code == code) return true;
  }
  return false;
}

void Zx81Machine::setCursorJoystick(bool on) { cursorJoystick_ = on; }

void Zx81Machine::setJoystickInput(const JoystickState* controllers) { controllers_ = controllers; }

JoystickState Zx81Machine::joystickHeld() const {
  JoystickState held = joystickFromKeys(*keyStates_);
  if (controllers_ != nullptr) held = held | *controllers_;
  return held;
}

void Zx81Machine::pressCursorJoystickKeys(JoystickState held, std::array<uint8_t, 8>& rows) {
  for (const CursorJoystickLine& line : kCursorJoystickLines) {
    if (held.held & line.direction) rows[line.halfRow] &= static_cast<uint8_t>(~line.mask);
  }
}

void Zx81Machine::applyCursorJoystick(const KeyStateTable& keys,
                                      std::array<uint8_t, 8>& rows) const {
  pressCursorJoystickKeys(joystickFromKeys(keys), rows);
}

void Zx81Machine::takeJoystick() {
  const JoystickState held = joystickHeld();
  if (cursorJoystick_) pressCursorJoystickKeys(held, keyboardRows);
  if (devices_.anyJoystickReader()) devices_.setJoystick(held);
}

}  // namespace zx81
