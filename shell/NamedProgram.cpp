#include "shell/NamedProgram.h"

#include <cstdint>

#include "host/SafeFiles.h"
#include "machine/ProgramPaths.h"
#include "machine/tape/formats/TapeFiles.h"

namespace zx81 {

namespace {

// Empty when the file holds at least one byte that can be read; else the reason.
std::string unreadable(const std::string& path, bool& missing) {
  uint8_t byte = 0;
  const ReadOutcome read = readRegularFile(FileLocation::userPath(path), &byte, 1);
  missing = !read.ok && read.missing();
  if (!read.ok) return read.reason;
  return read.bytes == 0 ? "it is empty" : std::string();
}

}  // namespace

std::string namedProgramProblem(const std::string& path) {
  bool missing = false;
  if (isTapeImage(path)) {
    const std::string reason = unreadable(path, missing);
    return reason.empty() ? reason : "cannot read the tape \"" + path + "\": " + reason;
  }
  // The files LOAD "" reads, in its order; the first that is there decides.
  std::string tried;
  for (const char* extension : {"P", "p", "81"}) {
    const std::string candidate = replaceFinalExtension(path, extension);
    const std::string reason = unreadable(candidate, missing);
    if (reason.empty()) return {};
    if (!missing) return "cannot read the program \"" + candidate + "\": " + reason;
    tried += (tried.empty() ? "" : ", ") + candidate;
  }
  const TapeFileKind kind = tapeFileKind(path);
  if (kind == TapeFileKind::Other && unreadable(path, missing).empty()) {
    return "\"" + path + "\" is neither a program file (.p, .81) nor a tape (.tzx, .wav)";
  }
  return "no program \"" + path + "\" to load: looked for " + tried;
}

}  // namespace zx81
