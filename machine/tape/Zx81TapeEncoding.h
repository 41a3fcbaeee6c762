#pragma once

// The ZX81 ROM's cassette encoding. SAVE sends about five seconds of silence, the program
// name (ZX81 codes, the last with bit 7 set), then the bytes from 0x4009; every byte goes
// out most significant bit first, a bit as 4 (0) or 9 (1) pulses followed by a silence.
// LOAD times each burst of pulses with a counting loop; the decoder here applies the same
// thresholds to the recorded level lengths, so it accepts what the ROM accepts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/tape/Tape.h"

namespace zx81 {

// The ROM's SAVE signal, in ZX81 T-states, from its OUT/IN timing loops.
inline constexpr uint32_t kZx81PulseSignal = 492;
inline constexpr uint32_t kZx81PulseSilence = 440;
inline constexpr uint32_t kZx81BitSilence = 4829;  // after a bit's last pulse
inline constexpr uint64_t kZx81LeadingSilence = 5 * kTapeTStatesPerSecond;
inline constexpr int kZx81PulsesForZero = 4;
inline constexpr int kZx81PulsesForOne = 9;

// Appends one SAVE recording: the leading silence (when leadingSilence is set), the name and
// the program bytes.
void appendZx81Recording(Tape& tape, const std::vector<uint8_t>& name, const uint8_t* bytes,
                         std::size_t count, bool leadingSilence = true);
// A .P file as a tape: the SAVE recording of its bytes under the given name (ZX81 codes).
Tape zx81TapeOfProgram(const std::vector<uint8_t>& name, const std::vector<uint8_t>& bytes);

// A ZX81 name for a file name: letters and digits as ZX81 codes, the last with bit 7 set
// (a name without any gives "P").
std::vector<uint8_t> zx81NameOf(const std::string& fileName);
// The name as text.
std::string zx81NameText(const std::vector<uint8_t>& name);

// One recording as the ROM's LOAD reads it.
struct Zx81Recording {
  enum class Kind {
    Program,    // every bit in the ROM's encoding, up to the next long silence
    Malformed,  // the name decodes, a later burst has a length the ROM's encoding never makes
    Noise,      // signal, but not even its first byte decodes
  };
  Kind kind = Kind::Noise;
  std::vector<uint8_t> name;   // ZX81 codes, the last with bit 7 set
  std::vector<uint8_t> bytes;  // after the name, from 0x4009 on
  std::size_t firstLevel = 0;  // the recording's first signal level
  std::size_t endLevel = 0;    // the silence after its last burst
  std::size_t problemLevel = 0;
  std::size_t problemByte = 0;  // of the program bytes, for Malformed
};

// The recording that starts at the first signal at or after level from; nothing when the
// tape holds no more signal.
bool decodeZx81Recording(const Tape& tape, std::size_t from, Zx81Recording& recording);

// How many bytes the ROM's LOAD stores from 0x4009 when it receives these bytes over a
// machine whose E_LINE is currentELine: it stops after the byte below the E_LINE in memory
// at that moment (the loaded one, once both of its bytes have arrived). Returns 0 when the
// bytes end before that point.
std::size_t zx81LoadLength(const std::vector<uint8_t>& bytes, uint16_t currentELine);

}  // namespace zx81
