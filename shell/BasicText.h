#pragma once

// BASIC as text on the command line: zx81 --list FILE[:N] prints a program (a program
// file, the Nth program of a tape, or a listing read back) as text, and a listing given as
// PROGRAM (.bas, .txt, or any name with --program-text) is tokenised into a program file
// that LOAD "" reads from the deck, as from a tape.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "machine/Zx81Machine.h"

namespace zx81 {

inline constexpr int kExitNotAProgram = 1;

// Whether a PROGRAM of this name is a listing by its extension (.bas, .txt).
bool isListingPath(const std::string& path);

// --list: writes the text to out and returns 0, or explains on err and returns
// kExitNotAProgram. withVariables adds the variables area.
int listProgramText(const std::string& argument, const std::string& romPath, bool withVariables,
                    std::ostream& out, std::ostream& err);

// The program file a listing makes, or empty with the reason ("FILE: line L, column C: ...",
// or the RAM it needs) in error.
std::vector<uint8_t> programFileOfListing(const std::string& path, const std::string& romPath,
                                          int ramKilobytes, std::string& error);

// Reads the listing into the machine's deck as a tape of its program (LOAD "" takes it at
// once); the reason when it cannot, the machine's deck then left empty.
std::string insertListing(Zx81Machine& machine, const std::string& path);

}  // namespace zx81
