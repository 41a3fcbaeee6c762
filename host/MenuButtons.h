#pragma once

// The game controllers' buttons that drive the window's menu, never the machine: A
// chooses, B goes back, Start (or the Guide button) opens and closes the menu as F9 does,
// the shoulder buttons page up (LB) and down (RB).
// A bit each, set while held on any controller.

#include <cstdint>

namespace zx81 {

struct MenuButtons {
  static constexpr uint8_t kChoose = 0x01;  // A
  static constexpr uint8_t kBack = 0x02;    // B
  static constexpr uint8_t kMenu = 0x04;    // Start or Guide
  static constexpr uint8_t kPageUp = 0x08;  // LB
  static constexpr uint8_t kPageDown = 0x10;  // RB

  uint8_t held = 0;

  bool operator==(const MenuButtons&) const = default;
};

}  // namespace zx81
