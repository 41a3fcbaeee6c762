#pragma once

// The sound boards' samples on their way out: at each block point the samples every board
// has finished are mixed and handed to the recording (--record-sound) and, paced, to the
// window's audio device. Unpaced, paused or in the debugger nothing is heard; the recording
// still takes everything, so it follows emulated time alone.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/AudioOutput.h"
#include "machine/devices/sound/SampleIntegrator.h"
#include "shell/SoundRecording.h"

namespace zx81 {

class Host;
class Zx81Machine;

class SoundOutput {
 public:
  // What is aimed at between an OUT and its sound (with the audio device's own buffer),
  // and the most allowed before the oldest queued sound is let go.
  static constexpr uint64_t kTargetLatencyMicros = 48000;
  static constexpr uint64_t kMostLatencyMicros = 59000;
  // What a drop always leaves queued: more than the emulator's longest wait between two
  // feeds (a frame) and the device's buffer.
  static constexpr uint64_t kLeastQueuedMicros = 30000;

  // Finds the machine's sound boards, opens the recording (a failure is reported and the
  // emulator runs on without it) and, when the host has one, the audio device.
  void start(Zx81Machine& machine, Host& host, const std::string& recordPath);
  // What is heard, in percent of the boards' levels (--volume, the menu), and the menu's
  // mute; the recording is not changed by either.
  int volumePercent = 100;
  bool muted = false;
  // The machine's sound boards again, after its add-ons were fitted anew.
  void takeSources(Zx81Machine& machine);
  // Opens the audio device for boards fitted after the start (none was opened without
  // them), their sound going on from now; false, with the reason, when the host has one
  // and it cannot be opened.
  bool openAudio(Host& host, TState now, std::string& error);
  // After the devices caught up to now: mixes and hands on what they finished. audible:
  // paced and running; dueMicros: the host clock time at which now is due (0: unknown),
  // nowMicros the host clock now.
  void atBlockPoint(TState now, bool audible, uint64_t dueMicros, uint64_t nowMicros);
  // Stops what is heard (a pause); the next audible block point starts it again.
  void silence();
  // The machine's clock has jumped (a snapshot restored, rewind): the boards and the mix
  // go on from the new time, owing nothing for the time in between.
  void restart(TState now);
  // The end: the last samples are taken and the recording put in place; false when it
  // could not be (the message is given).
  bool finish(Zx81Machine& machine);

  bool active() const { return !sources_.empty() && (recording_.isOpen() || audio_); }
  const SoundRecording& recording() const { return recording_; }
  // The largest latency seen while playing (microseconds), 0 before any.
  uint64_t worstLatency() const { return worstLatency_; }
  // The pacing step saw the tick it waited for that long after it came.
  void tickSeen(uint64_t microsAfterTick);
  // Times the emulator fed the device, or saw the pacing tick change, more than kLateMicros
  // after it was due: the host held it up (or ran it too slowly) for longer than a latency
  // this small covers. Normally it runs ahead of the clock and waits.
  static constexpr uint64_t kLateMicros = 15000;
  uint64_t holdUps() const { return holdUps_; }

 private:
  bool openDevice(Host& host, std::string& error);
  void take(TState now);
  void listen(bool on);
  void noteLate(uint64_t micros);
  bool listening_ = false;
  // The mix of a take, sample runs of 16-bit levels, and what it is made in.
  std::vector<SampleRun> mix_;
  uint64_t mixCount_ = 0;
  std::vector<SampleRun> sum_;
  std::vector<SampleRun> sourceRuns_;
  std::vector<SampleRun> added_;
  std::vector<int16_t> heard_;  // the mix one value a sample, for the audio device

  std::vector<SampleIntegrator*> sources_;
  uint64_t taken_ = 0;  // index of the next sample to mix
  SoundRecording recording_;
  std::unique_ptr<AudioOutput> audio_;
  AudioStats stats_;
  uint64_t deviceBufferMicros_ = 0;  // what the device takes at a time
  uint64_t worstLatency_ = 0;
  uint64_t holdUps_ = 0;
  uint64_t mostLate_ = 0;
  bool late_ = false;  // the last feed was late: one hold-up until a feed is on time
  uint64_t latencySum_ = 0;
  uint64_t latencyCount_ = 0;
};

}  // namespace zx81
