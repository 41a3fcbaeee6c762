#pragma once

// Paced, every frame is shown at its own time rather than in bursts of a pacing step's 768
// scan lines: 207 T-states (63.7 microseconds) a scan line after the moment the pacing
// step last saw the tick change.
// The tick alone keeps the long-run rate; these waits only spread the frames over it.

#include <cstdint>

#include "host/EmulatedTime.h"

namespace zx81 {

class FramePacing {
 public:
  // Clock time (microseconds) of that many scan lines.
  static constexpr uint64_t microsecondsOf(uint64_t lines) {
    return lines * kScanLineTStates * 1'000'000 / kTStatesPerSecond;
  }

  // The pacing step has seen the tick change at clock time now, at the given scan line.
  void tickSeen(uint64_t now, uint32_t scanLine) {
    anchorClock_ = now;
    anchorLine_ = scanLine;
    anchored_ = true;
  }
  // The clock time at which a frame ending at the given scan line is due; 0 when none is
  // known: no tick seen yet, or the line is not within one pacing step after it (a reset,
  // a pause, a switch from unpaced).
  uint64_t dueTime(uint32_t scanLine) const {
    const uint32_t lines = scanLine - anchorLine_;
    if (!anchored_ || lines > kLinesPerStep) return 0;
    return anchorClock_ + microsecondsOf(lines);
  }

 private:
  static constexpr uint32_t kLinesPerStep = kPacingStepLines;
  uint64_t anchorClock_ = 0;
  uint32_t anchorLine_ = 0;
  bool anchored_ = false;
};

}  // namespace zx81
