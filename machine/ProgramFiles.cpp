// SAVE and LOAD redirected to program files: the raw memory image from 0x4009 upward.

#include <algorithm>
#include <string>
#include <vector>

#include "machine/ProgramImage.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

const std::array<char, 64> CharToAsciiTable = {
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',  // space and the graphics
    '"', '$', '$', ':', '?', '(', ')', '>', '<', '=', '+', '-', '*', '/', ';', ',', '.',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',
};

namespace {

constexpr uint16_t kProgramStart = 0x4009;
constexpr uint16_t kELine = 0x4014;
constexpr uint16_t kErrSp = 0x4002;
constexpr uint16_t kRomReturn = 0x03A6;
constexpr uint8_t kZx81Quote = 11;  // what an empty name leaves at DE

}  // namespace

void Zx81Machine::initProgramName(int argc, const char* const* argv) {
  setProgramName(argc == 2 && argv[1] ? argv[1] : "");
}

void Zx81Machine::setProgramName(const std::string& name) {
  programName_ = name;
  programNameFromMachine_ = false;
}

void Zx81Machine::convertProgramName() {
  uint16_t address = cpu.regs.DE;
  if (cpu.memory.bytes[address] == kZx81Quote) return;
  // The name ends with its first byte with bit 7 set; the buffer's end bounds one without.
  std::size_t length = 0;
  for (;;) {
    const uint8_t code = cpu.memory.bytes[address++];
    nameBuffer_[length++] = CharToAsciiTable[code & 0x3F];
    if ((code & 0x80) || length == kNameBufferSize - 1) break;
  }
  nameBuffer_[length] = '\0';
  programName_ = nameBuffer_;
  programNameFromMachine_ = true;
}

ProgramPath Zx81Machine::resolveProgramPath(const char* extension) const {
  return programPathFor(programName_, programNameFromMachine_, programDirectory, extension);
}

std::string Zx81Machine::buildProgramPath(const char* extension) const {
  const ProgramPath path = resolveProgramPath(extension);
  return path.usable() ? path.location.display() : std::string();
}

void Zx81Machine::saveNameTrap() {
  saveName_ = zx81NameAt(cpu.regs.HL);
  cpu.regs.DE = cpu.regs.HL;
  convertProgramName();
  cpu.regs.DE = 1;
}

void Zx81Machine::saveTrap() {
  cpu.regs.PC = kRomReturn;
  cpu.memory.bytes[kReportAddress] = kReportFailed;
  const uint16_t eLine = cpu.readWord(kELine);
  // An E_LINE below the program start wraps the count; the file never runs past 0xFFFF.
  const std::size_t count =
      std::min<std::size_t>(static_cast<uint16_t>(eLine - kProgramStart + 1),
                            AddressSpace::kSize - kProgramStart);
  // The name first, so that a refused SAVE records nothing; then the program file, which
  // the tape's copy cannot stand in for.
  const ProgramPath path = savePathFor(programName_, programNameFromMachine_, programDirectory);
  if (!path.usable()) {
    hooks_->reportFileProblem("SAVE \"" + programName_ + "\" refused: " + path.refusal);
    return;
  }
  if (!path.note.empty()) hooks_->reportFileProblem(path.note);
  const FileOutcome written =
      replaceRegularFile(path.location, cpu.memory.bytes + kProgramStart, count);
  if (!written.ok) {
    hooks_->reportFileProblem("SAVE could not write " + path.location.display() + ": " +
                              written.reason + "; any old file is kept");
    return;
  }
  if (saveToTape(count)) cpu.memory.bytes[kReportAddress] = kReportOk;
}

void Zx81Machine::loadTrap() {
  cpu.regs.PC = kRomReturn;
  cpu.memory.bytes[kReportAddress] = kReportOk;
  readPort(0xFEFE);
  writePort(0x00FF, 0);
  convertProgramName();
  if ((tapeDeck.loaded() || !tapeProblem.empty()) && loadFromTape()) return;

  // "p" after "P": program files on a case-sensitive file system are often lower case.
  std::string tried;       // the files looked for, for the message
  std::string unreadable;  // files that are there but cannot be read, and why
  for (const char* extension : {"P", "p", "81"}) {
    const ProgramPath path = resolveProgramPath(extension);
    if (!path.usable()) {
      cpu.memory.bytes[kReportAddress] = kReportFailed;
      hooks_->reportFileProblem("LOAD \"" + programName_ + "\" refused: " + path.refusal);
      return;
    }
    const std::string where = path.location.display();
    const uint16_t errSpBefore = cpu.readWord(kErrSp);
    const ReadOutcome read = readFileToMemory(path.location, kProgramStart);
    if (read.ok && read.bytes > 0) {
      if (read.fileSize > read.bytes) {
        hooks_->reportFileProblem(where + " holds " + std::to_string(read.fileSize) +
                                  " bytes; only the first " + std::to_string(read.bytes) +
                                  " fit from 0x4009 and were loaded");
      }
      // Loaded as it is, as the ROM would: some programs bend these on purpose.
      const std::string warning = systemVariableWarning(where, cpu.memory.bytes + kProgramStart, read.bytes,
                                                        LoadingMachine{ramKilobytes_, errSpBefore});
      if (!warning.empty()) hooks_->reportFileProblem(warning);
      return;
    }
    tried += (tried.empty() ? "" : ", ") + where;
    if (!read.ok && !read.missing()) {
      unreadable += (unreadable.empty() ? "" : "; ") + where + ": " + read.reason;
    }
  }
  cpu.memory.bytes[kReportAddress] = kReportFailed;
  if (!unreadable.empty()) {
    hooks_->reportFileProblem("LOAD cannot read " + unreadable);
  } else {
    hooks_->reportFileProblem("LOAD found nothing to read in " + tried);
  }
}

}  // namespace zx81
