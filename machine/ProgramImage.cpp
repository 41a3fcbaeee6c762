#include "machine/ProgramImage.h"

#include <cstdio>

namespace zx81 {

namespace {

std::string hex(uint32_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", address);
  return text;
}

}  // namespace

std::vector<std::string> systemVariableProblems(const uint8_t* image, std::size_t count) {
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
  const std::string loaded = "the bytes loaded (" + hex(kProgramImageStart) + "-" + hex(end - 1) + ")";
  const auto say = [&problems](std::string text) { problems.push_back(std::move(text)); };

  if (dFile < kProgramArea) {
    say("D_FILE (" + hex(dFile) + ") lies below the program area (" + hex(kProgramArea) + ")");
  } else if (dFile >= end) {
    say("D_FILE (" + hex(dFile) + ") lies past " + loaded);
  }
  if (vars <= dFile) {
    say("VARS (" + hex(vars) + ") is not above D_FILE (" + hex(dFile) + ")");
  } else if (vars >= end) {
    say("VARS (" + hex(vars) + ") lies past " + loaded);
  }
  if (eLine <= vars) {
    say("E_LINE (" + hex(eLine) + ") is not above VARS (" + hex(vars) + ")");
  } else if (eLine > end) {
    say("E_LINE (" + hex(eLine) + ") lies past " + loaded);
  }
  return problems;
}

std::string systemVariableWarning(const std::string& where, const uint8_t* image, std::size_t count) {
  const std::vector<std::string> problems = systemVariableProblems(image, count);
  if (problems.empty()) return {};
  std::string said;
  for (const std::string& problem : problems) said += (said.empty() ? "" : "; ") + problem;
  return "warning: " + where + ": " + said + "; loaded as it is, but it may not run";
}

}  // namespace zx81
