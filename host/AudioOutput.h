#pragma once

// Where the emulator's sound goes to be heard: mono 16-bit samples at a fixed rate, queued
// in the order they are given. No SDL here; the window's implementation is SdlAudio.

#include <cstddef>
#include <cstdint>

namespace zx81 {

struct AudioStats {
  uint64_t underruns = 0;       // times the device wanted sound while playing and had none
  uint64_t droppedSamples = 0;  // input samples let go to bring the latency back down
  int deviceRate = 0;
  int deviceBufferFrames = 0;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Queues samples behind those given before and starts playing.
  virtual void play(const int16_t* samples, std::size_t count) = 0;
  // Stops at once: what is queued is dropped and the device is silent until play.
  virtual void stop() = 0;
  virtual bool playing() const = 0;
  // Microseconds before a sample queued now is heard: the queue and the device's buffer.
  virtual uint64_t queuedMicroseconds() const = 0;
  // How far (microseconds) the latency the caller measured is above (positive) or below
  // its aim: the device is brought back to it by small steps, without a gap.
  virtual void steer(int64_t latencyError) = 0;
  // Drops the oldest queued sound, about the given microseconds of it.
  virtual void dropMicroseconds(uint64_t micros) = 0;
  virtual AudioStats stats() const = 0;
};

}  // namespace zx81
