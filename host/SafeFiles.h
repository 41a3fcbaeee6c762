#pragma once

// File access that a hostile file system cannot turn against the user: only regular files
// are read or replaced, no open can block (a named pipe or a device is refused before any
// byte moves), a replacement goes through a temporary file of a unique name that no planted
// link can redirect, and a name from the emulated machine is resolved inside its directory
// without following any symbolic link and without "..".

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zx81 {

class UpdateQueue;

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

// Where the bytes of a replacement go, as they are made.
class FileSink {
 public:
  virtual ~FileSink() = default;
  // False when the bytes could not be written (errno says why).
  virtual bool write(const uint8_t* bytes, std::size_t count) = 0;
};

// Makes the content of a replacement file; false, with its own reason, abandons it.
using FileProducer = std::function<bool(FileSink& sink, std::string& reason)>;

// A replacement made over time (a recording written as the run goes): begin checks the
// target as replaceRegularFile does and makes the temporary file beside it, written through
// descriptor(); commit flushes it and renames it over the target. Dropped without a commit
// (or ended by a signal, see endOnSignals) the temporary file is removed and
// the old file stands as it was.
class Replacement {
 public:
  Replacement() = default;
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  FileOutcome begin(const FileLocation& location);
  // The same for the file leaf in the open directory dir; old is the file there, whose
  // permissions pass on, or null.
  FileOutcome start(int dir, const std::string& leaf, const struct stat* old);
  bool active() const { return file_ >= 0; }
  int descriptor() const { return file_; }
  FileOutcome commit();
  void abandon();

 private:
  int directory_ = -1;
  int file_ = -1;
  int slot_ = -1;
  std::string temporary_;
  std::string leaf_;
};

// Whether a replacement of the file at location can be made, without touching it: the
// directory must take a new file (a probe file is made and removed again, which also tells
// root, a read-only file system and a full directory apart) and an existing file must be a
// regular file with a write bit the user may use.
FileOutcome checkWritable(const FileLocation& location);

// An exclusive hold on one regular file for a read and a replacement, so that two processes
// updating the same file (two emulators with one --save-tape) take turns instead of one
// replacing the other's work, served in the order they came (UpdateQueue, a lock file
// beside it). The hold itself is a lock (flock) on the file; a replacement is a new file
// renamed into place, so a process that waited on the old one opens the new one and waits
// again. A missing file is created empty to hold the lock, and removed again when nothing
// replaced it.
class FileUpdate {
 public:
  FileUpdate();
  ~FileUpdate();
  FileUpdate(const FileUpdate&) = delete;
  FileUpdate& operator=(const FileUpdate&) = delete;

  // Joins the line and waits for its turn (join, then wait).
  FileOutcome begin(const FileLocation& location, int timeoutMs = 20000);
  // Takes a place in the line of the file's updaters, behind every one that came before.
  FileOutcome join(const FileLocation& location);
  // Waits for the updaters ahead, then opens and locks the file, which must be a regular
  // file the user may write (as for replaceRegularFile). Gives up when the one ahead holds
  // it for more than timeoutMs, counted from the moment it is the only one ahead.
  FileOutcome wait(int timeoutMs = 20000);
  uint64_t size() const { return size_; }
  // Reads exactly count bytes at offset; false at the file's end or on an error.
  bool readAt(uint64_t offset, uint8_t* destination, std::size_t count) const;
  // Replaces the file, still locked, with what produce writes, streamed through a temporary
  // file beside it as replaceRegularFile does; memory use is produce's own.
  FileOutcome replace(const FileProducer& produce);

 private:
  FileOutcome lockFile(std::chrono::steady_clock::time_point deadline, int timeoutMs);

  std::unique_ptr<UpdateQueue> queue_;
  int directory_ = -1;
  int file_ = -1;
  std::string leaf_;
  uint64_t size_ = 0;
  mode_t mode_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  bool placeholder_ = false;  // created by begin
  bool replaced_ = false;
};

// SIGINT, SIGTERM and SIGHUP as a request to end the run: the first is noted for
// endSignalled, which the main loop reads at its next block point and then ends as Escape
// does, writing its outputs; a second one, while those are written, removes the temporary
// files of replacements under way and ends the process by that signal at once, so every
// old file stands as it was. A signal that already has a handler (the window's, which
// turns it into a request to quit) or is ignored is left alone.
void endOnSignals();
// The ending signal that has come (0: none).
int endSignalled();

}  // namespace zx81
