#include "host/SafeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <random>

namespace zx81 {

namespace {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes and says whether the close succeeded (a delayed write error may show here).
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

FileOutcome failure(int error) {
  FileOutcome outcome;
  outcome.errorNumber = error;
  outcome.reason = std::strerror(error);
  return outcome;
}

FileOutcome refusal(std::string reason) {
  FileOutcome outcome;
  outcome.reason = std::move(reason);
  return outcome;
}

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

FileOutcome notRegular(mode_t mode) {
  return refusal(std::string("is ") + kindOf(mode) + ", not a regular file");
}

constexpr const char* kNoLinks = " is a symbolic link, which a name from the ZX81 does not follow";

// The directory that holds a location's file, and the file's name in it.
struct Parent {
  Descriptor directory;
  std::string leaf;
};

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

FileOutcome openUserParent(const std::string& path, Parent& parent) {
  const std::size_t slash = path.find_last_of('/');
  std::string directory = ".";
  parent.leaf = path;
  if (slash != std::string::npos) {
    directory = slash == 0 ? "/" : path.substr(0, slash);
    parent.leaf = path.substr(slash + 1);
  }
  if (parent.leaf.empty() || parent.leaf == "." || parent.leaf == "..") {
    return refusal("names a directory, not a file");
  }
  parent.directory = Descriptor(::open(directory.c_str(), kDirectoryFlags));
  if (!parent.directory.valid()) return failure(errno);
  return {true, 0, {}};
}

// Walks the relative path one directory at a time from the start directory, refusing
// absolute paths, "..", and any component that is a symbolic link.
FileOutcome openConfinedParent(const FileLocation& location, Parent& parent) {
  const std::string& path = location.path;
  if (path.empty() || path.front() == '/') return refusal("does not lie inside the directory");
  Descriptor current(::open(location.directory.empty() ? "." : location.directory.c_str(),
                            kDirectoryFlags));
  if (!current.valid()) return failure(errno);
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = std::min(path.find('/', begin), path.size());
    const std::string component = path.substr(begin, end - begin);
    if (component == "..") return refusal("climbs out of the directory with \"..\"");
    if (end == path.size()) {
      if (component.empty() || component == ".") return refusal("has no file name");
      parent.directory = std::move(current);
      parent.leaf = component;
      return {true, 0, {}};
    }
    if (!component.empty() && component != ".") {
      const std::string soFar = path.substr(0, end);
      Descriptor next(::openat(current.get(), component.c_str(), kDirectoryFlags | O_NOFOLLOW));
      if (!next.valid()) {
        const int error = errno;
        struct stat st {};
        if (::fstatat(current.get(), component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
          if (S_ISLNK(st.st_mode)) return refusal(soFar + kNoLinks);
          if (!S_ISDIR(st.st_mode)) return refusal(soFar + " is not a directory");
        }
        FileOutcome outcome = failure(error);
        outcome.reason = soFar + ": " + outcome.reason;
        return outcome;
      }
      current = std::move(next);
    }
    begin = end + 1;
  }
}

FileOutcome openParent(const FileLocation& location, Parent& parent) {
  return location.confined ? openConfinedParent(location, parent)
                           : openUserParent(location.path, parent);
}

// mkstemp's kind of name, made here so that it can be created relative to a directory.
std::string uniqueSuffix() {
  static std::mt19937_64 generator = [] {
    std::seed_seq seed{static_cast<uint64_t>(::getpid()), static_cast<uint64_t>(std::time(nullptr)),
                       static_cast<uint64_t>(std::random_device{}())};
    return std::mt19937_64(seed);
  }();
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix(8, ' ');
  for (char& c : suffix) c = kAlphabet[generator() % (sizeof kAlphabet - 1)];
  return suffix;
}

bool writeAll(int fd, const uint8_t* source, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, source, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    source += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::string FileLocation::display() const {
  if (!confined || directory.empty()) return path;
  return directory + (directory.back() == '/' ? "" : "/") + path;
}

bool FileOutcome::missing() const { return errorNumber == ENOENT; }

ReadOutcome readRegularFile(const FileLocation& location, uint8_t* destination,
                            std::size_t capacity) {
  ReadOutcome result;
  Parent parent;
  if (FileOutcome opened = openParent(location, parent); !opened.ok) {
    static_cast<FileOutcome&>(result) = std::move(opened);
    return result;
  }
  const auto fail = [&](FileOutcome why) {
    static_cast<FileOutcome&>(result) = std::move(why);
    return result;
  };
  const int nofollow = location.confined ? AT_SYMLINK_NOFOLLOW : 0;
  // Looked at before opening, so that a device is not even opened; the open itself cannot
  // block either, and what it opened is checked again.
  struct stat st {};
  if (::fstatat(parent.directory.get(), parent.leaf.c_str(), &st, nofollow) != 0) {
    return fail(failure(errno));
  }
  if (location.confined && S_ISLNK(st.st_mode)) return fail(refusal(std::string("it") + kNoLinks));
  if (!S_ISREG(st.st_mode)) return fail(notRegular(st.st_mode));
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                    (location.confined ? O_NOFOLLOW : 0);
  Descriptor file(::openat(parent.directory.get(), parent.leaf.c_str(), flags));
  if (!file.valid()) return fail(failure(errno));
  if (::fstat(file.get(), &st) != 0) return fail(failure(errno));
  if (!S_ISREG(st.st_mode)) return fail(notRegular(st.st_mode));
  result.fileSize = static_cast<uint64_t>(st.st_size);
  while (result.bytes < capacity) {
    const ssize_t got = ::read(file.get(), destination + result.bytes, capacity - result.bytes);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      result.bytes = 0;
      return fail(failure(error));
    }
    if (got == 0) break;
    result.bytes += static_cast<std::size_t>(got);
  }
  result.ok = true;
  return result;
}

FileOutcome replaceRegularFile(const FileLocation& location, const uint8_t* source,
                               std::size_t count) {
  // A write beyond RLIMIT_FSIZE must fail with EFBIG, not end the process.
  std::signal(SIGXFSZ, SIG_IGN);

  Parent parent;
  if (FileOutcome opened = openParent(location, parent); !opened.ok) return opened;
  const int dir = parent.directory.get();
  const char* leaf = parent.leaf.c_str();

  struct stat old {};
  const bool exists = ::fstatat(dir, leaf, &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return failure(errno);
  if (exists) {
    if (!S_ISREG(old.st_mode)) return notRegular(old.st_mode);
    // No write bit at all is the user's own protection, which even root respects here.
    if ((old.st_mode & 0222) == 0 || ::faccessat(dir, leaf, W_OK, AT_EACCESS) != 0) {
      return refusal("is read-only");
    }
  }

  // Beside the target, so that the rename stays on one file system.
  const std::string base = parent.leaf.substr(0, 200);
  std::string temporary;
  Descriptor file;
  for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
    temporary = base + "." + uniqueSuffix() + ".tmp";
    file = Descriptor(::openat(dir, temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               exists ? 0600 : 0666));
    if (!file.valid() && errno != EEXIST) return failure(errno);
  }
  if (!file.valid()) return failure(EEXIST);

  const auto abandon = [&](int error) {
    file.reset();
    ::unlinkat(dir, temporary.c_str(), 0);
    return failure(error);
  };
  if (exists) {
    // Ownership passes on where the process may give it (root); the permission bits always.
    if (::geteuid() == 0) (void)!::fchown(file.get(), old.st_uid, old.st_gid);
    if (::fchmod(file.get(), old.st_mode & 0777) != 0) return abandon(errno);
  }
  if (!writeAll(file.get(), source, count)) return abandon(errno);
  if (::fsync(file.get()) != 0) return abandon(errno);
  if (!file.close()) {
    const int error = errno;
    ::unlinkat(dir, temporary.c_str(), 0);
    return failure(error);
  }
  if (::renameat(dir, temporary.c_str(), dir, leaf) != 0) {
    const int error = errno;
    ::unlinkat(dir, temporary.c_str(), 0);
    return failure(error);
  }
  ::fsync(dir);  // the rename itself on the disk; a directory that cannot say so is no failure
  return {true, 0, {}};
}

}  // namespace zx81
