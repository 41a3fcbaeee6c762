#pragma once

// PC keyboard scan codes (set 1, release bit removed) that the program refers to by name.

#include <cstdint>

namespace zx81::scan {

inline constexpr uint8_t Escape = 0x01;
inline constexpr uint8_t Digit1 = 0x02;  // 0x02..0x0A are 1..9
inline constexpr uint8_t Digit2 = 0x03, Digit3 = 0x04, Digit4 = 0x05, Digit5 = 0x06,
                         Digit6 = 0x07, Digit7 = 0x08, Digit8 = 0x09, Digit9 = 0x0A;
inline constexpr uint8_t Digit0 = 0x0B;
inline constexpr uint8_t Minus = 0x0C;
inline constexpr uint8_t Equals = 0x0D;
inline constexpr uint8_t Backspace = 0x0E;
inline constexpr uint8_t Tab = 0x0F;
inline constexpr uint8_t Q = 0x10, W = 0x11, E = 0x12, R = 0x13, T = 0x14, Y = 0x15, U = 0x16,
                         I = 0x17, O = 0x18, P = 0x19;
inline constexpr uint8_t LeftBracket = 0x1A;
inline constexpr uint8_t RightBracket = 0x1B;
inline constexpr uint8_t Enter = 0x1C;
inline constexpr uint8_t Ctrl = 0x1D;
inline constexpr uint8_t A = 0x1E, S = 0x1F, D = 0x20, F = 0x21, G = 0x22, H = 0x23, J = 0x24,
                         K = 0x25, L = 0x26;
inline constexpr uint8_t Semicolon = 0x27;
inline constexpr uint8_t Apostrophe = 0x28;
inline constexpr uint8_t Backquote = 0x29;
inline constexpr uint8_t LeftShift = 0x2A;
inline constexpr uint8_t Backslash = 0x2B;
inline constexpr uint8_t Z = 0x2C, X = 0x2D, C = 0x2E, V = 0x2F, B = 0x30, N = 0x31, M = 0x32;
inline constexpr uint8_t Comma = 0x33;
inline constexpr uint8_t FullStop = 0x34;
inline constexpr uint8_t Slash = 0x35;
inline constexpr uint8_t RightShift = 0x36;
inline constexpr uint8_t KeypadMultiply = 0x37;
inline constexpr uint8_t Alt = 0x38;
inline constexpr uint8_t Space = 0x39;
inline constexpr uint8_t CapsLock = 0x3A;
inline constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40,
                         F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44;
inline constexpr uint8_t Keypad7 = 0x47;  // Home
inline constexpr uint8_t Keypad8 = 0x48;  // cursor up
inline constexpr uint8_t Keypad9 = 0x49;  // page up
inline constexpr uint8_t KeypadMinus = 0x4A;
inline constexpr uint8_t Keypad4 = 0x4B;  // cursor left
inline constexpr uint8_t Keypad5 = 0x4C;
inline constexpr uint8_t Keypad6 = 0x4D;  // cursor right
inline constexpr uint8_t KeypadPlus = 0x4E;
inline constexpr uint8_t Keypad1 = 0x4F;  // End
inline constexpr uint8_t Keypad2 = 0x50;  // cursor down
inline constexpr uint8_t Keypad3 = 0x51;  // page down
inline constexpr uint8_t Keypad0 = 0x52;  // Insert
inline constexpr uint8_t KeypadPoint = 0x53;  // Delete
inline constexpr uint8_t F11 = 0x57, F12 = 0x58;
// Keys the program tells apart although set 1 gives them no code of their own: Pause
// (sent with fake shifts) and right Ctrl (E0 1D, which also holds Ctrl as always). Both
// sit on entries no PC key uses.
inline constexpr uint8_t RightCtrl = 0x7E;
inline constexpr uint8_t Pause = 0x7F;

}  // namespace zx81::scan

namespace zx81 {

// The set-1 scan code (release bit removed) that a PC keyboard sends for the key with
// the given USB HID keyboard usage (which is also SDL's scancode numbering), 0 for keys
// without one. An extended key gives the code of its base key, as the E0 prefix is not
// interpreted: the cursor keys act as keypad 8, 2, 4, 6, right Ctrl and Alt as Ctrl and
// Alt, Home, PgUp, PgDn as keypad 7, 9, 3.
uint8_t scanCodeFromUsbUsage(int usage);
// A second KeyStateTable entry that the key holds besides its scan code's, 0 for none:
// right Ctrl holds scan::RightCtrl too.
uint8_t extraScanCodeFromUsbUsage(int usage);

}  // namespace zx81
