#pragma once

// The menu drawn over the picture in the debugger's 8x8 font and palette, with lower case
// and the rest of ASCII of its own (MenuFont.h): a panel of 36 x 23 cells in the 320 x 200
// frame, so that it reads at any window scale, --scale 1 included.

#include <cstdint>
#include <string>

#include "shell/menu/MenuModel.h"

namespace zx81 {

inline constexpr int kMenuListRows = 18;  // lines of items or file names shown at once

// Draws the menu's current level into frame (320 x 200 palette indices); message, when
// not empty, is shown under the list (a file that did not open, say).
void drawMenu(const MenuModel& menu, const std::string& message, uint8_t* frame);

// The list line (0 to kMenuListRows - 1) under a frame pixel, -1 when none is.
int menuRowAt(int x, int y);

}  // namespace zx81
