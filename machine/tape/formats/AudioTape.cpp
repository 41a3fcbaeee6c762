#include "machine/tape/formats/AudioTape.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// Calls use(first channel, frames) for the whole file, chunk by chunk.
template <class Use>
bool forEachChunk(SNDFILE* sound, const SF_INFO& info, Use use) {
  std::vector<float> frames(kChunkFrames * static_cast<std::size_t>(info.channels));
  std::vector<float> mono(kChunkFrames);
  for (;;) {
    const sf_count_t got = sf_readf_float(sound, frames.data(), kChunkFrames);
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i) {
      const float v = frames[static_cast<std::size_t>(i * info.channels)];
      mono[static_cast<std::size_t>(i)] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    }
    use(mono.data(), static_cast<std::size_t>(got));
  }
  return sf_error(sound) == SF_ERR_NO_ERROR;
}

}  // namespace

AudioSlicer::AudioSlicer(double rate, float quiet, float loud)
    : tstatesPerSample_(static_cast<double>(kTapeTStatesPerSecond) / rate),
      rise_(quiet + (loud - quiet) * kRise),
      fall_(quiet + (loud - quiet) * kFall),
      silent_(loud - quiet < kMinSwing) {}

void AudioSlicer::feed(const float* samples, std::size_t count) {
  if (tape_.size() >= kMaxTapeLevels) overflowed_ = true;
  for (std::size_t i = 0; i < count; ++i, ++samples_) {
    if (silent_ || overflowed_) continue;
    const bool next = level_ ? samples[i] > fall_ : samples[i] > rise_;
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

void AudioLevels::add(const float* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const int bin = std::clamp(static_cast<int>((samples[i] + 1.0f) * 0.5f * kBins), 0, kBins - 1);
    ++bins_[static_cast<std::size_t>(bin)];
  }
  total_ += count;
}

float AudioLevels::percentile(double fraction) const {
  const auto wanted = static_cast<uint64_t>(fraction * static_cast<double>(total_));
  uint64_t seen = 0;
  for (int bin = 0; bin < kBins; ++bin) {
    seen += bins_[static_cast<std::size_t>(bin)];
    if (seen > wanted) return (static_cast<float>(bin) + 0.5f) * 2.0f / kBins - 1.0f;
  }
  return 1.0f;
}

// Clear of the odd spike of noise at either end.
float AudioLevels::quiet() const { return percentile(0.001); }
float AudioLevels::loud() const { return percentile(0.999); }

bool readAudio(const uint8_t* data, std::size_t size, Tape& tape, std::string& error) {
  MemoryFile file;
  file.data = data;
  file.size = static_cast<sf_count_t>(size);
  SF_INFO info;
  SndFile sound = openForReading(file, info, error);
  if (!sound) return false;

  AudioLevels levels;
  if (!forEachChunk(sound.get(), info, [&](const float* s, std::size_t n) { levels.add(s, n); })) {
    error = std::string("damaged sound file: ") + sf_strerror(sound.get());
    return false;
  }
  if (sf_seek(sound.get(), 0, SEEK_SET) != 0) {
    error = "cannot read the sound file a second time";
    return false;
  }
  AudioSlicer slicer(info.samplerate, levels.quiet(), levels.loud());
  if (!forEachChunk(sound.get(), info, [&](const float* s, std::size_t n) { slicer.feed(s, n); })) {
    error = std::string("damaged sound file: ") + sf_strerror(sound.get());
    return false;
  }
  if (slicer.overflowed()) {
    error = "the sound changes level more often than a tape can (" + tapeLimitsText() +
            "): not a tape recording";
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

bool decodeAudioSamples(const uint8_t* data, std::size_t size, std::vector<int16_t>& samples,
                        int& rate, std::string& error) {
  MemoryFile file;
  file.data = data;
  file.size = static_cast<sf_count_t>(size);
  SF_INFO info;
  SndFile sound = openForReading(file, info, error);
  if (!sound) return false;
  rate = info.samplerate;
  samples.clear();
  const bool ok = forEachChunk(sound.get(), info, [&](const float* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) samples.push_back(static_cast<int16_t>(std::lround(s[i] * 32767.0f)));
  });
  if (!ok) error = std::string("damaged sound file: ") + sf_strerror(sound.get());
  return ok;
}

}  // namespace zx81
