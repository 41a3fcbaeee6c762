#pragma once

// The loading stripes: while the ROM reads a tape it switches vertical sync on and off
// faster than any frame can end, and the television shows the sync as horizontal bands.

#include "host/Host.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

// Draws the last 200 scan lines' sync as rows, ink where it was on and paper where it was
// off; false, drawing nothing, when it stayed the same all the while.
bool drawSyncStripes(const Zx81Machine& machine, FrameMemory& frame);

}  // namespace zx81
