#include "machine/tape/TapeDeck.h"

namespace zx81 {

void TapeDeck::insert(std::shared_ptr<const Tape> tape, std::string name) {
  tape_ = std::move(tape);
  name_ = std::move(name);
  playing_ = false;
  index_ = 0;
  offset_ = 0;
}

void TapeDeck::eject() { insert(nullptr, {}); }

void TapeDeck::play(uint64_t now) {
  if (atEnd()) return;
  playing_ = true;
  clock_ = now;
  lastListen_ = now;
  leadIn_ = kLeadIn;
}

void TapeDeck::seek(std::size_t index) {
  index_ = tape_ && index < tape_->size() ? index : (tape_ ? tape_->size() : 0);
  offset_ = 0;
}

uint64_t TapeDeck::position() const { return tape_ ? tape_->timeAt(index_) + offset_ : 0; }

bool TapeDeck::sample(uint64_t now) {
  advance(now);
  return playing_ && leadIn_ == 0 && Tape::isSignal(index_);
}

void TapeDeck::advance(uint64_t now) {
  if (!playing_) return;
  if (now <= clock_) {
    clock_ = now;  // a reset starts emulated time again
    return;
  }
  uint64_t elapsed = now - clock_;
  clock_ = now;
  if (leadIn_ != 0) {
    const uint64_t used = elapsed < leadIn_ ? elapsed : leadIn_;
    leadIn_ -= used;
    elapsed -= used;
  }
  const auto& levels = tape_->levels();
  while (elapsed != 0) {
    if (index_ >= levels.size()) {
      playing_ = false;
      return;
    }
    const uint64_t left = levels[index_] - offset_;
    if (elapsed < left) {
      offset_ += elapsed;
      return;
    }
    elapsed -= left;
    offset_ = 0;
    const bool gap = !Tape::isSignal(index_) && levels[index_] >= kRecordingGap;
    ++index_;
    if (gap && index_ < levels.size()) {
      // When the silence began, in emulated time.
      const uint64_t gapStart = now - elapsed - levels[index_ - 1];
      if (lastListen_ <= gapStart + kListenGrace) {
        // Nobody waits for the next recording: stop just before it, leaving some silence.
        --index_;
        offset_ = levels[index_] - (levels[index_] < kLeadIn ? levels[index_] : kLeadIn);
        playing_ = false;
        return;
      }
    }
  }
  if (index_ >= levels.size()) playing_ = false;
}

}  // namespace zx81
