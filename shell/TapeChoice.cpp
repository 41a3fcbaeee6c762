#include "shell/TapeChoice.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "machine/tape/formats/TapeFiles.h"
#include "shell/BasicText.h"

namespace zx81 {

namespace {

bool exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

}  // namespace

std::string chooseProgramOrTape(Zx81Machine& machine, const std::string& path,
                                bool keepOnFailure, bool asText) {
  if (asText || isListingPath(path)) {
    std::string error;
    if (keepOnFailure && programFileOfListing(path, machine.romPath, machine.ramKilobytes(), error).empty()) {
      return error;
    }
    return insertListing(machine, path);
  }
  const TapeFileKind kind = tapeFileKind(path);
  const bool asTape = kind == TapeFileKind::Tzx || kind == TapeFileKind::Audio ||
                      (kind == TapeFileKind::ProgramFile && machine.realTimeTape && exists(path));
  auto tape = std::make_shared<Tape>();
  std::string error;
  if (asTape && !readTapeFile(path, *tape, error) && keepOnFailure) return error;

  machine.setProgramName(path);
  machine.tapeDeck.eject();
  machine.tapeProblem.clear();
  if (!asTape) {
    // The program-file rule: LOAD "" tries the name with .P, .p and .81. A file of some
    // other kind that is there while none of those is cannot be loaded at all.
    if (kind == TapeFileKind::Other && exists(path)) {
      const std::string stem = path.substr(0, path.size() - std::filesystem::path(path).extension().string().size());
      if (!exists(stem + ".P") && !exists(stem + ".p") && !exists(stem + ".81")) {
        machine.tapeProblem = path + " is neither a program file (.p, .81) nor a tape (.tzx, .wav)";
      }
    }
    return machine.tapeProblem;
  }

  if (!error.empty()) {
    machine.tapeProblem = error;
    return error;
  }
  machine.tapeDeck.insert(std::move(tape), path);
  return {};
}

}  // namespace zx81
