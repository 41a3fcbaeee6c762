#include "machine/ProgramImage.h"

#include <cstdio>

namespace zx81 {

namespace {

std::string hex(uint32_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", address);
  return text;
}

// Where an address lands in the RAM of a machine with less than 16K, which repeats through
// 0x4000-0x7FFF and again from 0xC000; other addresses, and every one from 16K up, stay.
uint32_t inFittedRam(uint32_t address, int ramKilobytes) {
  if (ramKilobytes >= 16 || address < 0x4000 || (address >= 0x8000 && address < 0xC000)) return address;
  return 0x4000 + (address & (static_cast<uint32_t>(ramKilobytes) * 1024 - 1));
}

// Whether the program runs its own code before the ROM shows the display file after LOAD.
bool startsItself(const uint8_t* image, uint32_t end, const LoadingMachine& machine) {
  const auto at = [image](uint32_t address) { return image[address - kProgramImageStart]; };
  const uint32_t nextLine = inFittedRam(at(0x4029) | (at(0x402A) << 8), machine.ramKilobytes);
  // A line begins with its number, high byte first: at most 9999, so below 0x28.
  if (nextLine >= kProgramArea && nextLine < end && at(nextLine) < 0x28) return true;
  if (machine.errSp == 0) return false;
  const uint32_t stack = inFittedRam(machine.errSp, machine.ramKilobytes);
  return stack >= kProgramImageStart && stack + 1 < end;
}

}  // namespace

std::vector<std::string> systemVariableProblems(const uint8_t* image, std::size_t count,
                                                const LoadingMachine& machine) {
  std::vector<std::string> problems;
  constexpr std::size_t kSystemVariableBytes = kProgramArea - kProgramImageStart;
  if (count < kSystemVariableBytes) {
    problems.push_back("it holds " + std::to_string(count) + " bytes, fewer than the " +
                       std::to_string(kSystemVariableBytes) + " of the system variables");
    return problems;
  }
  const auto word = [image](uint16_t address) {
    const std::size_t at = address - kProgramImageStart;
    return static_cast<uint32_t>(image[at] | (image[at + 1] << 8));
  };
  const uint32_t dFile = word(0x400C), vars = word(0x4010), eLine = word(0x4014);
  const uint32_t end = kProgramImageStart + static_cast<uint32_t>(count);  // one past the last
  // Where the ROM finds the display file and the variables on this machine.
  const uint32_t dFileAt = inFittedRam(dFile, machine.ramKilobytes);
  const uint32_t varsAt = inFittedRam(vars, machine.ramKilobytes);
  const uint32_t eLineAt = inFittedRam(eLine, machine.ramKilobytes);
  const bool mayBePast = !startsItself(image, end, machine);
  const std::string loaded = "the bytes loaded (" + hex(kProgramImageStart) + "-" + hex(end - 1) + ")";
  const auto say = [&problems](std::string text) { problems.push_back(std::move(text)); };

  if (dFile < kProgramArea) {
    say("D_FILE (" + hex(dFile) + ") lies below the program area (" + hex(kProgramArea) + ")");
  } else if (dFileAt >= end && mayBePast) {
    say("D_FILE (" + hex(dFile) + ") lies past " + loaded);
  }
  if (vars <= dFile) {
    say("VARS (" + hex(vars) + ") is not above D_FILE (" + hex(dFile) + ")");
  } else if (varsAt >= end && mayBePast) {
    say("VARS (" + hex(vars) + ") lies past " + loaded);
  }
  if (eLine <= vars) {
    say("E_LINE (" + hex(eLine) + ") is not above VARS (" + hex(vars) + ")");
  } else if (eLineAt > end) {
    say("E_LINE (" + hex(eLine) + ") lies past " + loaded);
  }
  return problems;
}

std::string systemVariableWarning(const std::string& where, const uint8_t* image, std::size_t count,
                                  const LoadingMachine& machine) {
  const std::vector<std::string> problems = systemVariableProblems(image, count, machine);
  if (problems.empty()) return {};
  std::string said;
  for (const std::string& problem : problems) said += (said.empty() ? "" : "; ") + problem;
  return "warning: " + where + ": " + said + "; loaded as it is, but it may not run";
}

}  // namespace zx81
