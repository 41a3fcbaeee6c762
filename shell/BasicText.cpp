#include "shell/BasicText.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>

#include "machine/basic/BasicLister.h"
#include "machine/basic/BasicTokeniser.h"
#include "machine/basic/ProgramImageBuilder.h"
#include "machine/basic/RomNumbers.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/TapeFiles.h"

namespace zx81 {

namespace {

bool readWhole(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The program file bytes of a listing, a program file or the Nth program on a tape.
bool programFileBytes(const std::string& path, std::size_t index, const std::string& romPath,
                      std::vector<uint8_t>& bytes, std::string& error) {
  if (isListingPath(path)) {
    bytes = programFileOfListing(path, romPath, 48, error);
    return !bytes.empty();
  }
  const TapeFileKind kind = tapeFileKind(path);
  if (kind == TapeFileKind::ProgramFile) {
    if (index > 1) {
      error = path + ": a program file holds one program, not a program " + std::to_string(index);
      return false;
    }
    return readWhole(path, bytes, error);
  }
  if (kind == TapeFileKind::Other) {
    error = path + " is neither a program file (.p, .81), a tape (.tzx, .wav) nor a listing (.bas, .txt)";
    return false;
  }
  Tape tape;
  if (!readTapeFile(path, tape, error)) return false;
  std::size_t level = 0, programs = 0;
  Zx81Recording recording;
  while (decodeZx81Recording(tape, level, recording)) {
    level = recording.endLevel;
    if (recording.kind == Zx81Recording::Kind::Noise) continue;
    if (++programs == index) {
      bytes = recording.bytes;
      return true;
    }
  }
  error = path + " holds " + std::to_string(programs) + " program" + (programs == 1 ? "" : "s") +
          (index > 1 ? ", not a program " + std::to_string(index) : "");
  return false;
}

}  // namespace

bool isListingPath(const std::string& path) {
  const std::string extension = lowerExtension(path);
  return extension == "bas" || extension == "txt";
}

std::vector<uint8_t> programFileOfListing(const std::string& path, const std::string& romPath,
                                          int ramKilobytes, std::string& error) {
  std::vector<uint8_t> text;
  if (!readWhole(path, text, error)) return {};
  auto numbers = basic::RomNumbers::fromFile(romPath, error);
  if (!numbers) return {};
  const basic::Listing listing = basic::tokeniseListing(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), *numbers);
  if (listing.problem) {
    error = path + ": " + listing.problem->describe();
    return {};
  }
  std::vector<uint8_t> file = basic::programFileFor(listing.programArea(), ramKilobytes);
  const std::size_t needed = basic::ramNeededFor(file);
  if (needed > static_cast<std::size_t>(ramKilobytes) * 1024) {
    error = path + ": the program needs " + std::to_string(needed) + " bytes of RAM from 0x4000, more than the " +
            std::to_string(ramKilobytes) + "K fitted";
    return {};
  }
  return file;
}

int listProgramText(const std::string& argument, const std::string& romPath, bool withVariables,
                    std::ostream& out, std::ostream& err) {
  std::string path = argument;
  std::size_t index = 1;
  // FILE:N, N from 1; a colon followed by anything else is part of the name.
  if (const std::size_t colon = argument.rfind(':'); colon != std::string::npos && colon + 1 < argument.size() &&
                                                 argument.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
    path = argument.substr(0, colon);
    index = std::stoul(argument.substr(colon + 1).substr(0, 6));
    if (index == 0) {
      err << "--list: programs on a tape count from 1\n";
      return kExitNotAProgram;
    }
  }
  std::string error;
  std::vector<uint8_t> file;
  if (!programFileBytes(path, index, romPath, file, error)) {
    err << "zx81: --list: " << error << "\n";
    return kExitNotAProgram;
  }
  const auto parts = basic::programPartsOf(file, error);
  if (!parts) {
    err << "zx81: --list: " << path << " is not a program: " << error << "\n";
    return kExitNotAProgram;
  }
  auto numbers = basic::RomNumbers::fromFile(romPath, error);
  if (!numbers) {
    err << "zx81: --list: " << error << "\n";
    return kExitNotAProgram;
  }
  out << basic::listProgramArea(parts->area, *numbers);
  if (withVariables) out << "-- variables --\n" << basic::listVariables(parts->variables);
  return 0;
}

std::string insertListing(Zx81Machine& machine, const std::string& path) {
  std::string error;
  const std::vector<uint8_t> file = programFileOfListing(path, machine.romPath, machine.ramKilobytes(), error);
  machine.setProgramName(path);
  machine.tapeDeck.eject();
  machine.tapeProblem.clear();
  if (file.empty()) {
    machine.tapeProblem = error;
    return error;
  }
  machine.tapeDeck.insert(std::make_shared<Tape>(zx81TapeOfProgram(zx81NameOf(path), file)), path);
  return {};
}

}  // namespace zx81
