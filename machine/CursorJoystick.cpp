// The cursor joystick: the cursor keys press 5, 6, 7, 8 and right Ctrl presses 0, all
// unshifted and all at once, as the joysticks wired to those keys did. Games that read
// the digits then answer to the arrow keys, diagonals and fire included.

#include "host/ScanCodes.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

namespace {

struct JoystickKey {
  uint8_t code;
  uint8_t halfRow;
  uint8_t mask;
};

constexpr JoystickKey kCursorJoystickKeys[] = {
    {scan::Keypad4, 3, 0x10},    // left: 5
    {scan::Keypad2, 4, 0x10},    // down: 6
    {scan::Keypad8, 4, 0x08},    // up: 7
    {scan::Keypad6, 4, 0x04},    // right: 8
    {scan::RightCtrl, 4, 0x01},  // fire: 0
};

}  // namespace

bool isCursorJoystickKey(uint8_t code) {
  for (const JoystickKey& key : kCursorJoystickKeys) {
    if (key.code == code) return true;
  }
  return false;
}

void Zx81Machine::setCursorJoystick(bool on) { cursorJoystick_ = on; }

void Zx81Machine::applyCursorJoystick(const KeyStateTable& keys,
                                      std::array<uint8_t, 8>& rows) const {
  for (const JoystickKey& key : kCursorJoystickKeys) {
    if (keys[key.code] & 0x80) rows[key.halfRow] &= static_cast<uint8_t>(~key.mask);
  }
}

}  // namespace zx81
