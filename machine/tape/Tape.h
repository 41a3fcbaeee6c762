#pragma once

// A tape signal as the ZX81's EAR input sees it: the lengths of its levels in ZX81
// T-states, alternating silence (low) and signal (high), starting with silence.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zx81 {

inline constexpr uint64_t kTapeTStatesPerSecond = 3'250'000;
inline constexpr uint64_t kTapeTStatesPerMs = kTapeTStatesPerSecond / 1000;
// The most a tape may play and the most level changes it may hold (four bytes each, so
// 256 MB). The ROM's encoding changes level at most about 4,400 times a second, so four
// hours of SAVEs (some 30 of a 16 KB program, or thousands of small ones) stay within both;
// a file beyond either is no tape (a TZX loop without end, noise), and readers give up
// rather than fill the memory.
inline constexpr uint64_t kMaxTapeHours = 4;
// LOAD reads no tape file larger than this; SAVE makes none.
inline constexpr uint64_t kMaxTapeFileBytes = uint64_t{1} << 30;
inline constexpr std::size_t kMaxTapeLevels = std::size_t{1} << 26;
// "four hours or 67 million level changes", for messages.
std::string tapeLimitsText();

class Tape {
 public:
  // levels()[i] is the length of level i: silence for even i, signal for odd i.
  const std::vector<uint32_t>& levels() const { return levels_; }
  std::size_t size() const { return levels_.size(); }
  bool empty() const { return levels_.empty(); }
  static bool isSignal(std::size_t index) { return (index & 1) != 0; }

  // Appends a stretch of the given level; one equal to the last level lengthens it.
  // Zero lengths add nothing; a level longer than 32 bits of T-states is capped there.
  void append(bool signal, uint64_t tstates);
  // Removes trailing entries until at most count remain.
  void truncate(std::size_t count);

  // T-states from the start of the tape to the start of level index.
  uint64_t timeAt(std::size_t index) const;
  uint64_t length() const { return timeAt(levels_.size()); }
  // Whether the tape holds any signal at all.
  bool hasSignal() const { return levels_.size() > 1; }

 private:
  std::vector<uint32_t> levels_;
  // Running start times every kIndexStep levels, so that timeAt stays cheap on long tapes.
  static constexpr std::size_t kIndexStep = 4096;
  std::vector<uint64_t> checkpoints_{0};
  uint64_t total_ = 0;
};

// "12.345 s" for a tape position, in messages.
std::string formatTapeTime(uint64_t tstates);

}  // namespace zx81
