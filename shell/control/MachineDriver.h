#pragma once

// Runs the emulator for the control channels: whole scan lines on the main loop's own fast
// path while nothing needs looking at between instructions, instruction by instruction
// when a breakpoint, a watchpoint or a step must be caught. Every 256-line point does the
// main loop's work (keys, pacing, window, hot keys) and then types the channels' keys.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "shell/Emulator.h"
#include "shell/KeyScript.h"

namespace zx81 {

// Who set a breakpoint: each channel stops only at its own.
namespace breakowner {
inline constexpr uint8_t Json = 1;
inline constexpr uint8_t Gdb = 2;
}  // namespace breakowner

// What a run is to stop at; it stops at the next 256-line point anyway, so that the
// channels are heard.
struct RunGoal {
  uint64_t untilLine = std::numeric_limits<uint64_t>::max();  // on the driver's line count
  uint8_t breakOwners = 0;  // breakpoints of these owners stop it, before their instruction
  bool singleStep = false;  // after one instruction (or one display line)
  std::optional<uint16_t> stepOverSp;  // once an instruction leaves SP at this value
  bool watches = false;     // when a watched byte changes

  bool perInstruction() const { return singleStep || stepOverSp || watches || breakOwners != 0; }
};

enum class RunStop : uint8_t { BlockPoint, Time, Breakpoint, Step, Watch };

// A range of bytes whose use stops a run (a GDB watchpoint). A write is caught by the
// change it makes (memory is a plain array: a write of the value already there is not
// seen), a read by the instruction's operands, found before it runs (DataReads.h).
inline constexpr uint8_t kWriteWatch = 2;
inline constexpr uint8_t kReadWatch = 3;
inline constexpr uint8_t kAccessWatch = 4;
struct WriteWatch {
  uint16_t address;
  uint16_t length;
  uint8_t kind;  // kWriteWatch, kReadWatch or kAccessWatch, as GDB's Z types
};

class MachineDriver {
 public:
  explicit MachineDriver(Emulator& emulator) : emulator_(emulator) {}

  RunStop run(const RunGoal& goal);
  uint64_t lines() const { return lines_; }

  void setBreakpoint(uint16_t address, uint8_t owner) { breaks_[address] |= owner; }
  void clearBreakpoint(uint16_t address, uint8_t owner) {
    breaks_[address] = static_cast<uint8_t>(breaks_[address] & ~owner);
  }
  bool hasBreakpoint(uint16_t address, uint8_t owner) const { return (breaks_[address] & owner) != 0; }
  std::vector<uint16_t> breakpoints(uint8_t owner) const;
  void clearBreakpoints(uint8_t owner);

  void addWatch(const WriteWatch& watch);
  bool removeWatch(const WriteWatch& watch);
  void clearWatches() {
    watches_.clear();
    readWatches_ = false;
  }
  bool anyWatch() const { return !watches_.empty(); }
  // The watch whose bytes changed in the last run that stopped for one.
  const WriteWatch& watchHit() const { return watchHit_; }
  uint16_t watchAddress() const { return watchAddress_; }

  // Keys typed as --type types them, after any still being typed.
  void type(const std::vector<KeyStroke>& strokes);
  bool typing() const { return typing_ != nullptr || !typedLater_.empty(); }

 private:
  struct Watched {
    WriteWatch watch;
    std::vector<uint8_t> bytes;
  };
  void blockPoint();
  bool watchChanged();
  bool readWatched();  // the instruction at PC reads a byte under a read or access watch

  Emulator& emulator_;
  uint64_t lines_ = 0;
  std::array<uint8_t, 0x10000> breaks_{};
  std::vector<Watched> watches_;
  bool readWatches_ = false;
  WriteWatch watchHit_{};
  uint16_t watchAddress_ = 0;
  std::unique_ptr<KeyScript> typing_;
  std::vector<KeyStroke> typedLater_;
};

}  // namespace zx81
