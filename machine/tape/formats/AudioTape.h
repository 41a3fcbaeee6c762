#pragma once

// Tape recordings as sound (WAV and the other formats libsndfile reads). The samples become
// levels through a threshold with hysteresis placed between the recording's own quiet and
// loud levels, so that noise, a DC offset or a lower volume do not move the edges.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/tape/Tape.h"

namespace zx81 {

inline constexpr int kAudioSaveRate = 44100;

// Turns samples (-1 to 1) at the given rate into a tape.
class AudioSlicer {
 public:
  // quiet and loud: the recording's two levels (see measureAudioLevels).
  AudioSlicer(double rate, float quiet, float loud);
  void feed(const float* samples, std::size_t count);
  Tape finish();
  // More level changes than a tape can hold: the rest was not looked at.
  bool overflowed() const { return overflowed_; }

 private:
  double tstatesPerSample_;
  float rise_, fall_;
  bool silent_;
  bool level_ = false;
  bool overflowed_ = false;
  uint64_t samples_ = 0;
  uint64_t lastEdge_ = 0;  // T-states
  Tape tape_;
};

// Finds a recording's quiet and loud levels from a histogram of its samples.
class AudioLevels {
 public:
  void add(const float* samples, std::size_t count);
  float quiet() const;
  float loud() const;

 private:
  static constexpr int kBins = 2048;
  float percentile(double fraction) const;
  std::vector<uint64_t> bins_ = std::vector<uint64_t>(kBins, 0);
  uint64_t total_ = 0;
};

// Reads a sound file held in memory; false with a reason when it cannot be read.
bool readAudio(const uint8_t* data, std::size_t size, Tape& tape, std::string& error);

// The tape as 16-bit samples at the given rate: signal loud, silence quiet.
std::vector<int16_t> renderAudio(const Tape& tape, int rate);
// A mono 16-bit WAV file of the samples, in memory.
bool encodeWav(const std::vector<int16_t>& samples, int rate, std::vector<uint8_t>& file,
               std::string& error);
// The first channel of a sound file as 16-bit samples, and its rate.
bool decodeAudioSamples(const uint8_t* data, std::size_t size, std::vector<int16_t>& samples,
                        int& rate, std::string& error);

}  // namespace zx81
