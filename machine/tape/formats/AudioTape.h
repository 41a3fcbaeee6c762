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

// The levels of a recording, from a histogram of its samples: quiet and loud (clear of the
// odd spike of noise at either end) and the resting level that silence sits at (the most
// common stretch of values).
class AudioLevels {
 public:
  // Samples of full scale -32768 to 32767.
  void add(const int16_t* samples, std::size_t count);
  // Levels as fractions of full scale, -1 to 1.
  float quiet() const { return percentile(0.001); }
  float loud() const { return percentile(0.999); }
  float rest() const;
  uint64_t count() const { return total_; }

 private:
  static constexpr int kBins = 2048;
  float percentile(double fraction) const;
  static float valueOf(double bin) { return static_cast<float>(bin * 2.0 / kBins - 1.0); }
  std::vector<uint64_t> bins_ = std::vector<uint64_t>(kBins, 0);
  uint64_t total_ = 0;
};

// Turns 16-bit samples at the given rate into a tape: a threshold with hysteresis, placed
// by the recording's levels (which may be changed between feeds) so that silence is always
// the low level, as the ZX81's EAR input hears it: pulses that rise from a low resting level,
// pulses that fall from a high one (a recording made upside down), and pulses that swing
// both ways about a middle one (whatever their shape or phase: each has one upper lobe).
class AudioSlicer {
 public:
  explicit AudioSlicer(double rate);
  void setLevels(const AudioLevels& levels);
  void feed(const int16_t* samples, std::size_t count);
  Tape finish();
  // More level changes than a tape can hold: the rest was not looked at.
  bool overflowed() const { return overflowed_; }

 private:
  double tstatesPerSample_;
  int rise_ = 0, fall_ = 0;  // in samples, of the signal as sliced (upside down when inverted_)
  bool inverted_ = false;
  bool silent_ = true;
  bool level_ = false;
  bool overflowed_ = false;
  uint64_t samples_ = 0;
  uint64_t lastEdge_ = 0;  // T-states
  Tape tape_;
};

// Reads a sound file held in memory, decoding it once; false with a reason when it cannot be
// read or is plainly no tape (more than two channels, longer than a tape may play).
bool readAudio(const uint8_t* data, std::size_t size, Tape& tape, std::string& error);

// The tape as 16-bit samples at the given rate: signal loud, silence quiet.
std::vector<int16_t> renderAudio(const Tape& tape, int rate);
// A mono 16-bit WAV file of the samples, in memory.
bool encodeWav(const std::vector<int16_t>& samples, int rate, std::vector<uint8_t>& file,
               std::string& error);

}  // namespace zx81
