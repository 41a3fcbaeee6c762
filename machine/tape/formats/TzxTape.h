#pragma once

// TZX tape images. Reading goes through libspectrum, once every block is checked to lie
// within the file; libspectrum turns every block kind into edges. TZX counts T-states of a
// 3.5 MHz clock, scaled here to the ZX81's 3.25 MHz.
// Writing adds a generalised data block (ID 0x19) per recording, with the two symbols of
// the ZX81 ROM's encoding (4 and 9 pulses), as ZX81 tape images use.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/tape/Tape.h"

namespace zx81 {

// Reads a TZX image held in memory; false with a reason when it cannot be read.
bool readTzx(const uint8_t* data, std::size_t size, Tape& tape, std::string& error);

// The bytes of a new TZX file holding no block yet.
std::vector<uint8_t> tzxHeader();
// One SAVE recording as a generalised data block, followed by pauseMs of silence.
std::vector<uint8_t> tzxRecordingBlock(const std::vector<uint8_t>& name, const uint8_t* bytes,
                                       std::size_t count, uint16_t pauseMs);
// Whether the bytes begin like a TZX file.
bool hasTzxHeader(const std::vector<uint8_t>& file);

}  // namespace zx81
