#pragma once

// What LOAD "" reads: the program file named on the command line (or dropped on the
// window), or the tape it names. A tape goes into the machine's deck; with real-time
// loading a program file does too, played as the ROM's SAVE signal.

#include <string>

#include "machine/Zx81Machine.h"

namespace zx81 {

// Sets the program name and, for a tape, reads it into the deck. A file that cannot serve
// leaves the reason in the machine's tapeProblem (LOAD "" reports D with it), or, with
// keepOnFailure, leaves the machine as it was; the reason is returned, empty when all is well.
// A listing (.bas, .txt, or any name asText) is tokenised and goes into the deck as the
// tape of its program (shell/BasicText.h).
std::string chooseProgramOrTape(Zx81Machine& machine, const std::string& path,
                                bool keepOnFailure = false, bool asText = false);

}  // namespace zx81
