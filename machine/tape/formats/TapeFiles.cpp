/*
 * Picks a decoder from a path's extension and turns the file's bytes into a Tape. A path goes
 * through tapeFileKind, then readWholeFile, then readTapeBytes, which callers with bytes in memory
 * can enter directly. Decoded TZX and sound tapes also pass through putSignalHigh, so both leave
 * with the signal as the shorter level.
 */
#include "machine/tape/formats/TapeFiles.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "host/SafeFiles.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/AudioTape.h"
#include "machine/tape/formats/TzxTape.h"

namespace zx81 {

std::string lowerExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "tapes.old/game" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot + 1);
  // tolower is undefined for negative values, which a plain char above 127 can be.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

namespace {

// Whole regular files only (through the safe file access), and not of absurd size; a
// missing file is not an error here (exists is false).
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, bool& exists,
                   std::string& error) {
  const FileLocation location = FileLocation::userPath(path);
  // A read of zero bytes, made only to learn whether the file is there and how large it is, so the
  // limit applies before memory is allocated.
  const ReadOutcome probe = readRegularFile(location, nullptr, 0);
  exists = !probe.missing();
  // Success with bytes left untouched: the caller must look at exists before using them.
  if (!exists) return true;
  if (!probe.ok) {
    error = path + ": " + probe.reason;
    return false;
  }
  if (probe.fileSize > kMaxTapeFileBytes) {
    error = path + " is larger than 1 GB";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(probe.fileSize));
  const ReadOutcome read = readRegularFile(location, bytes.data(), bytes.size());
  if (!read.ok) {
    error = path + ": " + read.reason;
    return false;
  }
  // Drops the unfilled tail if the second read got fewer bytes than the probe promised.
  bytes.resize(read.bytes);
  return true;
}

// ZX81 pulses are the shorter level; a recording made upside down has them the other way.
void putSignalHigh(Tape& tape) {
  uint64_t signal = 0;
  const auto& levels = tape.levels();
  for (std::size_t i = 1; i < levels.size(); i += 2) signal += levels[i];
  // Levels of 100, 700 and 200 give a signal of 700 in 1000; 1400 exceeds 1000, so they are
  // swapped and the signal becomes 300. An exact half, or an empty tape, stays as it is.
  if (signal * 2 <= tape.length()) return;
  Tape inverted;
  for (std::size_t i = 0; i < levels.size(); ++i) inverted.append(!Tape::isSignal(i), levels[i]);
  tape = std::move(inverted);
}

}  // namespace

TapeFileKind tapeFileKind(const std::string& path) {
  const std::string extension = lowerExtension(path);
  if (extension == "p" || extension == "81") return TapeFileKind::ProgramFile;
  if (extension == "tzx") return TapeFileKind::Tzx;
  static const char* const kSound[] = {"wav", "wave", "aif", "aiff", "au", "flac", "ogg", "voc", "w64"};
  if (std::find(std::begin(kSound), std::end(kSound), extension) != std::end(kSound)) {
    return TapeFileKind::Audio;
  }
  return TapeFileKind::Other;
}

bool readTapeBytes(TapeFileKind kind, const std::string& name, const uint8_t* data,
                   std::size_t size, Tape& tape, std::string& error) {
  if (size == 0) {
    error = "the file is empty";
    return false;
  }
  switch (kind) {
    case TapeFileKind::Tzx:
      if (!readTzx(data, size, tape, error)) return false;
      break;
    case TapeFileKind::Audio:
      if (!readAudio(data, size, tape, error)) return false;
      break;
    case TapeFileKind::ProgramFile:
      tape = zx81TapeOfProgram(zx81NameOf(name), std::vector<uint8_t>(data, data + size));
      // Returns past putSignalHigh: this signal is generated here, not recorded, so its polarity
      // is already known.
      return true;
    case TapeFileKind::Other:
      error = "neither a program file (.p, .81) nor a tape (.tzx, .wav)";
      return false;
  }
  putSignalHigh(tape);
  return true;
}

bool readTapeFile(const std::string& path, Tape& tape, std::string& error) {
  const TapeFileKind kind = tapeFileKind(path);
  std::vector<uint8_t> bytes;
  bool exists = false;
  std::string why;
  // Refused by name alone, before the disk is touched.
  if (kind == TapeFileKind::Other) {
    error = path + " is neither a program file (.p, .81) nor a tape (.tzx, .wav)";
    return false;
  }
  if (!readWholeFile(path, bytes, exists, why)) {
    error = why;
    return false;
  }
  if (!exists) {
    error = "cannot find " + path;
    return false;
  }
  if (!readTapeBytes(kind, path, bytes.data(), bytes.size(), tape, why)) {
    // Decoder reasons do not name the file, so the path is added here; those of readWholeFile
    // already carry it.
    error = path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace zx81
