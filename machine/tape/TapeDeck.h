#pragma once

// The cassette player at the ZX81's EAR input. While its motor runs, the tape moves on with
// emulated time; the machine samples the level at each even-port read. The deck stops by
// itself at the end of the tape, and at the start of the next recording when nothing has
// listened to the tape during the silence before it (the LOAD that read the last one has
// finished), so that a tape with several programs plays on from where the last LOAD stopped.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "machine/tape/Tape.h"

namespace zx81 {

class TapeDeck {
 public:
  // A silence at least this long separates two recordings.
  static constexpr uint64_t kRecordingGap = 200 * kTapeTStatesPerMs;
  // Reads this soon after a recording has ended still belong to its LOAD.
  static constexpr uint64_t kListenGrace = 50 * kTapeTStatesPerMs;
  // The silence a starting motor gives before the tape's own level reaches the head.
  static constexpr uint64_t kLeadIn = 20 * kTapeTStatesPerMs;

  void insert(std::shared_ptr<const Tape> tape, std::string name);
  void eject();
  bool loaded() const { return tape_ != nullptr; }
  const Tape* tape() const { return tape_.get(); }
  const std::string& name() const { return name_; }

  bool playing() const { return playing_; }
  void play(uint64_t now);
  void stop() { playing_ = false; }

  // The level at emulated time now (true: signal). Moves the tape on while the motor runs.
  bool sample(uint64_t now);
  // A read that looks at the tape (a loader's, not a keyboard scan): keeps the motor running
  // across the next silence between recordings.
  void listen(uint64_t now) { lastListen_ = now; }

  bool atEnd() const { return !tape_ || index_ >= tape_->size(); }
  // The level the play head is in and how far into it.
  std::size_t index() const { return index_; }
  uint64_t offset() const { return offset_; }
  // Puts the head at the start of level index (the end of the tape at most).
  void seek(std::size_t index);
  // T-states from the start of the tape to the play head.
  uint64_t position() const;

 private:
  friend struct SnapshotAccess;  // machine/Snapshot.cpp
  void advance(uint64_t now);

  std::shared_ptr<const Tape> tape_;
  std::string name_;
  bool playing_ = false;
  std::size_t index_ = 0;
  uint64_t offset_ = 0;
  uint64_t leadIn_ = 0;      // motor start silence still to come
  uint64_t clock_ = 0;       // the emulated time the head position belongs to
  uint64_t lastListen_ = 0;  // emulated time of the last read that looked at the tape
};

}  // namespace zx81
