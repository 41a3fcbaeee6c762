#pragma once

// File access that a hostile file system cannot turn against the user: only regular files
// are read or replaced, no open can block (a named pipe or a device is refused before any
// byte moves), a replacement goes through a temporary file of a unique name that no planted
// link can redirect, and a name from the emulated machine is resolved inside its directory
// without following any symbolic link and without "..".

#include <cstddef>
#include <cstdint>
#include <string>

namespace zx81 {

// Where a file is.
struct FileLocation {
  // The user's own path (command line, configuration), taken as it is; or, when confined,
  // a relative path resolved inside `directory` one component at a time.
  std::string path;
  bool confined = false;
  std::string directory;  // when confined; empty: the current directory

  static FileLocation userPath(std::string path) { return {std::move(path), false, {}}; }
  static FileLocation inside(std::string directory, std::string relative) {
    return {std::move(relative), true, std::move(directory)};
  }
  // The path as the user would type it, for messages.
  std::string display() const;
};

struct FileOutcome {
  bool ok = false;
  int errorNumber = 0;  // errno of the failure; 0 for a refusal of this layer's own
  std::string reason;   // why not, for the user: "No such file or directory", "is a named pipe…"

  bool missing() const;  // the file (or a directory on the way) does not exist
};

struct ReadOutcome : FileOutcome {
  std::size_t bytes = 0;  // bytes read into the destination
  uint64_t fileSize = 0;  // the whole file's size
};

// Reads up to capacity bytes of a regular file.
ReadOutcome readRegularFile(const FileLocation& location, uint8_t* destination,
                            std::size_t capacity);

// Replaces (or creates) a regular file with count bytes. The bytes go to a new temporary
// file beside the target (created exclusively, never through a link), which is flushed to
// the disk and then renamed over the target; the old file keeps its place until then and
// its permission bits pass to the new one. An existing target that is not a regular file or
// that the user may not write is refused. A failure removes the temporary file. A write
// beyond the process's file size limit fails like a full disk (SIGXFSZ is ignored).
FileOutcome replaceRegularFile(const FileLocation& location, const uint8_t* source,
                               std::size_t count);

}  // namespace zx81
