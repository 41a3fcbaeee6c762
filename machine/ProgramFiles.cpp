// SAVE and LOAD redirected to program files: the raw memory image from 0x4009 upward.

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/Files.h"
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
constexpr uint16_t kRomReturn = 0x03A6;
constexpr uint8_t kZx81Quote = 11;  // what an empty name leaves at DE
// Room for the name in the 128-byte path buffer: name, full stop, two-character
// extension and NUL.
constexpr std::size_t kMaxPathName = 128 - 4;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool isContainedPath(const std::string& path) {
  if (!path.empty() && isSeparator(path.front())) return false;
  if (path.find(':') != std::string::npos) return false;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = begin;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    if (path.compare(begin, end - begin, "..") == 0) return false;
    begin = end + 1;
  }
  return true;
}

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

std::string Zx81Machine::buildProgramPath(const char* extension) const {
  const std::string& name = programName_;
  // The user's own path keeps its directories, dots and all; the extension is replaced in
  // its last component only. A ZX81 name has no directories of its own to keep.
  std::size_t begin = 0;
  if (!programNameFromMachine_) {
    const std::size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos) begin = separator + 1;
  }
  std::size_t end = begin;
  while (end < name.size() && name[end] != '.' && static_cast<unsigned char>(name[end]) > 0x20) {
    ++end;
  }
  std::string path = name.substr(0, end);
  if (!programNameFromMachine_) return path + "." + extension;

  path.resize(std::min(path.size(), kMaxPathName));
  if (!isContainedPath(path)) return {};
  path += ".";
  path += extension;
  if (programDirectory.empty()) return path;
  return programDirectory + (isSeparator(programDirectory.back()) ? "" : "/") + path;
}

void Zx81Machine::saveNameTrap() {
  cpu.regs.DE = cpu.regs.HL;
  convertProgramName();
  cpu.regs.DE = 1;
}

void Zx81Machine::saveTrap() {
  const std::string path = buildProgramPath("P");
  const uint16_t eLine = cpu.readWord(kELine);
  // An E_LINE below the program start wraps the count; the file never runs past 0xFFFF.
  const std::size_t count =
      std::min<std::size_t>(static_cast<uint16_t>(eLine - kProgramStart + 1),
                            AddressSpace::kSize - kProgramStart);
  const bool written =
      !path.empty() && writeFile(path, cpu.memory.bytes + kProgramStart, count);
  cpu.memory.bytes[kReportAddress] = written ? kReportOk : kReportFailed;
  if (path.empty()) {
    hooks_->reportFileProblem("SAVE \"" + programName_ +
                              "\" refused: a name from the ZX81 must stay inside the directory "
                              "the emulator was started in");
  } else if (!written) {
    hooks_->reportFileProblem("SAVE could not write " + path + "; any old file is kept");
  }
  cpu.regs.PC = kRomReturn;
}

std::size_t Zx81Machine::loadProgramFile(const char* extension) {
  const std::string path = buildProgramPath(extension);
  if (path.empty()) return 0;
  const std::size_t count = readFileToMemory(path, kProgramStart);
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (count != 0 && !error && size > count) {
    hooks_->reportFileProblem(path + " holds " + std::to_string(size) + " bytes; only the first " +
                              std::to_string(count) + " fit from 0x4009 and were loaded");
  }
  return count;
}

void Zx81Machine::loadTrap() {
  cpu.regs.PC = kRomReturn;
  cpu.memory.bytes[kReportAddress] = kReportOk;
  readPort(0xFEFE);
  writePort(0x00FF, 0);
  convertProgramName();
  // "p" after "P": program files on a case-sensitive file system are often lower case.
  if (loadProgramFile("P") || loadProgramFile("p") || loadProgramFile("81")) return;
  cpu.memory.bytes[kReportAddress] = kReportFailed;
  if (buildProgramPath("P").empty()) {
    hooks_->reportFileProblem("LOAD \"" + programName_ +
                              "\" refused: a name from the ZX81 must stay inside the directory "
                              "the emulator was started in");
  } else {
    hooks_->reportFileProblem("LOAD found nothing to read in " + buildProgramPath("P") + ", " +
                              buildProgramPath("p") + " or " + buildProgramPath("81"));
  }
}

}  // namespace zx81
