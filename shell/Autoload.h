#pragma once

// Starting a program at once: LOAD "" typed for the user as soon as the ROM takes keys,
// at start-up (--autoload) and after a program file is dropped on the window.

#include <string>
#include <vector>

#include "shell/KeyScript.h"

namespace zx81 {

// J SHIFT-P SHIFT-P NEWLINE: LOAD "" in the ROM's K mode.
std::vector<KeyStroke> autoloadStrokes();

// Why a dropped file cannot be loaded as a program (empty when it can): it must be a
// readable, non-empty regular file named .p or .81.
std::string droppedFileProblem(const std::string& path);

}  // namespace zx81
