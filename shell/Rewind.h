#pragma once

// The last minute of emulated time as snapshots, one a second, for going back with F7.
// Kept as differences: the memory and the picture in 4 KB pages, each page shared with
// the snapshot before when it has not changed, and the rest of the state as a small
// encoded snapshot. A large section of that rest (the printer's paper, which only grows)
// is kept in pages too, shared in the same way, so that a long sheet is held once and not
// in every snapshot. Keeping one costs a comparison of the 128 KB (and of any large
// section) and a copy of the pages that changed; the ring never holds more than kKept.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "machine/SnapshotFormat.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

class RewindRing {
 public:
  static constexpr std::size_t kKept = 60;
  // A second of emulated time in T-states, and how far one press of F7 goes back.
  static constexpr uint64_t kSecond = kTStatesPerSecond;
  static constexpr uint64_t kStep = 5 * kSecond;
  static constexpr std::size_t kPageBytes = 4096;

  // Whether a second has passed, at clock now, since the last one kept (or the clock went
  // back).
  bool due(uint64_t now) const {
    return kept_.empty() || now >= kept_.back().when + kSecond || now < kept_.back().when;
  }
  // rest: an encoded snapshot of all but the memory and the picture
  // (saveMachineSectionsButBlocks), which come as they are.
  void keep(uint64_t now, std::vector<uint8_t> rest, const AddressSpace& memory, const BackBuffer& picture);
  // The same with the rest as sections: those larger than kLargeSection are kept in pages.
  void keep(uint64_t now, SnapshotFile rest, const AddressSpace& memory, const BackBuffer& picture);
  static constexpr std::size_t kLargeSection = 4 * kPageBytes;
  // The newest snapshot kept at least kStep before now (or the oldest, when none is that
  // old), as a whole snapshot in file, with every newer one dropped; false when the ring
  // holds nothing before now.
  bool stepBack(uint64_t now, SnapshotFile& file);

  std::size_t count() const { return kept_.size(); }
  // Bytes the ring holds: its pages (each shared one once), the rest and the bookkeeping.
  std::size_t bytesHeld() const;

 private:
  using Page = std::vector<uint8_t>;
  using Pages = std::vector<std::shared_ptr<const Page>>;
  struct LargeSection {
    std::string name;
    uint32_t version;
    Pages pages;
  };
  struct Kept {
    uint64_t when;
    std::vector<uint8_t> rest;
    Pages memory;
    Pages picture;
    std::vector<LargeSection> large;
  };
  static Pages pagesOf(const uint8_t* bytes, std::size_t size, const Pages* before);
  static std::vector<uint8_t> joined(const Pages& pages);
  std::deque<Kept> kept_;
};

}  // namespace zx81
