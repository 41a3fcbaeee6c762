#pragma once

// zx81 --list-tape FILE: what is on a tape, one line per recording, as LOAD would find it.

#include <iosfwd>
#include <string>

namespace zx81 {

inline constexpr int kExitTapeUnreadable = 1;

// Writes the listing of the tape at path to out and returns 0; a tape that cannot be read
// is explained on err and gives kExitTapeUnreadable.
int listTape(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace zx81
