#include "machine/tape/Tape.h"

#include <cstdio>
#include <limits>

namespace zx81 {

void Tape::append(bool signal, uint64_t tstates) {
  if (tstates == 0) return;
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  if (levels_.empty() && signal) append(false, 1);  // keeps silence at the even indices
  if (!levels_.empty() && isSignal(levels_.size() - 1) == signal) {
    const uint64_t room = kMax - levels_.back();
    const uint64_t added = tstates < room ? tstates : room;
    levels_.back() += static_cast<uint32_t>(added);
    total_ += added;
    return;
  }
  if (levels_.size() == checkpoints_.size() * kIndexStep) checkpoints_.push_back(total_);
  const uint64_t length = tstates < kMax ? tstates : kMax;
  levels_.push_back(static_cast<uint32_t>(length));
  total_ += length;
}

void Tape::truncate(std::size_t count) {
  if (count >= levels_.size()) return;
  const uint64_t end = timeAt(count);
  levels_.resize(count);
  checkpoints_.resize(count / kIndexStep + 1);
  total_ = end;
}

uint64_t Tape::timeAt(std::size_t index) const {
  if (index >= levels_.size()) return total_;
  const std::size_t block = index / kIndexStep;
  uint64_t t = checkpoints_[block];
  for (std::size_t i = block * kIndexStep; i < index; ++i) t += levels_[i];
  return t;
}

std::string tapeLimitsText() {
  return std::to_string(kMaxTapeHours) + " hours or " + std::to_string(kMaxTapeLevels / 1'000'000) +
         " million level changes";
}

std::string formatTapeTime(uint64_t tstates) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s",
                static_cast<double>(tstates) / static_cast<double>(kTapeTStatesPerSecond));
  return text;
}

}  // namespace zx81
