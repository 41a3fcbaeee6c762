#pragma once

// Choosing and opening tape files by their extension: .tzx (libspectrum), sound files
// (libsndfile: .wav and the like), and program files (.p, .81) played as the ROM's SAVE
// signal. The recorder behind --save-tape writes .tzx or .wav.

#include <memory>
#include <string>

#include "machine/tape/Tape.h"
#include "machine/tape/TapeRecorder.h"

namespace zx81 {

enum class TapeFileKind { ProgramFile, Tzx, Audio, Other };

// The extension of the file name in path, in lower case ("" when it has none).
std::string lowerExtension(const std::string& path);
TapeFileKind tapeFileKind(const std::string& path);
inline bool isTapeImage(const std::string& path) {
  const TapeFileKind kind = tapeFileKind(path);
  return kind == TapeFileKind::Tzx || kind == TapeFileKind::Audio;
}

// Reads a tape file of any of the kinds above; false with a reason when it cannot.
bool readTapeFile(const std::string& path, Tape& tape, std::string& error);
// The same for a file's bytes already in memory (kind chosen by the caller).
bool readTapeBytes(TapeFileKind kind, const std::string& name, const uint8_t* data,
                   std::size_t size, Tape& tape, std::string& error);

// Whether openTapeRecorder takes the path: .tzx or .wav.
bool isTapeRecorderPath(const std::string& path);
// A recorder that appends every SAVE to the file (.tzx or .wav); nullptr with a reason for
// any other extension.
std::unique_ptr<TapeRecorder> openTapeRecorder(const std::string& path, std::string& error);

}  // namespace zx81
