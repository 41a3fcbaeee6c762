#include "machine/tape/Zx81TapeEncoding.h"

#include <cctype>

#include "machine/Zx81Machine.h"

namespace zx81 {

namespace {

// The ROM's LOAD (IN-BYTE and its counting loop): a burst ends after 26 silent samples
// 51 T-states apart; the count of samples from the burst's first one decides the bit:
// under 63 is a glitch the ROM ignores, 63 to 148 a 0, 149 to 276 a 1. When no signal
// comes for 256 samples of its waiting loop (68 T-states each) it takes the next burst
// as the start of a new recording.
constexpr uint64_t kSampleTStates = 51;
constexpr uint64_t kBurstEnd = 26 * kSampleTStates;
constexpr uint64_t kGlitchSamples = 63;
constexpr uint64_t kOneSamples = 149;
constexpr uint64_t kMaxSamples = 276;
constexpr uint64_t kRecordingEnd = 256 * 68 + kBurstEnd;

void appendByte(Tape& tape, uint8_t byte) {
  for (int bit = 7; bit >= 0; --bit) {
    const int pulses = (byte >> bit) & 1 ? kZx81PulsesForOne : kZx81PulsesForZero;
    for (int p = 0; p < pulses; ++p) {
      tape.append(true, kZx81PulseSignal);
      tape.append(false, p + 1 < pulses ? kZx81PulseSilence : kZx81BitSilence);
    }
  }
}

enum class Burst { Zero, One, Glitch, Malformed };

// The burst whose first signal level is first; last becomes its last signal level.
Burst readBurst(const std::vector<uint32_t>& levels, std::size_t first, std::size_t& last) {
  uint64_t length = levels[first];
  last = first;
  while (last + 2 < levels.size() && levels[last + 1] < kBurstEnd) {
    length += levels[last + 1] + levels[last + 2];
    last += 2;
  }
  const uint64_t samples = (length + kBurstEnd) / kSampleTStates;
  if (samples < kGlitchSamples) return Burst::Glitch;
  if (samples < kOneSamples) return Burst::Zero;
  if (samples <= kMaxSamples) return Burst::One;
  return Burst::Malformed;
}

}  // namespace

void appendZx81Recording(Tape& tape, const std::vector<uint8_t>& name, const uint8_t* bytes,
                         std::size_t count, bool leadingSilence) {
  if (leadingSilence) tape.append(false, kZx81LeadingSilence);
  for (uint8_t code : name) appendByte(tape, code);
  for (std::size_t i = 0; i < count; ++i) appendByte(tape, bytes[i]);
}

Tape zx81TapeOfProgram(const std::vector<uint8_t>& name, const std::vector<uint8_t>& bytes) {
  Tape tape;
  appendZx81Recording(tape, name, bytes.data(), bytes.size());
  return tape;
}

std::vector<uint8_t> zx81NameOf(const std::string& fileName) {
  std::size_t begin = fileName.find_last_of("/\\");
  begin = begin == std::string::npos ? 0 : begin + 1;
  std::size_t end = fileName.find('.', begin);
  if (end == std::string::npos) end = fileName.size();
  std::vector<uint8_t> name;
  for (std::size_t i = begin; i < end && name.size() < 127; ++i) {
    const unsigned char c = static_cast<unsigned char>(fileName[i]);
    if (std::isdigit(c)) name.push_back(static_cast<uint8_t>(28 + (c - '0')));
    else if (std::isalpha(c)) name.push_back(static_cast<uint8_t>(38 + (std::toupper(c) - 'A')));
  }
  if (name.empty()) name.push_back(53);  // P
  name.back() |= 0x80;
  return name;
}

std::string zx81NameText(const std::vector<uint8_t>& name) {
  std::string text;
  for (uint8_t code : name) text += CharToAsciiTable[code & 0x3F];
  return text;
}

bool decodeZx81Recording(const Tape& tape, std::size_t from, Zx81Recording& recording) {
  const auto& levels = tape.levels();
  std::size_t burst = Tape::isSignal(from) ? from : from + 1;
  if (burst >= levels.size()) return false;

  recording = Zx81Recording{};
  recording.firstLevel = burst;
  bool nameDone = false;
  bool broken = false;
  bool anyBit = false;
  uint32_t bits = 0;
  uint8_t byte = 0;
  for (;;) {
    std::size_t last = burst;
    const Burst kind = readBurst(levels, burst, last);
    if (!broken) {
      if (kind == Burst::Malformed) {
        broken = true;
        recording.problemLevel = burst;
        recording.problemByte = recording.bytes.size();
        recording.kind = nameDone ? Zx81Recording::Kind::Malformed : Zx81Recording::Kind::Noise;
      } else if (kind != Burst::Glitch) {
        anyBit = true;
        byte = static_cast<uint8_t>((byte << 1) | (kind == Burst::One ? 1 : 0));
        if (++bits == 8) {
          if (nameDone) {
            recording.bytes.push_back(byte);
          } else {
            recording.name.push_back(byte);
            nameDone = (byte & 0x80) != 0;
          }
          bits = 0;
          byte = 0;
        }
      }
    }
    // The silence after the burst; the end of the tape ends the recording too.
    if (last + 1 >= levels.size()) {
      recording.endLevel = levels.size();
      break;
    }
    if (levels[last + 1] >= kRecordingEnd || last + 2 >= levels.size()) {
      recording.endLevel = last + 1;
      if (!anyBit && !broken && last + 2 < levels.size()) {
        // Only glitches, which the ROM passes over: the recording starts after them.
        burst = last + 2;
        recording.firstLevel = burst;
        continue;
      }
      break;
    }
    burst = last + 2;
  }
  if (!broken) {
    recording.kind = nameDone ? Zx81Recording::Kind::Program : Zx81Recording::Kind::Noise;
    if (!nameDone) recording.problemLevel = recording.firstLevel;
  }
  return true;
}

std::size_t zx81LoadLength(const std::vector<uint8_t>& bytes, uint16_t currentELine) {
  // LOAD raises E_LINE's high byte first, so that a half-loaded E_LINE cannot end it early.
  uint32_t eLine = static_cast<uint16_t>(currentELine + 0x100);
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const uint32_t address = 0x4009 + k;
    if (address == 0x4014) eLine = (eLine & 0xFF00) | bytes[k];
    if (address == 0x4015) eLine = (eLine & 0x00FF) | (uint32_t{bytes[k]} << 8);
    if (address == 0xFFFF || eLine < address + 2) return k + 1;
  }
  return 0;
}

}  // namespace zx81
