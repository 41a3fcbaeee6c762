#include "shell/PrinterOptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "host/SafeFiles.h"
#include "machine/SnapshotFormat.h"
#include "machine/tape/formats/TapeFiles.h"
#include "shell/BasicText.h"

namespace zx81 {

namespace {

bool endsWith(const std::string& path, const std::string& extension) {
  if (path.size() < extension.size()) return false;
  std::string end = path.substr(path.size() - extension.size());
  std::transform(end.begin(), end.end(), end.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return end == extension;
}

}  // namespace

bool looksLikeProgram(const std::string& value) {
  // Whatever PROGRAM reads by its name: program files and tapes, listings, snapshots.
  return tapeFileKind(value) != TapeFileKind::Other || isListingPath(value) || isSnapshotPath(value);
}

std::string printerFileProblem(const std::string& path, const char* extension) {
  if (!endsWith(path, extension)) {
    return "\"" + path + "\" must end in " + extension;
  }
  const std::string::size_type slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return "cannot write \"" + path + "\": there is no directory " + directory;
  }
  // A file made and removed again tells what permission bits do not: root, a read-only
  // file system, a pseudo file system.
  const std::string probe = directory + "/.zx81-printer-probe-" + std::to_string(::getpid());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return "cannot write \"" + path + "\": no file can be made in " + directory + " (" +
           std::strerror(errno) + ")";
  }
  ::close(fd);
  ::unlink(probe.c_str());
  // The rule the writer keeps: a regular file with a write bit the user may use (root
  // included).
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return "cannot write \"" + path + "\": it is not a regular file";
    const FileOutcome usable = checkWritable(FileLocation::userPath(path));
    if (!usable.ok) return "cannot write \"" + path + "\": it " + usable.reason;
  }
  return {};
}

}  // namespace zx81
