#pragma once

// Whether the PROGRAM named on the command line can be loaded at all, so that a typing
// error ends the start with a message instead of a D report after the ROM has started.

#include <string>

namespace zx81 {

// Empty when LOAD "" would find something to read: for a tape, the file itself; for a
// program file, the name with .P, .p or .81 as LOAD tries it. Otherwise why not, naming
// the file or files looked for.
std::string namedProgramProblem(const std::string& path);

}  // namespace zx81
