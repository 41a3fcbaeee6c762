#pragma once

// An audio device for tests: takes whatever it is given, always 40 ms behind, and keeps
// the loudest sample it was handed where the test can read it after the device is gone.

#include <algorithm>
#include <cstdlib>

#include "host/AudioOutput.h"

namespace zx81::test {

class TestAudioDevice final : public AudioOutput {
 public:
  // loudest: where the loudest sample goes; none to keep nothing.
  explicit TestAudioDevice(int* loudest = nullptr) : loudest_(loudest) {}
  void play(const int16_t* samples, std::size_t count) override {
    if (loudest_ != nullptr) {
      for (std::size_t i = 0; i < count; ++i) *loudest_ = std::max(*loudest_, std::abs(int{samples[i]}));
    }
    playing_ = true;
  }
  void stop() override { playing_ = false; }
  bool playing() const override { return playing_; }
  uint64_t queuedMicroseconds() const override { return 40000; }
  void steer(int64_t) override {}
  void dropMicroseconds(uint64_t) override {}
  AudioStats stats() const override { return {}; }

 private:
  int* loudest_;
  bool playing_ = false;
};

}  // namespace zx81::test
