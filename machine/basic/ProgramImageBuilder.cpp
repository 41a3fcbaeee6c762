#include "machine/basic/ProgramImageBuilder.h"

#include <algorithm>
#include <array>

#include "machine/ProgramImage.h"

namespace zx81::basic {

namespace {

constexpr uint16_t kDFile = 0x400C, kDfCc = 0x400E, kVars = 0x4010, kELine = 0x4014,
                   kChAdd = 0x4016, kStkBot = 0x401A, kStkEnd = 0x401C, kNxtLin = 0x4029,
                   kEPpc = 0x400A;
constexpr uint8_t kSaveToken = 0xF8;
// Room past E_LINE for a short edit line, the calculator's stack and the machine stack.
constexpr std::size_t kWorkingRoom = 128;

// The system variables 0x4009-0x407C as SAVE "" typed at the prompt leaves them (the
// pointers are set for each program).
constexpr std::array<uint8_t, kProgramArea - kProgramImageStart> kSavedSystemVariables = [] {
  std::array<uint8_t, kProgramArea - kProgramImageStart> v{};
  const auto at = [](uint16_t address) { return address - kProgramImageStart; };
  v[at(0x401F)] = 0x5D;  // MEM: MEMBOT
  v[at(0x4020)] = 0x40;
  v[at(0x4022)] = 2;     // DF_SZ
  v[at(0x4025)] = 0xFF;  // LAST_K: no key
  v[at(0x4026)] = 0xFF;
  v[at(0x4027)] = 0xFF;  // DEBOUNCE
  v[at(0x4028)] = 55;    // MARGIN, 50 Hz
  v[at(0x4030)] = 0x8D;  // T_ADDR as the SAVE command leaves it
  v[at(0x4031)] = 0x0C;
  v[at(0x4034)] = 0xFF;  // FRAMES
  v[at(0x4035)] = 0xFF;
  v[at(0x4038)] = 0xBC;  // PR_CC: the printer buffer's start
  v[at(0x4039)] = 0x21;  // S_POSN: column 33, line 24
  v[at(0x403A)] = 0x18;
  v[at(0x403B)] = 0x40;  // CDFLAG: SLOW
  v[at(0x405C)] = 0x76;  // the printer buffer's NEWLINE
  return v;
}();

uint16_t wordAt(const std::vector<uint8_t>& file, uint16_t address) {
  const std::size_t at = address - kProgramImageStart;
  return static_cast<uint16_t>(file[at] | file[at + 1] << 8);
}

void setWord(std::vector<uint8_t>& file, uint16_t address, uint16_t value) {
  const std::size_t at = address - kProgramImageStart;
  file[at] = value & 0xFF;
  file[at + 1] = value >> 8;
}

}  // namespace

std::optional<ProgramParts> programPartsOf(const std::vector<uint8_t>& file, std::string& error) {
  const std::vector<std::string> problems = systemVariableProblems(file.data(), file.size());
  if (!problems.empty()) {
    error = problems.front();
    return std::nullopt;
  }
  const uint16_t dFile = wordAt(file, kDFile), vars = wordAt(file, kVars), eLine = wordAt(file, kELine);
  ProgramParts parts;
  const auto offset = [](uint16_t address) { return static_cast<std::ptrdiff_t>(address - kProgramImageStart); };
  parts.area.assign(file.begin() + offset(kProgramArea), file.begin() + offset(dFile));
  const std::size_t end = std::min<std::size_t>(file.size(), static_cast<std::size_t>(offset(eLine)));
  parts.variables.assign(file.begin() + offset(vars), file.begin() + static_cast<std::ptrdiff_t>(end));
  return parts;
}

std::vector<uint8_t> programFileFor(const std::vector<uint8_t>& area, int ramKilobytes) {
  std::vector<uint8_t> file(kSavedSystemVariables.size() + area.size());
  std::copy(kSavedSystemVariables.begin(), kSavedSystemVariables.end(), file.begin());
  std::copy(area.begin(), area.end(), file.begin() + static_cast<std::ptrdiff_t>(kSavedSystemVariables.size()));
  const uint16_t dFile = static_cast<uint16_t>(kProgramArea + area.size());
  // The display file: NEWLINE, then 24 lines of 32 spaces each ended by NEWLINE; with less
  // than 4K the ROM keeps it collapsed, the 25 NEWLINEs alone.
  file.push_back(0x76);
  for (int row = 0; row < 24; ++row) {
    if (ramKilobytes >= 4) file.insert(file.end(), 32, 0x00);
    file.push_back(0x76);
  }
  const uint16_t vars = static_cast<uint16_t>(kProgramImageStart + file.size());
  file.push_back(0x80);  // no variables
  const uint16_t eLine = static_cast<uint16_t>(vars + 1);
  file.push_back(kSaveToken);  // E_LINE's byte, where the SAVE command stood
  const uint16_t firstLine = area.size() >= 2 ? static_cast<uint16_t>(area[0] << 8 | area[1]) : 0;
  setWord(file, kEPpc, firstLine <= 9999 ? firstLine : 0);
  setWord(file, kDFile, dFile);
  setWord(file, kDfCc, static_cast<uint16_t>(dFile + 1));
  setWord(file, kVars, vars);
  setWord(file, kELine, eLine);
  setWord(file, kChAdd, static_cast<uint16_t>(eLine + 4));
  setWord(file, kStkBot, static_cast<uint16_t>(eLine + 5));
  setWord(file, kStkEnd, static_cast<uint16_t>(eLine + 5));
  setWord(file, kNxtLin, dFile);
  return file;
}

std::size_t ramNeededFor(const std::vector<uint8_t>& file) {
  return (kProgramImageStart - 0x4000) + file.size() + kWorkingRoom;
}

}  // namespace zx81::basic
