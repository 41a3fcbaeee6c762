#include "host/ScanCodes.h"

#include <array>

namespace zx81 {

namespace {

constexpr std::array<uint8_t, 232> buildUsbTable() {
  using namespace scan;
  std::array<uint8_t, 232> t{};
  constexpr uint8_t kLetters[26] = {A, B, C, D, E, F, G, H, I, J, K, L, M,
                                    N, O, P, Q, R, S, T, U, V, W, X, Y, Z};
  for (int i = 0; i < 26; ++i) t[4 + i] = kLetters[i];
  for (int i = 0; i < 9; ++i) t[30 + i] = static_cast<uint8_t>(Digit1 + i);  // 1..9
  t[39] = Digit0;
  t[40] = Enter;
  t[41] = Escape;
  t[42] = Backspace;
  t[43] = Tab;
  t[44] = Space;
  t[45] = Minus;
  t[46] = Equals;
  t[47] = LeftBracket;
  t[48] = RightBracket;
  t[49] = Backslash;
  t[50] = Backslash;  // the key beside Enter on ISO keyboards
  t[51] = Semicolon;
  t[52] = Apostrophe;
  t[53] = Backquote;
  t[54] = Comma;
  t[55] = FullStop;
  t[56] = Slash;
  t[57] = CapsLock;
  for (int i = 0; i < 10; ++i) t[58 + i] = static_cast<uint8_t>(F1 + i);
  t[68] = F11;
  t[69] = F12;
  // 70 Print Screen sends a multi-byte sequence with fake shifts: left out.
  t[71] = 0x46;  // Scroll Lock
  t[72] = Pause;
  t[73] = Keypad0;      // Insert
  t[74] = Keypad7;      // Home
  t[75] = Keypad9;      // Page Up
  t[76] = KeypadPoint;  // Delete
  t[77] = Keypad1;      // End
  t[78] = Keypad3;      // Page Down
  t[79] = Keypad6;      // Right
  t[80] = Keypad4;      // Left
  t[81] = Keypad2;      // Down
  t[82] = Keypad8;      // Up
  t[83] = 0x45;         // Num Lock
  t[84] = Slash;        // keypad /
  t[85] = KeypadMultiply;
  t[86] = KeypadMinus;
  t[87] = KeypadPlus;
  t[88] = Enter;  // keypad Enter
  constexpr uint8_t kKeypad[9] = {Keypad1, Keypad2, Keypad3, Keypad4, Keypad5,
                                  Keypad6, Keypad7, Keypad8, Keypad9};
  for (int i = 0; i < 9; ++i) t[89 + i] = kKeypad[i];
  t[98] = Keypad0;
  t[99] = KeypadPoint;
  t[100] = 0x56;  // the extra key left of Z on ISO keyboards
  t[101] = 0x5D;  // Menu
  t[224] = Ctrl;
  t[225] = LeftShift;
  t[226] = Alt;
  t[227] = 0x5B;  // left Windows key
  t[228] = Ctrl;  // right Ctrl
  t[229] = RightShift;
  t[230] = Alt;   // right Alt
  t[231] = 0x5C;  // right Windows key
  return t;
}

constexpr std::array<uint8_t, 232> kUsbTable = buildUsbTable();

}  // namespace

uint8_t scanCodeFromUsbUsage(int usage) {
  if (usage < 0 || usage >= static_cast<int>(kUsbTable.size())) return 0;
  return kUsbTable[usage];
}

uint8_t extraScanCodeFromUsbUsage(int usage) { return usage == 228 ? scan::RightCtrl : 0; }

}  // namespace zx81
