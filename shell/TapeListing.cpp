#include "shell/TapeListing.h"

#include <cstdio>
#include <ostream>

#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/TapeFiles.h"

namespace zx81 {

namespace {

std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

}  // namespace

int listTape(const std::string& path, std::ostream& out, std::ostream& err) {
  Tape tape;
  std::string error;
  if (!readTapeFile(path, tape, error)) {
    err << "--list-tape: " << error << "\n";
    return kExitTapeUnreadable;
  }
  out << path << " (" << formatTapeTime(tape.length()) << "):\n";
  out << padded("at", 14) << padded("name", 14) << "bytes\n";
  int programs = 0;
  std::size_t level = 0;
  Zx81Recording recording;
  while (decodeZx81Recording(tape, level, recording)) {
    level = recording.endLevel;
    const std::string at = formatTapeTime(tape.timeAt(recording.firstLevel));
    if (recording.kind == Zx81Recording::Kind::Noise) {
      out << padded(at, 14) << "(signal that does not decode in the ROM's encoding)\n";
      continue;
    }
    ++programs;
    out << padded(at, 14) << padded("\"" + zx81NameText(recording.name) + "\"", 14)
        << recording.bytes.size();
    if (recording.kind == Zx81Recording::Kind::Malformed) {
      out << " (leaves the ROM's encoding at byte " << recording.problemByte
          << "; LOAD reads it in real time)";
    }
    out << "\n";
  }
  out << programs << (programs == 1 ? " program\n" : " programs\n");
  return 0;
}

}  // namespace zx81
