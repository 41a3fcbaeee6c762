#pragma once

// The main loop when control channels are open: between slices of the machine's run it
// hears every channel, without blocking, and runs the machine while some channel waits
// for a run or while nobody holds it. Headless, the machine stands still until a command
// runs it; in a window it runs on (paced or not, as chosen) until paused or stopped by a
// debugger.

#include <memory>
#include <vector>

#include "shell/Emulator.h"
#include "shell/control/Channel.h"
#include "shell/control/ControlCommands.h"
#include "shell/control/ControlOptions.h"
#include "shell/control/MachineDriver.h"

namespace zx81 {

class ControlLoop {
 public:
  ControlLoop(Emulator& emulator, const ControlOptions& options, bool headless);
  // Opens the channels (false, said on standard error, when one cannot be opened), then
  // start-up, the loop and the exit sequence; returns the exit code.
  int run();

  // The parts of run(), for tests.
  bool openChannels();
  void step();  // one turn: hear the channels, then run a slice or wait a moment
  ControlState& state() { return state_; }
  MachineDriver& driver() { return driver_; }

 private:
  bool machineHeld() const;
  void waitForChannels(int milliseconds);

  Emulator& emulator_;
  ControlOptions options_;
  bool headless_;
  MachineDriver driver_;
  ControlState state_;
  std::vector<std::unique_ptr<Channel>> channels_;
};

}  // namespace zx81
