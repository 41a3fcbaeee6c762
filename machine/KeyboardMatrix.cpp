// The PC key states turned into the ZX81's eight half-rows.

#include "host/ScanCodes.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

const std::array<uint8_t, 40> KeyMatrixTable = {
    scan::RightShift, scan::Z, scan::X, scan::C, scan::V,             // SHIFT Z X C V
    scan::A, scan::S, scan::D, scan::F, scan::G,                      // A S D F G
    scan::Q, scan::W, scan::E, scan::R, scan::T,                      // Q W E R T
    0x02, 0x03, 0x04, 0x05, 0x06,                                     // 1 2 3 4 5
    0x0B, 0x0A, 0x09, 0x08, 0x07,                                     // 0 9 8 7 6
    scan::P, scan::O, scan::I, scan::U, scan::Y,                      // P O I U Y
    scan::Enter, scan::L, scan::K, scan::J, scan::H,                  // NEWLINE L K J H
    scan::Space, scan::FullStop, scan::M, scan::N, scan::B,           // SPACE . M N B
};

namespace {
constexpr uint8_t kOnlyWithShift = 0x80;
constexpr uint8_t kShift1 = 1, kShiftMask = 0x01;  // SHIFT: half-row 0 (+1), bit 0
}  // namespace

// Keys the ZX81 lacks type their PC legend as SHIFT plus a ZX81 key. The first entry that
// matches wins, so the Shift-only variants come before their plain twins.
const std::array<uint8_t, 89> KeyCombinationList = {
    scan::Backspace, kShift1, kShiftMask, 5, 0x01, 0,                   // RUBOUT: 0
    scan::Keypad4, kShift1, kShiftMask, 4, 0x10, 0,                     // left: 5
    scan::Keypad8, kShift1, kShiftMask, 5, 0x08, 0,                     // up: 7
    scan::Keypad2, kShift1, kShiftMask, 5, 0x10, 0,                     // down: 6
    scan::Keypad6, kShift1, kShiftMask, 5, 0x04, 0,                     // right: 8
    scan::Semicolon | kOnlyWithShift, kShift1, kShiftMask, 1, 0x02, 0,  // colon: Z
    scan::Semicolon, kShift1, kShiftMask, 1, 0x04, 0,                   // semicolon: X
    scan::Comma, kShift1, kShiftMask, 8, 0x02, 0,                       // comma: full stop
    scan::Minus, kShift1, kShiftMask, 7, 0x08, 0,                       // minus: J
    scan::Equals | kOnlyWithShift, kShift1, kShiftMask, 7, 0x04, 0,     // plus: K
    scan::Equals, kShift1, kShiftMask, 7, 0x02, 0,                      // equals: L
    scan::Apostrophe, kShift1, kShiftMask, 6, 0x01, 0,                  // quote: P
    scan::LeftBracket, kShift1, kShiftMask, 6, 0x04, 0,                 // (: I
    scan::RightBracket, kShift1, kShiftMask, 6, 0x02, 0,                // ): O
    scan::LeftShift, kShift1, kShiftMask, 0,                            // SHIFT
    0,
};

void Zx81Machine::rebuildKeyboardRows() {
  keyboardRows = keyboardRowsFor(*keyStates_);
  if (joystickTakesCursorKeys()) takeJoystick();
}

uint8_t Zx81Machine::halfRowsPressedBy(const std::vector<uint8_t>& codes) const {
  KeyStateTable keys{};
  for (uint8_t code : codes) keys[code & 0x7F] = 0x80;
  const std::array<uint8_t, 8> rows = keyboardRowsFor(keys);
  uint8_t pressed = 0;
  for (int row = 0; row < 8; ++row) {
    if ((rows[row] & 0x1F) != 0x1F) pressed |= static_cast<uint8_t>(1u << row);
  }
  return pressed;
}

std::array<uint8_t, 8> Zx81Machine::keyboardRowsFor(const KeyStateTable& keys) const {
  std::array<uint8_t, 8> keyboardRows;
  auto held = [&keys](uint8_t code) { return (keys[code & 0x7F] & 0x80) != 0; };

  for (int row = 0; row < 8; ++row) {
    uint8_t bits = 0xFF;
    for (int k = 0; k < 5; ++k) {
      if (held(KeyMatrixTable[row * 5 + k])) bits &= static_cast<uint8_t>(~(1u << k));
    }
    keyboardRows[row] = bits;
  }
  if (cursorJoystick_) applyCursorJoystick(keys, keyboardRows);

  const bool shiftHeld = held(scan::LeftShift) || held(scan::RightShift);
  std::size_t i = 0;
  while (KeyCombinationList[i] != 0) {
    const uint8_t code = KeyCombinationList[i++];
    const bool matches = held(code) && (!(code & kOnlyWithShift) || shiftHeld) &&
                         !(joystickTakesCursorKeys() && isCursorJoystickKey(code));
    if (matches) {
      for (; KeyCombinationList[i] != 0; i += 2) {
        keyboardRows[KeyCombinationList[i] - 1] &=
            static_cast<uint8_t>(~KeyCombinationList[i + 1]);
      }
      return keyboardRows;
    }
    while (KeyCombinationList[i] != 0) i += 2;
    ++i;  // the entry's closing 0
  }
  return keyboardRows;
}

}  // namespace zx81
