#pragma once

// The files a run writes at its end (--snapshot-save) or as it goes (--record-sound),
// checked once the machine the run will have is known, so that a run does not find out
// only after it has run that its output cannot be made.

#include <iosfwd>
#include <optional>

namespace zx81 {

struct EmulatorOptions;

// The exit code (2) with the message on err when an output cannot be made; nullopt when
// the run goes on.
std::optional<int> checkOutputOptions(const EmulatorOptions& options, std::ostream& err);

}  // namespace zx81
