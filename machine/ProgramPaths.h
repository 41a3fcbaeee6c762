#pragma once

// From a program name to the file that SAVE and LOAD use. A name from the emulated
// machine is cut at its first full stop or space and must stay inside the start directory;
// the PROGRAM argument is the user's own path and only its final extension is replaced.

#include <cstddef>
#include <string>

#include "host/SafeFiles.h"

namespace zx81 {

// The longest file name a ZX81 name may give: with a full stop, a two-character extension
// and NUL it fills the 128-byte path buffer. A longer one is refused, not cut, so that two
// long names never lead to one file.
inline constexpr std::size_t kMaxZx81FileName = 128 - 4;

// Whether a relative path stays below the directory it is taken from: not absolute, no
// drive prefix, no ".." component.
bool isContainedPath(const std::string& path);

// The part of a ZX81 name that names the file: up to its first full stop or its first
// character of code 0x20 or less.
std::string zx81FileName(const std::string& name);

// The user's path with the extension of its last component replaced (or added): the
// component's last full stop starts the extension unless it is the component's first
// character. "games/cassette5.b.2.dodgems.p" gives "games/cassette5.b.2.dodgems.P".
std::string replaceFinalExtension(const std::string& path, const char* extension);

struct ProgramPath {
  FileLocation location;
  std::string refusal;  // why the name leads to no file; empty when it does
  std::string note;     // what the user is to be told about the choice of file, if anything
  bool usable() const { return refusal.empty(); }
};

// The file for a program name and extension. fromMachine: the name came from the ZX81 and
// is resolved inside directory (empty: the current directory).
ProgramPath programPathFor(const std::string& name, bool fromMachine,
                           const std::string& directory, const char* extension);

// The file SAVE writes: always inside directory, whatever the name. A program that enters
// the ROM's SAVE past its name step saves under the last name used, which may be the
// PROGRAM argument: that path is taken inside directory when it stays there, and otherwise
// only its file name is, with a note saying so. LOAD still reads the argument as given.
ProgramPath savePathFor(const std::string& name, bool fromMachine, const std::string& directory);

}  // namespace zx81
