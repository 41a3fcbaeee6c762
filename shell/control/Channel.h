#pragma once

// One way in for a controlling program, as the control loop serves it: it names the files
// to wait on, acts on what has come, may wait for a run of the machine, and may hold the
// machine still while it looks.

#include <poll.h>

#include <vector>

#include "shell/control/MachineDriver.h"

namespace zx81 {

class Channel {
 public:
  virtual ~Channel() = default;
  // The descriptors to wait on for input (and for output while some is pending).
  virtual void addPollFds(std::vector<pollfd>& fds) const = 0;
  // Reads what has come, acts on it, writes what is due; never blocks.
  virtual void service() = 0;
  // The run this channel waits for, or nullptr.
  virtual const RunGoal* goal() const = 0;
  // A run has stopped (whoever asked for it); the channel answers if it was its own end.
  virtual void stopped(RunStop stop) = 0;
  // Whether the machine is to stand still when nobody runs it.
  virtual bool holdsMachine() const { return false; }
  // Writes what is left before the emulator ends.
  virtual void drain() = 0;
};

}  // namespace zx81
