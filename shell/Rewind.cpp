#include "shell/Rewind.h"

namespace zx81 {

void RewindRing::keep(uint64_t now, std::vector<uint8_t> snapshot) {
  // A clock that went back (a snapshot restored) leaves the later ones meaningless.
  while (!kept_.empty() && kept_.back().when >= now) kept_.pop_back();
  kept_.push_back({now, std::move(snapshot)});
  kept_.back().snapshot.shrink_to_fit();
  while (kept_.size() > kKept) kept_.pop_front();
}

const std::vector<uint8_t>* RewindRing::stepBack(uint64_t now) {
  const uint64_t target = now >= kStep ? now - kStep : 0;
  // The newest at least kStep old; with none that old, the oldest there is, if it lies
  // before now at all.
  while (kept_.size() > 1 && kept_.back().when > target) kept_.pop_back();
  if (kept_.empty() || kept_.back().when >= now) return nullptr;
  return &kept_.back().snapshot;
}

std::size_t RewindRing::bytesHeld() const {
  std::size_t bytes = sizeof *this;
  for (const Kept& k : kept_) bytes += sizeof k + k.snapshot.capacity();
  return bytes;
}

}  // namespace zx81
