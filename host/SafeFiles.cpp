#include "host/SafeFiles.h"

#include "host/UpdateQueue.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iterator>
#include <random>
#include <thread>
#include <utility>
#include <vector>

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
  int release() { return std::exchange(fd_, -1); }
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

// A second descriptor of a directory. Under node's real-file layer of the wasm build, a
// duplicate is the path opened again with the first open's flags, and fcntl's F_DUPFD puts
// it at exactly the number asked for (0: over standard input, and over the duplicate made
// before); dup takes a free number there. A duplicate of a file made with O_EXCL fails with
// EEXIST there, so such files are handed on with release() instead.
int duplicateDirectory(int directory) {
#ifdef __EMSCRIPTEN__
  return ::dup(directory);
#else
  return ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
#endif
}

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

// The temporary files of replacements under way, for the signal handler: fixed slots that
// it can read without locks or allocation.
struct LiveTemporary {
  std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 live
  int directory = -1;
  char name[256] = {};
};
LiveTemporary liveTemporaries[8];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

int registerTemporary(int directory, const std::string& name) {
  if (name.size() >= sizeof LiveTemporary::name) return -1;
  for (int slot = 0; slot < static_cast<int>(std::size(liveTemporaries)); ++slot) {
    LiveTemporary& live = liveTemporaries[slot];
    int expected = 0;
    if (!live.state.compare_exchange_strong(expected, 1)) continue;
    live.directory = duplicateDirectory(directory);
    if (live.directory < 0) {
      live.state.store(0);
      return -1;
    }
    std::memcpy(live.name, name.c_str(), name.size() + 1);
    live.state.store(2);
    return slot;
  }
  return -1;  // more at once than there are slots: that one is not cleaned up by a signal
}

void unregisterTemporary(int slot) {
  if (slot < 0) return;
  LiveTemporary& live = liveTemporaries[slot];
  live.state.store(1);
  ::close(live.directory);
  live.directory = -1;
  live.state.store(0);
}

volatile std::sig_atomic_t endSignal = 0;

void removeTemporariesAndEnd(int signalNumber) {
  const int savedErrno = errno;
  for (LiveTemporary& live : liveTemporaries) {
    if (live.state.load() == 2) ::unlinkat(live.directory, live.name, 0);
  }
  leaveLinesOnSignal();
  errno = savedErrno;
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

// The first ending signal asks the run to end (it writes its outputs); a second one while
// it does ends the process at once, less the temporary files, so the old files stand.
void endOnSignal(int signalNumber) {
  if (endSignal != 0) removeTemporariesAndEnd(signalNumber);
  endSignal = signalNumber;
}

// Writes through a buffer, so that a producer may hand over a few bytes at a time.
class DescriptorSink final : public FileSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) { buffer_.reserve(kBuffer); }
  bool write(const uint8_t* bytes, std::size_t count) override {
    if (error_ != 0) {
      errno = error_;
      return false;
    }
    if (buffer_.size() + count > kBuffer && !flush()) return false;
    if (count >= kBuffer) return put(bytes, count);
    buffer_.insert(buffer_.end(), bytes, bytes + count);
    return true;
  }
  bool flush() {
    if (error_ != 0) return false;
    const bool ok = put(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
  }
  int error() const { return error_; }

 private:
  static constexpr std::size_t kBuffer = 1 << 18;
  bool put(const uint8_t* bytes, std::size_t count) {
    if (writeAll(fd_, bytes, count)) return true;
    error_ = errno;
    return false;
  }
  int fd_;
  int error_ = 0;
  std::vector<uint8_t> buffer_;
};

// The ending signals wait while a temporary file is made and registered, so that the
// handler never misses one that exists.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signalNumber);
    pthread_sigmask(SIG_BLOCK, &ending, &before_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// The new content of the file leaf in dir, made by produce into a temporary file beside it
// and renamed over it; old is the file there (its permissions pass on), or null.
FileOutcome writeReplacement(int dir, const std::string& leafName, const struct stat* old,
                             const FileProducer& produce) {
  Replacement replacement;
  if (FileOutcome started = replacement.start(dir, leafName, old); !started.ok) return started;
  DescriptorSink sink(replacement.descriptor());
  std::string reason;
  if (!produce(sink, reason)) {
    if (sink.error() != 0) return failure(sink.error());
    return refusal(reason.empty() ? "the new content could not be made" : reason);
  }
  if (!sink.flush()) return failure(sink.error());
  return replacement.commit();
}

FileOutcome checkReplaceable(int dir, const char* leaf, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return notRegular(st.st_mode);
  // No write bit at all is the user's own protection, which even root respects here.
  if ((st.st_mode & 0222) == 0 || ::faccessat(dir, leaf, W_OK, AT_EACCESS) != 0) {
    return refusal("is read-only");
  }
  return {true, 0, {}};
}

}  // namespace

Replacement::~Replacement() { abandon(); }

FileOutcome Replacement::begin(const FileLocation& location) {
  abandon();
  Parent parent;
  if (FileOutcome opened = openParent(location, parent); !opened.ok) return opened;
  const int dir = parent.directory.get();
  struct stat old {};
  const bool exists = ::fstatat(dir, parent.leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return failure(errno);
  if (exists) {
    if (FileOutcome usable = checkReplaceable(dir, parent.leaf.c_str(), old); !usable.ok) return usable;
  }
  return start(dir, parent.leaf, exists ? &old : nullptr);
}

FileOutcome Replacement::start(int dir, const std::string& leaf, const struct stat* old) {
  abandon();
  // A write beyond RLIMIT_FSIZE must fail with EFBIG, not end the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Beside the target, so that the rename stays on one file system.
  const std::string base = leaf.substr(0, 200);
  Descriptor file;
  std::string temporary;
  {
    EndingSignalsHeld held;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
      temporary = base + "." + uniqueSuffix() + ".tmp";
      file = Descriptor(::openat(dir, temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 old ? 0600 : 0666));
      if (!file.valid() && errno != EEXIST) return failure(errno);
    }
    if (!file.valid()) return failure(EEXIST);
    directory_ = duplicateDirectory(dir);
    if (directory_ < 0) {
      const int error = errno;
      ::unlinkat(dir, temporary.c_str(), 0);
      return failure(error);
    }
    temporary_ = temporary;
    leaf_ = leaf;
    slot_ = registerTemporary(directory_, temporary_);
  }
  file_ = file.release();
  if (old) {
    // Ownership passes on where the process may give it (root); the permission bits always.
    if (::geteuid() == 0) (void)!::fchown(file_, old->st_uid, old->st_gid);
    if (::fchmod(file_, old->st_mode & 0777) != 0) {
      const int error = errno;
      abandon();
      return failure(error);
    }
  }
  return {true, 0, {}};
}

FileOutcome Replacement::commit() {
  if (directory_ < 0) return refusal("has no replacement under way");
  FileOutcome outcome{true, 0, {}};
  if (::fsync(file_) != 0) outcome = failure(errno);
  const int fd = std::exchange(file_, -1);
  if (::close(fd) != 0 && outcome.ok) outcome = failure(errno);
  if (outcome.ok && ::renameat(directory_, temporary_.c_str(), directory_, leaf_.c_str()) != 0) {
    outcome = failure(errno);
  }
  if (!outcome.ok) {
    abandon();
    return outcome;
  }
  ::fsync(directory_);  // the rename itself on the disk; a directory that cannot say so is no failure
  unregisterTemporary(std::exchange(slot_, -1));
  ::close(std::exchange(directory_, -1));
  temporary_.clear();
  return outcome;
}

void Replacement::abandon() {
  if (file_ >= 0) ::close(std::exchange(file_, -1));
  if (directory_ >= 0) {
    ::unlinkat(directory_, temporary_.c_str(), 0);
    unregisterTemporary(std::exchange(slot_, -1));
    ::close(std::exchange(directory_, -1));
  }
  temporary_.clear();
}

FileOutcome checkWritable(const FileLocation& location) {
  Parent parent;
  if (FileOutcome opened = openParent(location, parent); !opened.ok) return opened;
  const int dir = parent.directory.get();
  struct stat st {};
  if (::fstatat(dir, parent.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (FileOutcome usable = checkReplaceable(dir, parent.leaf.c_str(), st); !usable.ok) return usable;
  } else if (errno != ENOENT) {
    return failure(errno);
  }
  // A temporary file made and removed again, as the replacement will make one: it tells
  // what permission bits do not (root, a read-only file system, a full directory).
  Replacement probe;
  return probe.start(dir, parent.leaf, nullptr);
}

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
  Parent parent;
  if (FileOutcome opened = openParent(location, parent); !opened.ok) return opened;
  const int dir = parent.directory.get();
  const char* leaf = parent.leaf.c_str();

  struct stat old {};
  const bool exists = ::fstatat(dir, leaf, &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return failure(errno);
  if (exists) {
    if (FileOutcome usable = checkReplaceable(dir, leaf, old); !usable.ok) return usable;
  }
  return writeReplacement(dir, parent.leaf, exists ? &old : nullptr,
                          [&](FileSink& sink, std::string&) { return sink.write(source, count); });
}

FileUpdate::FileUpdate() : queue_(std::make_unique<UpdateQueue>()) {}

FileUpdate::~FileUpdate() {
  if (file_ >= 0 && placeholder_ && !replaced_) {
    // Still the empty file begin made (the lock kept every other updater out): away with it.
    struct stat mine {}, there {};
    if (::fstat(file_, &mine) == 0 && mine.st_size == 0 &&
        ::fstatat(directory_, leaf_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        there.st_dev == mine.st_dev && there.st_ino == mine.st_ino) {
      ::unlinkat(directory_, leaf_.c_str(), 0);
    }
  }
  if (file_ >= 0) ::close(file_);  // and with it the lock
  queue_->leave();                  // then the next in line
  if (directory_ >= 0) ::close(directory_);
}

FileOutcome FileUpdate::begin(const FileLocation& location, int timeoutMs) {
  if (FileOutcome joined = join(location); !joined.ok) return joined;
  return wait(timeoutMs);
}

FileOutcome FileUpdate::join(const FileLocation& location) {
  if (directory_ >= 0) return refusal("is already being updated");
  Parent parent;
  if (FileOutcome opened = openParent(location, parent); !opened.ok) return opened;
  leaf_ = parent.leaf;
  directory_ = duplicateDirectory(parent.directory.get());
  if (directory_ < 0) return failure(errno);
  return queue_->join(directory_, leaf_);
}

FileOutcome FileUpdate::wait(int timeoutMs) {
  if (directory_ < 0) return refusal("has no place in the line of its updaters");
  if (file_ >= 0) return {true, 0, {}};
  std::chrono::steady_clock::time_point firstInLine;
  FileOutcome outcome = queue_->wait(timeoutMs, firstInLine);
  if (outcome.ok) outcome = lockFile(firstInLine + std::chrono::milliseconds(timeoutMs), timeoutMs);
  if (!outcome.ok) queue_->leave();  // the next in line goes on at once
  return outcome;
}

FileOutcome FileUpdate::lockFile(std::chrono::steady_clock::time_point deadline, int timeoutMs) {
  const int dir = directory_;
  const char* leaf = leaf_.c_str();
  auto pause = std::chrono::microseconds(500);
  for (;;) {
    bool made = false;
    struct stat st {};
    Descriptor file;
    if (::fstatat(dir, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (FileOutcome usable = checkReplaceable(dir, leaf, st); !usable.ok) return usable;
      file = Descriptor(::openat(dir, leaf, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      if (!file.valid() && errno != ENOENT) return failure(errno);
    } else if (errno == ENOENT) {
      file = Descriptor(::openat(dir, leaf, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (!file.valid() && errno != EEXIST) return failure(errno);
      made = file.valid();
    } else {
      return failure(errno);
    }
    if (file.valid()) {
      while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return failure(errno);
        if (std::chrono::steady_clock::now() >= deadline) {
          return refusal("is held by another program (locked for more than " +
                         std::to_string(timeoutMs / 1000) + " s)");
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
      }
      // What was locked must still be what the name gives: a holder before us may have
      // renamed a new file into place.
      struct stat locked {}, there {};
      if (::fstat(file.get(), &locked) != 0) return failure(errno);
      if (!S_ISREG(locked.st_mode)) return notRegular(locked.st_mode);
      if (::fstatat(dir, leaf, &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == locked.st_dev &&
          there.st_ino == locked.st_ino) {
        file_ = file.release();
        size_ = static_cast<uint64_t>(locked.st_size);
        mode_ = locked.st_mode;
        owner_ = locked.st_uid;
        group_ = locked.st_gid;
        placeholder_ = made;
        return {true, 0, {}};
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return refusal("keeps changing under another program");
    }
  }
}

bool FileUpdate::readAt(uint64_t offset, uint8_t* destination, std::size_t count) const {
  while (count > 0) {
    const ssize_t got = ::pread(file_, destination, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    destination += got;
    offset += static_cast<uint64_t>(got);
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

FileOutcome FileUpdate::replace(const FileProducer& produce) {
  if (file_ < 0) return refusal("is not open for an update");
  struct stat old {};
  old.st_mode = mode_;
  old.st_uid = owner_;
  old.st_gid = group_;
  FileOutcome outcome = writeReplacement(directory_, leaf_, &old, produce);
  replaced_ = replaced_ || outcome.ok;
  return outcome;
}

void endOnSignals() {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = endOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

int endSignalled() { return endSignal; }

}  // namespace zx81
