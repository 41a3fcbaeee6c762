#pragma once

// The settings file as defaults for the command line: its options go in front of the
// user's, each one first checked alone by the same parser, so that a line the emulator
// does not understand is named and skipped and the emulator still starts.

#include <iosfwd>
#include <string>
#include <vector>

namespace zx81 {

// Whether the command line (argv[0] included) asks for no settings file: --no-config.
bool ignoresSettings(const std::vector<std::string>& argv);

// argv with the options of the settings file at path inserted after argv[0], less those
// the command line gives itself; what is skipped, and why, goes to err, prefixed with
// "zx81: " and the file's name.
std::vector<std::string> argumentsWithSettings(const std::vector<std::string>& argv,
                                               const std::string& path, std::ostream& err);

}  // namespace zx81
