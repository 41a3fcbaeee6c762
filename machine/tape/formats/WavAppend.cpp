#include "machine/tape/formats/WavAppend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace zx81 {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr std::size_t kChunkBytes = 1 << 20;
// The sounds LOAD reads, as its reader checks them.
constexpr uint16_t kLoadableChannels = 2;
constexpr uint32_t kLoadableRates[2] = {1000, 1'000'000};
// Where the emulator's own recordings sit: silence at 0, the pulses at 26000 of 32768.
constexpr double kOwnQuiet = 0.0;
constexpr double kOwnLoud = 26000.0 / 32768.0;
// Less swing than this between a channel's quiet and loud levels is no recording (the
// reader takes it for silence): the new one goes in at the emulator's own levels.
constexpr double kMinSwing = 0.02;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return get16(p) | static_cast<uint32_t>(get16(p + 2)) << 16; }
void set32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string formatName(uint16_t tag) {
  switch (tag) {
    case 0x0002: return "Microsoft ADPCM";
    case 0x0006: return "A-law";
    case 0x0007: return "mu-law";
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    case 0x0055: return "MP3";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "format 0x%04X", tag);
      return text;
    }
  }
}

std::string containerName(const uint8_t* magic) {
  if (std::memcmp(magic, "fLaC", 4) == 0) return "FLAC sound";
  if (std::memcmp(magic, "OggS", 4) == 0) return "Ogg sound";
  if (std::memcmp(magic, "FORM", 4) == 0) return "AIFF sound";
  if (std::memcmp(magic, "RIFX", 4) == 0) return "a big-endian (RIFX) WAV file";
  if (std::memcmp(magic, "RF64", 4) == 0) return "a 64-bit (RF64) WAV file";
  if (std::memcmp(magic, ".snd", 4) == 0) return "Sun AU sound";
  return {};
}

// What the append needs to know of the old file; as it stands, an empty 16-bit mono file.
struct Layout {
  uint16_t format = kFormatPcm;  // PCM or float, once an extensible format is resolved
  uint16_t channels = 1;
  uint32_t rate = 0;
  uint16_t blockAlign = 2;
  uint16_t sampleBytes = 2;  // of each channel's sample, as stored
  uint64_t dataStart = 44;
  uint64_t dataSize = 0;
  uint64_t dataSizeAt = 40;
  uint64_t factAt = 0;      // the sample count of a 'fact' chunk, when there is one
  uint64_t riffSize = 36;   // as the new file needs it before the growth
  uint64_t restStart = 44;  // the chunks after the data chunk (and its pad byte)
  uint64_t fileSize = 44;
};

using Reader = FileUpdate;

bool readLayout(const Reader& file, Layout& layout, std::string& error) {
  const uint64_t size = file.size();
  uint8_t header[12];
  if (size < 12 || !file.readAt(0, header, sizeof header)) {
    error = "it is too short to be a WAV file";
    return false;
  }
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
    const std::string kind = containerName(header);
    error = kind.empty() ? "it is not a WAV file" : "it holds " + kind + ", not a WAV file SAVE can add to";
    return false;
  }
  layout = Layout{};
  layout.fileSize = size;
  const uint64_t riffEnd = 8 + uint64_t{get32(header + 4)};
  // A RIFF size that claims more than the file is mended; bytes after the RIFF stay there.
  const uint64_t walkEnd = std::min(riffEnd, size);
  layout.riffSize = riffEnd <= size ? riffEnd - 8 : size - 8;
  bool haveFormat = false, haveData = false;
  uint64_t at = 12;
  while (at + 8 <= walkEnd && !(haveData && haveFormat && layout.factAt != 0)) {
    uint8_t chunk[8];
    if (!file.readAt(at, chunk, sizeof chunk)) break;
    const uint64_t bodySize = get32(chunk + 4);
    const uint64_t body = at + 8;
    if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
      if (body + bodySize > size) {
        error = "its data chunk is cut off (it claims " + std::to_string(bodySize) + " bytes, " +
                std::to_string(size - body) + " are there)";
        return false;
      }
      haveData = true;
      layout.dataStart = body;
      layout.dataSize = bodySize;
      layout.dataSizeAt = at + 4;
      layout.restStart = std::min(body + bodySize + (bodySize & 1), size);
    } else if (body + bodySize > walkEnd) {
      error = "its chunk \"" + std::string(reinterpret_cast<char*>(chunk), 4) + "\" at byte " +
              std::to_string(at) + " runs past the end of the file";
      return false;
    } else if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      uint8_t fmt[40] = {};
      if (bodySize < 16 || !file.readAt(body, fmt, std::min<uint64_t>(bodySize, sizeof fmt))) {
        error = "its format chunk is too short";
        return false;
      }
      haveFormat = true;
      layout.format = get16(fmt);
      layout.channels = get16(fmt + 2);
      layout.rate = get32(fmt + 4);
      layout.blockAlign = get16(fmt + 12);
      const uint16_t bits = get16(fmt + 14);
      if (layout.format == kFormatExtensible) {
        // The sub-format GUID begins with the format code.
        layout.format = bodySize >= 40 ? get16(fmt + 24) : 0;
      }
      if (layout.format != kFormatPcm && layout.format != kFormatFloat) {
        error = "it holds " + formatName(layout.format) +
                " sound, which SAVE cannot add to without encoding it anew";
        return false;
      }
      if (layout.channels == 0 || layout.blockAlign == 0 || layout.blockAlign % layout.channels != 0 ||
          layout.rate == 0) {
        error = "its format chunk is damaged";
        return false;
      }
      if (layout.channels > kLoadableChannels || layout.rate < kLoadableRates[0] ||
          layout.rate > kLoadableRates[1]) {
        error = "LOAD does not read a sound of " + std::to_string(layout.channels) + " channels at " +
                std::to_string(layout.rate) + " Hz";
        return false;
      }
      layout.sampleBytes = static_cast<uint16_t>(layout.blockAlign / layout.channels);
      const bool pcm = layout.format == kFormatPcm && layout.sampleBytes >= 1 && layout.sampleBytes <= 4;
      const bool floating = layout.format == kFormatFloat && (layout.sampleBytes == 4 || layout.sampleBytes == 8);
      if ((!pcm && !floating) || bits > 8 * layout.sampleBytes) {
        error = "it holds samples of " + std::to_string(bits) + " bits in " +
                std::to_string(layout.sampleBytes) + " bytes, which SAVE does not write";
        return false;
      }
    } else if (std::memcmp(chunk, "fact", 4) == 0 && bodySize >= 4 && layout.factAt == 0) {
      layout.factAt = body;
    }
    at = body + bodySize + (bodySize & 1);
  }
  if (!haveFormat || !haveData) {
    error = std::string("it has no ") + (haveFormat ? "data" : "format") + " chunk";
    return false;
  }
  if (layout.dataSize % layout.blockAlign != 0) {
    error = "its data chunk ends inside a sample frame";
    return false;
  }
  return true;
}

// One channel's sample as -1 to 1, as the reader takes it.
double sampleValue(const Layout& layout, const uint8_t* p) {
  if (layout.format == kFormatFloat) {
    double v;
    if (layout.sampleBytes == 4) {
      float f;
      std::memcpy(&f, p, 4);
      v = f;
    } else {
      std::memcpy(&v, p, 8);
    }
    return std::isfinite(v) ? std::clamp(v, -1.0, 1.0) : 0.0;
  }
  if (layout.sampleBytes == 1) return (p[0] - 128) / 128.0;
  int64_t v = 0;
  for (int i = layout.sampleBytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  const int bits = 8 * layout.sampleBytes;
  if (v & (int64_t{1} << (bits - 1))) v -= int64_t{1} << bits;
  return static_cast<double>(v) / static_cast<double>(int64_t{1} << (bits - 1));
}

void encodeSample(const Layout& layout, double v, uint8_t* p) {
  v = std::clamp(v, -1.0, 1.0);
  if (layout.format == kFormatFloat) {
    if (layout.sampleBytes == 4) {
      const float f = static_cast<float>(v);
      std::memcpy(p, &f, 4);
    } else {
      std::memcpy(p, &v, 8);
    }
    return;
  }
  const int bits = 8 * layout.sampleBytes;
  const double scale = static_cast<double>(int64_t{1} << (bits - 1));
  int64_t s = std::llround(v * scale);
  s = std::clamp<int64_t>(s, -(int64_t{1} << (bits - 1)), (int64_t{1} << (bits - 1)) - 1);
  if (layout.sampleBytes == 1) {
    p[0] = static_cast<uint8_t>(s + 128);
    return;
  }
  for (int i = 0; i < layout.sampleBytes; ++i) p[i] = static_cast<uint8_t>(static_cast<uint64_t>(s) >> (8 * i));
}

// A channel's quiet and loud levels as the reader finds them (clear of the odd spike of
// noise at either end), as the mean of the samples there so that a clean recording gives
// its own sample values back, and which of the two the recording rests at.
class ChannelLevels {
 public:
  void add(double v) {
    const int bin = std::clamp(static_cast<int>((v + 1.0) * 0.5 * kBins), 0, kBins - 1);
    ++counts_[static_cast<std::size_t>(bin)];
    sums_[static_cast<std::size_t>(bin)] += v;
    ++total_;
  }
  // The levels for the new samples: rest (between the pulses) and pulse.
  void levels(double& rest, double& pulse) const {
    const int quietBin = percentileBin(0.001), loudBin = percentileBin(0.999);
    const double quiet = meanOf(quietBin), loud = meanOf(loudBin);
    if (total_ == 0 || loud - quiet < kMinSwing) {
      rest = kOwnQuiet;
      pulse = kOwnLoud;
      return;
    }
    // Upside down when it spends most of its time at the loud level.
    const double middle = (quiet + loud) / 2;
    uint64_t above = 0;
    for (int bin = 0; bin < kBins; ++bin) {
      if ((bin + 0.5) * 2.0 / kBins - 1.0 > middle) above += counts_[static_cast<std::size_t>(bin)];
    }
    const bool inverted = above * 2 > total_;
    rest = inverted ? loud : quiet;
    pulse = inverted ? quiet : loud;
  }

 private:
  static constexpr int kBins = 2048;
  int percentileBin(double fraction) const {
    const auto wanted = static_cast<uint64_t>(fraction * static_cast<double>(total_));
    uint64_t seen = 0;
    for (int bin = 0; bin < kBins; ++bin) {
      seen += counts_[static_cast<std::size_t>(bin)];
      if (seen > wanted) return bin;
    }
    return kBins - 1;
  }
  double meanOf(int bin) const {
    const uint64_t n = counts_[static_cast<std::size_t>(bin)];
    return n == 0 ? 0.0 : sums_[static_cast<std::size_t>(bin)] / static_cast<double>(n);
  }
  std::vector<uint64_t> counts_ = std::vector<uint64_t>(kBins, 0);
  std::vector<double> sums_ = std::vector<double>(kBins, 0.0);
  uint64_t total_ = 0;
};

// The header of a new 16-bit mono PCM file, before any sample.
std::vector<uint8_t> newWavHeader(uint32_t rate) {
  std::vector<uint8_t> h(44, 0);
  std::memcpy(h.data(), "RIFF", 4);
  set32(&h[4], 36);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  set32(&h[16], 16);
  h[20] = kFormatPcm;
  h[22] = 1;
  set32(&h[24], rate);
  set32(&h[28], rate * 2);
  h[32] = 2;
  h[34] = 16;
  std::memcpy(&h[36], "data", 4);
  return h;
}

struct Patch {
  uint64_t at;  // offset in the old file
  uint32_t value;
};

}  // namespace

bool appendRecordingToWav(FileUpdate& file, const Tape& recording, int newFileRate,
                          std::string& error) {
  Layout layout;
  std::vector<uint8_t> fresh;
  if (file.size() == 0) {
    fresh = newWavHeader(static_cast<uint32_t>(newFileRate));
    layout.rate = static_cast<uint32_t>(newFileRate);  // and the rest as Layout has it
  } else if (!readLayout(file, layout, error)) {
    return false;
  }

  const uint64_t tstates = recording.length();
  const uint64_t frames = tstates * layout.rate / kTapeTStatesPerSecond;
  const uint64_t oldFrames = layout.dataSize / layout.blockAlign;
  const uint64_t dataSize = layout.dataSize + frames * layout.blockAlign;
  const uint64_t headerSize = layout.dataStart;
  const uint64_t restSize = layout.fileSize - layout.restStart;
  const uint64_t total = headerSize + dataSize + (dataSize & 1) + restSize;
  const uint64_t maxFrames = std::min<uint64_t>(kLoadableWavFrames, kMaxTapeHours * 3600 * layout.rate);
  if (total > kMaxTapeFileBytes || oldFrames + frames > maxFrames ||
      dataSize > UINT32_MAX) {
    error = "with this recording it would grow to " + std::to_string(total >> 20) + " MB and " +
            std::to_string((oldFrames + frames) / layout.rate / 60) + " minutes, more than LOAD reads (" +
            std::to_string(kMaxTapeFileBytes >> 20) + " MB, " + std::to_string(kMaxTapeHours) +
            " hours); start another tape";
    return false;
  }
  const uint64_t growth = total - layout.fileSize;
  std::vector<Patch> patches = {{4, static_cast<uint32_t>(layout.riffSize + growth)},
                                {layout.dataSizeAt, static_cast<uint32_t>(dataSize)}};
  if (layout.factAt != 0) patches.push_back({layout.factAt, static_cast<uint32_t>(oldFrames + frames)});

  std::vector<ChannelLevels> levels(layout.channels);
  const FileOutcome written = file.replace([&](FileSink& sink, std::string& reason) {
    std::vector<uint8_t> buffer;
    // The old bytes from..to, patched; the samples of the data chunk are measured on the
    // way, read in whole frames.
    const uint64_t step = kChunkBytes - kChunkBytes % layout.blockAlign;
    const auto copy = [&](uint64_t from, uint64_t to, bool measure) {
      while (from < to) {
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(to - from, step));
        buffer.resize(n);
        if (!file.readAt(from, buffer.data(), n)) {
          reason = "it could not be read to the end";
          return false;
        }
        for (const Patch& patch : patches) {
          for (uint64_t i = 0; i < 4; ++i) {
            if (patch.at + i >= from && patch.at + i < from + n) {
              buffer[patch.at + i - from] = static_cast<uint8_t>(patch.value >> (8 * i));
            }
          }
        }
        if (measure) {
          for (std::size_t frame = 0; frame + layout.blockAlign <= n; frame += layout.blockAlign) {
            for (std::size_t c = 0; c < layout.channels; ++c) {
              levels[c].add(sampleValue(layout, &buffer[frame + c * layout.sampleBytes]));
            }
          }
        }
        if (!sink.write(buffer.data(), n)) return false;
        from += n;
      }
      return true;
    };
    if (!fresh.empty()) {
      for (const Patch& patch : patches) set32(&fresh[patch.at], patch.value);
      if (!sink.write(fresh.data(), fresh.size())) return false;
    } else if (!copy(0, layout.dataStart, false) ||
               !copy(layout.dataStart, layout.dataStart + layout.dataSize, true)) {
      return false;
    }

    // The two frames the new recording is made of.
    std::vector<uint8_t> rest(layout.blockAlign), pulse(layout.blockAlign);
    for (std::size_t c = 0; c < layout.channels; ++c) {
      double restLevel, pulseLevel;
      levels[c].levels(restLevel, pulseLevel);
      encodeSample(layout, restLevel, &rest[c * layout.sampleBytes]);
      encodeSample(layout, pulseLevel, &pulse[c * layout.sampleBytes]);
    }
    const auto& lengths = recording.levels();
    std::size_t index = 0;
    uint64_t levelEnd = lengths.empty() ? 0 : lengths[0];
    buffer.clear();
    for (uint64_t k = 0; k < frames; ++k) {
      // The level at the middle of the sample.
      const uint64_t t = (2 * k + 1) * kTapeTStatesPerSecond / (2 * uint64_t{layout.rate});
      while (index + 1 < lengths.size() && t >= levelEnd) levelEnd += lengths[++index];
      const std::vector<uint8_t>& frame = Tape::isSignal(index) ? pulse : rest;
      buffer.insert(buffer.end(), frame.begin(), frame.end());
      if (buffer.size() >= kChunkBytes) {
        if (!sink.write(buffer.data(), buffer.size())) return false;
        buffer.clear();
      }
    }
    if (dataSize & 1) buffer.push_back(0);
    if (!sink.write(buffer.data(), buffer.size())) return false;
    return copy(layout.restStart, layout.fileSize, false);
  });
  if (!written.ok) {
    error = "cannot write it: " + written.reason;
    return false;
  }
  return true;
}

}  // namespace zx81
