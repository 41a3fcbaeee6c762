#pragma once

// Adding a recording to a WAV file without touching what is there: the samples, the chunks
// and the sample format stay as they are (PCM of 8 to 32 bits or float of 32 or 64, any
// number of channels), and the new samples follow the old ones at the old recording's own
// quiet and loud levels, the right way up, so that the one threshold the reader sets
// between a file's two levels still slices every recording in it. The file is streamed
// through; memory goes with the new recording only. A format that cannot be extended sample
// for sample (ADPCM, GSM and the other compressed ones, FLAC or Ogg under a .wav name) is
// refused.

#include <cstdint>
#include <string>

#include "host/SafeFiles.h"
#include "machine/tape/Tape.h"

namespace zx81 {

// SAVE makes no tape file larger than LOAD reads (kMaxTapeFileBytes), nor one of more sample frames than this (libsndfile's count is taken as 32 bits).
inline constexpr uint64_t kLoadableWavFrames = uint64_t{1} << 31;

// Replaces the WAV file held by file (empty: a new one, 16-bit mono at rate) with itself
// and the recording after it; false with the reason when it may not or cannot.
bool appendRecordingToWav(FileUpdate& file, const Tape& recording, int rate, std::string& error);

}  // namespace zx81
