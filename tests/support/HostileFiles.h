#pragma once

// Fixtures for file-system faults: a file size limit, a process without root's rights, the
// names a directory holds, a named pipe.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/DirectoryNames.h"

namespace zx81::test {

// Writes past the limit fail as on a full disk, or end the process with SIGXFSZ unless the
// writer ignores that signal: this fixture leaves the signal as it is.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

// Root reads any file whatever its mode: while this lives, a process running as root acts
// with the effective user id of nobody, so that permission bits count.
class ScopedUnprivileged {
 public:
  ScopedUnprivileged() {
    if (geteuid() == 0) {
      if (seteuid(65534) != 0) throw std::runtime_error("seteuid(nobody) failed");
      dropped_ = true;
    }
  }
  ~ScopedUnprivileged() {
    if (dropped_) (void)!seteuid(0);
  }
  ScopedUnprivileged(const ScopedUnprivileged&) = delete;
  ScopedUnprivileged& operator=(const ScopedUnprivileged&) = delete;

 private:
  bool dropped_ = false;
};

inline void makeFifo(const std::string& path) {
  if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed: " + path);
}

inline std::filesystem::perms permissionsOf(const std::string& path) {
  return std::filesystem::symlink_status(path).permissions();
}

}  // namespace zx81::test
