#pragma once

// Checks of the printer's options, made when the command line is read.

#include <string>

namespace zx81 {

// What --printer takes as a program rather than as its paper (`zx81 --printer game.p`):
// whatever PROGRAM may be by its extension (a program file, a tape, a listing, a snapshot).
bool looksLikeProgram(const std::string& value);

// Why the printer cannot write its file at path, or empty when it can: the name must end in
// extension (".png"), its directory must take a new file and an existing file must be a
// regular file the user may write. Found at start, not after an hour of printing.
std::string printerFileProblem(const std::string& path, const char* extension);

}  // namespace zx81
