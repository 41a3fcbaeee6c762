#pragma once

// The waiting line of the programs that update one file (emulators SAVEing onto one tape),
// served in the order they came. A lock on the file itself cannot keep that order: it is
// not fair (a holder that lets go and asks again at once is often first), and the file is
// replaced by a rename, so a lock on it ends with each update.
//
// The line lives in a hidden lock file beside the file (".NAME.lock"), which is never
// replaced: its first bytes count the tickets given out, and each waiter holds a lock on
// one byte further on (open-file-description locks, which the kernel drops when their
// holder ends, however it ends). A ticket is served when no lower one is held, so a waiter
// that died frees its place by itself. The last to leave removes the lock file; one left
// by a process that was killed is harmless and goes with the next update (an ending
// signal removes it, see leaveLinesOnSignal).

#include <chrono>
#include <cstdint>
#include <string>

#include "host/SafeFiles.h"

namespace zx81 {

class UpdateQueue {
 public:
  UpdateQueue() = default;
  ~UpdateQueue() { leave(); }
  UpdateQueue(const UpdateQueue&) = delete;
  UpdateQueue& operator=(const UpdateQueue&) = delete;

  // Takes a ticket for the file leaf in the open directory dir. Where no line can be kept
  // (a system without such locks, a lock file that is not a plain file of this user's, or
  // that cannot be made) it takes none and says ok: the lock on the file itself still
  // makes the updates take turns, only not in order.
  FileOutcome join(int dir, const std::string& leaf);
  // Waits until every ticket before this one has left. The timeout counts from the moment
  // only the one being served is ahead (a holder that hangs), not from joining; firstInLine
  // is set to that moment.
  FileOutcome wait(int timeoutMs, std::chrono::steady_clock::time_point& firstInLine);
  // Gives the ticket back; the last one out removes the lock file.
  void leave();

  bool inLine() const { return file_ >= 0; }
  uint64_t ticket() const { return ticket_; }

  // The lock file's name for the file leaf.
  static std::string lockName(const std::string& leaf);

 private:
  int directory_ = -1;
  int file_ = -1;
  int slot_ = -1;  // for leaveLinesOnSignal
  std::string name_;
  uint64_t ticket_ = 0;
};

// For a signal handler that is about to end the process: removes the lock file of each
// line this process is in when no other program holds a ticket there, as leave would.
// Async-signal-safe.
void leaveLinesOnSignal();

}  // namespace zx81
