#include "machine/tape/formats/AudioTape.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

namespace zx81 {

namespace {

// The signal rises above 5/8 of the way from quiet to loud and falls below 3/8.
constexpr float kRise = 0.625f;
constexpr float kFall = 0.375f;
// Less than this between quiet and loud (of full scale) is silence with some hiss.
constexpr float kMinSwing = 0.02f;
constexpr int16_t kLoudSample = 26000;
constexpr std::size_t kChunkFrames = 16384;
constexpr sf_count_t kMaxFrames = sf_count_t{1} << 31;
// How far decoding runs ahead of slicing: the levels of that much more go into each
// threshold (seconds, and frames at most, for high rates).
constexpr unsigned kLookaheadSeconds = 30;
constexpr uint64_t kMaxLookaheadFrames = uint64_t{1} << 21;

// libsndfile reading from and writing to a byte buffer.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  const uint8_t* data = nullptr;
  sf_count_t size = 0;
  sf_count_t position = 0;
  bool writable = false;
};

sf_count_t fileLength(void* user) { return static_cast<MemoryFile*>(user)->size; }
sf_count_t fileSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : f->size;
  const sf_count_t target = base + offset;
  if (target < 0) return -1;
  f->position = target;
  return target;
}
sf_count_t fileRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  if (f->position >= f->size || count <= 0) return 0;
  const sf_count_t n = std::min(count, f->size - f->position);
  std::memcpy(ptr, f->data + f->position, static_cast<std::size_t>(n));
  f->position += n;
  return n;
}
sf_count_t fileWrite(const void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  if (!f->writable || count < 0) return 0;
  const auto end = static_cast<std::size_t>(f->position + count);
  if (f->bytes.size() < end) f->bytes.resize(end);
  std::memcpy(f->bytes.data() + f->position, ptr, static_cast<std::size_t>(count));
  f->position += count;
  f->size = static_cast<sf_count_t>(f->bytes.size());
  f->data = f->bytes.data();
  return count;
}
sf_count_t fileTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

SF_VIRTUAL_IO memoryIo = {fileLength, fileSeek, fileRead, fileWrite, fileTell};

struct SndFileClose {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileClose>;

SndFile openForReading(MemoryFile& file, SF_INFO& info, std::string& error) {
  info = SF_INFO{};
  SndFile sound(sf_open_virtual(&memoryIo, SFM_READ, &info, &file));
  if (!sound) {
    error = std::string("not a sound file libsndfile can read (") + sf_strerror(nullptr) + ")";
    return nullptr;
  }
  if (info.channels < 1 || info.channels > 64 || info.samplerate < 1000 ||
      info.samplerate > 1'000'000 || info.frames < 0 || info.frames > kMaxFrames) {
    error = "a sound file of " + std::to_string(info.channels) + " channels at " +
            std::to_string(info.samplerate) + " Hz cannot be a tape recording";
    return nullptr;
  }
  return sound;
}

}  // namespace

AudioSlicer::AudioSlicer(double rate)
    : tstatesPerSample_(static_cast<double>(kTapeTStatesPerSecond) / rate) {}

void AudioSlicer::setLevels(const AudioLevels& levels) {
  const float quiet = levels.quiet();
  const float loud = levels.loud();
  const float rest = levels.rest();
  silent_ = loud - quiet < kMinSwing;
  // The pulses are the larger excursion from the resting level: above it for a recording
  // the right way up or one swinging both ways, below it for one upside down.
  inverted_ = rest - quiet > loud - rest;
  const float from = inverted_ ? -rest : rest;
  const float lobe = inverted_ ? rest - quiet : loud - rest;
  rise_ = static_cast<int>(std::floor((from + lobe * kRise) * 32768.0f));
  fall_ = static_cast<int>(std::floor((from + lobe * kFall) * 32768.0f));
}

void AudioSlicer::feed(const int16_t* samples, std::size_t count) {
  if (tape_.size() >= kMaxTapeLevels) overflowed_ = true;
  if (silent_ || overflowed_) {
    samples_ += count;
    return;
  }
  const int sign = inverted_ ? -1 : 1;
  for (std::size_t i = 0; i < count; ++i, ++samples_) {
    const int v = samples[i] * sign;
    const bool next = level_ ? v > fall_ : v > rise_;
    if (next == level_) continue;
    const auto edge = static_cast<uint64_t>(std::llround(static_cast<double>(samples_) * tstatesPerSample_));
    tape_.append(level_, edge - lastEdge_);
    lastEdge_ = edge;
    level_ = next;
  }
}

Tape AudioSlicer::finish() {
  const auto end = static_cast<uint64_t>(std::llround(static_cast<double>(samples_) * tstatesPerSample_));
  if (end > lastEdge_) tape_.append(level_, end - lastEdge_);
  lastEdge_ = end;
  return std::move(tape_);
}

void AudioLevels::add(const int16_t* samples, std::size_t count) {
  static_assert(kBins == 65536 >> 5);
  for (std::size_t i = 0; i < count; ++i) ++bins_[static_cast<std::size_t>((samples[i] + 32768) >> 5)];
  total_ += count;
}

float AudioLevels::percentile(double fraction) const {
  const auto wanted = static_cast<uint64_t>(fraction * static_cast<double>(total_));
  uint64_t seen = 0;
  for (int bin = 0; bin < kBins; ++bin) {
    seen += bins_[static_cast<std::size_t>(bin)];
    if (seen > wanted) return valueOf(bin + 0.5);
  }
  return 1.0f;
}

float AudioLevels::rest() const {
  // The window a sixteenth of the swing wide that holds the most samples: silence, with its
  // hiss, outweighs any one level of the pulses.
  const int low = std::clamp(static_cast<int>((quiet() + 1.0f) * 0.5f * kBins), 0, kBins - 1);
  const int high = std::clamp(static_cast<int>((loud() + 1.0f) * 0.5f * kBins), low, kBins - 1);
  const int width = std::max(1, (high - low) / 16);
  uint64_t inWindow = 0;
  uint64_t best = 0;
  int bestStart = low;
  for (int bin = low; bin <= high; ++bin) {
    inWindow += bins_[static_cast<std::size_t>(bin)];
    if (bin - low >= width) inWindow -= bins_[static_cast<std::size_t>(bin - width)];
    if (inWindow > best) {
      best = inWindow;
      bestStart = std::max(low, bin - width + 1);
    }
  }
  return valueOf(bestStart + width * 0.5);
}

bool readAudio(const uint8_t* data, std::size_t size, Tape& tape, std::string& error) {
  MemoryFile file;
  file.data = data;
  file.size = static_cast<sf_count_t>(size);
  SF_INFO info;
  SndFile sound = openForReading(file, info, error);
  if (!sound) return false;
  if (info.channels > 2) {
    error = "a sound file of " + std::to_string(info.channels) +
            " channels is no tape recording (those have one or two)";
    return false;
  }
  const auto maxFrames = static_cast<sf_count_t>(kMaxTapeHours * 3600 * static_cast<uint64_t>(info.samplerate));
  const std::string tooLong =
      "the sound file plays for longer than a tape may (" + std::to_string(kMaxTapeHours) + " hours)";
  if (info.frames > maxFrames) {
    error = tooLong;
    return false;
  }

  // One pass: every chunk goes into the levels as it is decoded and is sliced some seconds
  // later, by the levels of all that came before it and of those seconds after it (the
  // leading silence and the first recording's pulses, for the start of the tape).
  const auto lookahead = static_cast<std::size_t>(
      std::min<uint64_t>(uint64_t{kLookaheadSeconds} * static_cast<uint64_t>(info.samplerate), kMaxLookaheadFrames));
  AudioLevels levels;
  AudioSlicer slicer(info.samplerate);
  std::deque<std::vector<int16_t>> pending;
  std::size_t pendingFrames = 0;
  sf_count_t decoded = 0;
  std::vector<float> frames(kChunkFrames * static_cast<std::size_t>(info.channels));
  const auto sliceOldest = [&] {
    slicer.setLevels(levels);
    slicer.feed(pending.front().data(), pending.front().size());
    pendingFrames -= pending.front().size();
    pending.pop_front();
  };
  for (;;) {
    // Read as floats, which libsndfile scales alike for every format (its shorts leave float
    // files unscaled, so a quiet float recording read as silence); of two channels the first
    // is taken.
    const sf_count_t got = sf_readf_float(sound.get(), frames.data(), kChunkFrames);
    if (got <= 0) break;
    decoded += got;
    if (decoded > maxFrames) {
      error = tooLong;
      return false;
    }
    std::vector<int16_t> mono(static_cast<std::size_t>(got));
    for (sf_count_t i = 0; i < got; ++i) {
      const float v = frames[static_cast<std::size_t>(i * info.channels)];
      mono[static_cast<std::size_t>(i)] =
          std::isfinite(v) ? static_cast<int16_t>(std::lrint(std::clamp(v, -1.0f, 32767.0f / 32768.0f) * 32768.0f)) : 0;
    }
    levels.add(mono.data(), mono.size());
    pendingFrames += mono.size();
    pending.push_back(std::move(mono));
    while (pendingFrames - pending.front().size() >= lookahead) sliceOldest();
    if (slicer.overflowed()) break;
  }
  if (sf_error(sound.get()) != SF_ERR_NO_ERROR) {
    error = std::string("damaged sound file: ") + sf_strerror(sound.get());
    return false;
  }
  while (!pending.empty() && !slicer.overflowed()) sliceOldest();
  if (slicer.overflowed()) {
    error = "the sound changes level more often than a tape may (" +
            std::to_string(kMaxTapeLevels / 1'000'000) + " million times): not a tape recording";
    return false;
  }
  tape = slicer.finish();
  return true;
}

std::vector<int16_t> renderAudio(const Tape& tape, int rate) {
  const auto& levels = tape.levels();
  const uint64_t total = tape.length();
  const auto count = static_cast<std::size_t>(total * static_cast<uint64_t>(rate) / kTapeTStatesPerSecond);
  std::vector<int16_t> samples(count, 0);
  std::size_t index = 0;
  uint64_t levelEnd = levels.empty() ? 0 : levels[0];
  for (std::size_t k = 0; k < count; ++k) {
    // The level at the middle of the sample.
    const uint64_t t = (2 * k + 1) * kTapeTStatesPerSecond / (2 * static_cast<uint64_t>(rate));
    while (index + 1 < levels.size() && t >= levelEnd) levelEnd += levels[++index];
    if (Tape::isSignal(index)) samples[k] = kLoudSample;
  }
  return samples;
}

bool encodeWav(const std::vector<int16_t>& samples, int rate, std::vector<uint8_t>& out,
               std::string& error) {
  MemoryFile file;
  file.writable = true;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SndFile sound(sf_open_virtual(&memoryIo, SFM_WRITE, &info, &file));
  if (!sound) {
    error = std::string("cannot make a WAV file: ") + sf_strerror(nullptr);
    return false;
  }
  const auto frames = static_cast<sf_count_t>(samples.size());
  if (sf_writef_short(sound.get(), samples.data(), frames) != frames) {
    error = std::string("cannot make a WAV file: ") + sf_strerror(sound.get());
    return false;
  }
  sound.reset();  // writes the header's final sizes
  out = std::move(file.bytes);
  return true;
}

}  // namespace zx81
