#pragma once

// The last minute of emulated time as snapshots, one a second, for going back with F7.
// Each is an encoded snapshot (memory and pictures deflated); the ring never holds more
// than kKept of them.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "machine/Zx81Machine.h"

namespace zx81 {

class RewindRing {
 public:
  static constexpr std::size_t kKept = 60;
  // A second of emulated time in T-states, and how far one press of F7 goes back.
  static constexpr uint64_t kSecond = 15'625ull * kScanLineTStates;
  static constexpr uint64_t kStep = 5 * kSecond;

  // Whether a second has passed, at clock now, since the last one kept.
  bool due(uint64_t now) const { return kept_.empty() || now >= kept_.back().when + kSecond || now < kept_.back().when; }
  void keep(uint64_t now, std::vector<uint8_t> snapshot);
  // The newest snapshot kept at least kStep before now (or the oldest, when none is that
  // old), with every newer one dropped; nullptr when the ring holds nothing before now.
  const std::vector<uint8_t>* stepBack(uint64_t now);

  std::size_t count() const { return kept_.size(); }
  // Bytes the ring holds, its snapshots and their bookkeeping.
  std::size_t bytesHeld() const;

 private:
  struct Kept {
    uint64_t when;
    std::vector<uint8_t> snapshot;
  };
  std::deque<Kept> kept_;
};

}  // namespace zx81
