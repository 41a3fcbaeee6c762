#pragma once

// The window's sound: an SDL2 audio device fed from a queue that the emulator fills at
// its block points. SDL_AudioStream converts the emulator's 44.1 kHz mono to whatever the
// device takes (its own filter does the rate conversion); the device's callback takes from
// the queue and counts an underrun when, while playing, the queue runs dry.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/AudioOutput.h"

namespace zx81 {

class SdlAudio final : public AudioOutput {
 public:
  // The audio subsystem must be up. nullptr, with SDL's reason, when no device opens.
  static std::unique_ptr<SdlAudio> open(int inputRate, std::string& error);
  ~SdlAudio() override;

  void play(const int16_t* samples, std::size_t count) override;
  void stop() override;
  bool playing() const override;
  uint64_t queuedMicroseconds() const override;
  void steer(int64_t latencyError) override;
  void dropMicroseconds(uint64_t micros) override;
  AudioStats stats() const override;

 private:
  SdlAudio() = default;
  static void fill(void* self, Uint8* stream, int length);
  // Follows the rate at which the device really takes frames, by the host's clock: a
  // device (or a driver such as SDL's disk writer) whose clock runs a little fast or slow
  // would otherwise empty or fill the queue. The converter is made again for the measured
  // rate when that is well off the one it makes.
  void followDeviceRate();
  bool makeStream(int deviceRate);
  std::size_t frameBytes() const { return static_cast<std::size_t>(spec_.channels) * 2; }

  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec spec_{};
  SDL_AudioStream* stream_ = nullptr;
  int inputRate_ = 0;
  // Device-format bytes waiting for the callback: queue_[head_..]; under the device lock.
  std::vector<uint8_t> queue_;
  std::size_t head_ = 0;
  bool playing_ = false;
  AudioStats stats_;
  std::vector<uint8_t> converted_;
  uint64_t framesTaken_ = 0;  // by the callback, since open; under the device lock
  uint64_t measureStart_ = 0;   // host microseconds when the measurement began
  uint64_t framesAtStart_ = 0;
  uint64_t nextCheck_ = 0;
  int streamRate_ = 0;  // the device rate the converter makes
  // The fine steering: a fraction of the converted frames to leave out (above 0) or to
  // take twice (below 0), one frame at a time, at most 1 in 20 (until the converter is
  // made for the rate the device really takes).
  double correction_ = 0;
  double correctionOwed_ = 0;

};

}  // namespace zx81
