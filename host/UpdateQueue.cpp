#include "host/UpdateQueue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>

namespace zx81 {

namespace {

// Locks of an open file description: they conflict between two opens of the lock file even
// within one process, and go when the last descriptor of that open is closed. The browser
// build has a single process and no such locks.
#if defined(F_OFD_SETLK) && !defined(__EMSCRIPTEN__)
constexpr bool kLocksWork = true;
constexpr int kSetLock = F_OFD_SETLK;
constexpr int kGetLock = F_OFD_GETLK;
#else
constexpr bool kLocksWork = false;
constexpr int kSetLock = -1;
constexpr int kGetLock = -1;
#endif

// The lock file: the count of tickets given out (8 bytes, little-endian), locked while a
// ticket is given out or the file removed; ticket t is the byte at kFirstTicket + t, which
// lies past the file's end (a lock does not need the byte to exist).
constexpr off_t kCounterBytes = 8;
constexpr off_t kFirstTicket = 64;
constexpr uint64_t kLastTicket = uint64_t(1) << 60;  // far inside off_t

using Clock = std::chrono::steady_clock;

bool lock(int fd, short type, off_t start, off_t length) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = start;
  request.l_len = length;
  return ::fcntl(fd, kSetLock, &request) == 0;
}

bool busy(int error) { return error == EAGAIN || error == EACCES || error == EINTR; }

// The counter's lock, which others hold only for a moment; false after `patience` (a
// holder stopped in that moment) or when the system has no such locks (errno says).
bool lockCounter(int fd, Clock::duration patience) {
  const auto deadline = Clock::now() + patience;
  auto pause = std::chrono::microseconds(50);
  while (!lock(fd, F_WRLCK, 0, kCounterBytes)) {
    if (!busy(errno) || Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(2000));
  }
  return true;
}

// Whether another open of the lock file holds a lock in [start, start + length) (length 0:
// to the end); found is the one the kernel names. An error counts as none: the lock on the
// file itself still keeps the updates apart.
bool heldByOthers(int fd, off_t start, off_t length, struct flock& found) {
  found = {};
  found.l_type = F_WRLCK;
  found.l_whence = SEEK_SET;
  found.l_start = start;
  found.l_len = length;
  return ::fcntl(fd, kGetLock, &found) == 0 && found.l_type != F_UNLCK;
}

// The lowest ticket in [from, to) that is still held; to when none. The kernel names any
// one conflicting lock, so the search narrows below each one it names. A lock that is no
// ticket (another program's, over many bytes) would hide the tickets behind it: foreign
// says so, and the line is then not kept.
uint64_t lowestHeld(int fd, uint64_t from, uint64_t to, bool& foreign) {
  uint64_t lowest = to;
  struct flock found {};
  while (lowest > from &&
         heldByOthers(fd, kFirstTicket + static_cast<off_t>(from), static_cast<off_t>(lowest - from), found)) {
    if (found.l_len != 1 || found.l_start < kFirstTicket + static_cast<off_t>(from)) {
      foreign = true;
      return to;
    }
    lowest = static_cast<uint64_t>(found.l_start - kFirstTicket);
  }
  return lowest;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether fd is still the file the name gives in dir (the last one out may have removed it).
bool stillNamed(int dir, const std::string& name, int fd) {
  struct stat mine {}, there {};
  return ::fstat(fd, &mine) == 0 && ::fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         sameFile(mine, there);
}

uint64_t readCounter(int fd) {
  uint8_t bytes[kCounterBytes] = {};
  if (::pread(fd, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return 0;
  uint64_t value = 0;
  for (int i = kCounterBytes - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

void writeCounter(int fd, uint64_t value) {
  uint8_t bytes[kCounterBytes];
  for (uint8_t& byte : bytes) {
    byte = static_cast<uint8_t>(value);
    value >>= 8;
  }
  // A count that did not reach the disk (a full one) only means the next newcomer finds
  // this ticket's byte taken and moves past it.
  (void)!::pwrite(fd, bytes, sizeof bytes, 0);
}

// The lines this process is in, for the signal handler: fixed slots that it can read
// without locks or allocation.
struct LiveLine {
  std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 live
  int directory = -1;
  int file = -1;
  char name[256] = {};
};
LiveLine liveLines[8];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

int registerLine(int directory, int file, const std::string& name) {
  if (name.size() >= sizeof LiveLine::name) return -1;
  for (int slot = 0; slot < static_cast<int>(std::size(liveLines)); ++slot) {
    LiveLine& live = liveLines[slot];
    int expected = 0;
    if (!live.state.compare_exchange_strong(expected, 1)) continue;
    live.directory = directory;
    live.file = file;
    std::memcpy(live.name, name.c_str(), name.size() + 1);
    live.state.store(2);
    return slot;
  }
  return -1;  // more at once than there are slots: that lock file outlives a signal
}

void unregisterLine(int slot) {
  if (slot >= 0) liveLines[slot].state.store(0);
}

// The last one out removes the lock file, holding the counter so that no ticket is given
// out meanwhile; a newcomer that opened it just before finds its name gone and makes a new
// one. This one's own ticket does not count (the query sees other opens' locks only).
void removeIfLast(int dir, const char* name, int fd, Clock::duration patience) {
  struct stat mine {}, there {};
  struct flock found {};
  if (lockCounter(fd, patience) && !heldByOthers(fd, kFirstTicket, 0, found) && ::fstat(fd, &mine) == 0 &&
      ::fstatat(dir, name, &there, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(mine, there)) {
    ::unlinkat(dir, name, 0);
  }
}

}  // namespace

void leaveLinesOnSignal() {
  const int savedErrno = errno;
  for (LiveLine& live : liveLines) {
    if (live.state.load() == 2) removeIfLast(live.directory, live.name, live.file, Clock::duration::zero());
  }
  errno = savedErrno;
}

std::string UpdateQueue::lockName(const std::string& leaf) { return "." + leaf.substr(0, 200) + ".lock"; }

FileOutcome UpdateQueue::join(int dir, const std::string& leaf) {
  leave();
  const FileOutcome noLine{true, 0, {}};
  if (!kLocksWork) return noLine;
  const std::string name = lockName(leaf);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Created exclusively or opened as it is, never through a link; anything but a plain
    // file under that name is left alone, and the line with it.
    bool created = true;
    int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
      created = false;
      struct stat st {};
      if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // just removed
      if (!S_ISREG(st.st_mode)) return noLine;
      fd = ::openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) continue;
    }
    if (fd < 0) return noLine;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      return noLine;
    }
    if (!lockCounter(fd, std::chrono::seconds(2))) {
      // No such locks on this file system, or a holder stopped mid-step: no line this time.
      const bool unsupported = !busy(errno);
      if (created && unsupported && stillNamed(dir, name, fd)) ::unlinkat(dir, name.c_str(), 0);
      ::close(fd);
      return noLine;
    }
    if (!stillNamed(dir, name, fd)) {
      ::close(fd);  // removed by the last one out while this waited: the next one is made
      continue;
    }
    uint64_t ticket = readCounter(fd);
    if (ticket > kLastTicket) ticket = 0;
    // A ticket's byte still held (a count that never reached the disk) is passed over.
    while (!lock(fd, F_WRLCK, kFirstTicket + static_cast<off_t>(ticket), 1)) {
      if (!busy(errno) || ++ticket > kLastTicket) {
        ::close(fd);
        return noLine;
      }
    }
    writeCounter(fd, ticket + 1);
    lock(fd, F_UNLCK, 0, kCounterBytes);
    directory_ = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (directory_ < 0) {
      ::close(fd);
      return noLine;
    }
    file_ = fd;
    name_ = name;
    ticket_ = ticket;
    slot_ = registerLine(directory_, file_, name_);
    return noLine;
  }
  return noLine;
}

FileOutcome UpdateQueue::wait(int timeoutMs, Clock::time_point& firstInLine) {
  firstInLine = Clock::now();
  if (file_ < 0) return {true, 0, {}};
  bool first = false;
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    bool foreign = false;
    const uint64_t lowest = lowestHeld(file_, 0, ticket_, foreign);
    if (lowest == ticket_) {
      if (!first) firstInLine = Clock::now();
      return {true, 0, {}};
    }
    if (!first && lowestHeld(file_, lowest + 1, ticket_, foreign) == ticket_ && !foreign) {
      first = true;  // only the one being served is ahead: from now on its time counts
      firstInLine = Clock::now();
    }
    if (foreign) return {true, 0, {}};  // a lock that is no ticket: the file's own lock decides
    if (first && Clock::now() - firstInLine >= std::chrono::milliseconds(timeoutMs)) {
      FileOutcome outcome;
      outcome.reason = "is held by another program (locked for more than " +
                       std::to_string(timeoutMs / 1000) + " s)";
      return outcome;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
}

void UpdateQueue::leave() {
  if (file_ < 0) return;
  unregisterLine(std::exchange(slot_, -1));
  lock(file_, F_UNLCK, kFirstTicket + static_cast<off_t>(ticket_), 1);
  // Should the counter not come soon, the file stays for the next one out.
  removeIfLast(directory_, name_.c_str(), file_, std::chrono::milliseconds(200));
  ::close(file_);  // and with it every lock of this open
  ::close(directory_);
  file_ = directory_ = -1;
  name_.clear();
}

}  // namespace zx81
