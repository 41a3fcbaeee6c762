#include "shell/ListingPaste.h"

#include <cctype>
#include <map>
#include <memory>

#include "host/ScanCodes.h"
#include "machine/basic/BasicTokeniser.h"
#include "machine/basic/ProgramImageBuilder.h"
#include "machine/basic/RomNumbers.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "shell/Autoload.h"

namespace zx81 {

namespace {

// The symbols on SHIFT with a letter or SPACE (the ZX81's SHIFT is the right Shift here).
std::vector<uint8_t> shiftedSymbol(char c) {
  const auto with = [](uint8_t key) { return std::vector<uint8_t>{scan::RightShift, key}; };
  switch (c) {
    case '*': return with(scanCodeForKeyName("b"));
    case '/': return with(scanCodeForKeyName("v"));
    case '<': return with(scanCodeForKeyName("n"));
    case '>': return with(scanCodeForKeyName("m"));
    case '$': return with(scanCodeForKeyName("u"));
    case '?': return with(scanCodeForKeyName("c"));
    default: return {};
  }
}

// Lines in --type's form (10 p"hello": P is PRINT's key) begin their statement with one
// letter; such text is typed key by key, as before listings could be pasted.
bool inKeyForm(std::string_view text) {
  std::size_t start = 0;
  bool any = false;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    std::size_t i = line.find_first_not_of(" \t\r");
    if (i == std::string_view::npos) continue;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size()) continue;
    const auto letter = [&line](std::size_t at) {
      return at < line.size() && std::isalpha(static_cast<unsigned char>(line[at]));
    };
    if (!letter(i) || letter(i + 1)) return false;
    any = true;
  }
  return any;
}

uint16_t word(const Zx81Machine& machine, uint16_t address) {
  return static_cast<uint16_t>(machine.cpu.memory.bytes[address] | machine.cpu.memory.bytes[address + 1] << 8);
}

}  // namespace

std::vector<KeyStroke> pastedTextStrokes(std::string_view text, std::string& skipped) {
  std::vector<KeyStroke> strokes;
  skipped.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') continue;
    std::vector<uint8_t> keys = keysForCharacter(c);
    if (keys.empty()) keys = shiftedSymbol(c);
    // The pound sign, SHIFT SPACE, as UTF-8 or Latin-1.
    if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) == 0xA3) {
      ++i;
      keys = {scan::RightShift, scan::Space};
    } else if (static_cast<unsigned char>(c) == 0xA3) {
      keys = {scan::RightShift, scan::Space};
    }
    if (keys.empty()) skipped += c;
    else strokes.push_back({std::move(keys), 0});
  }
  return strokes;
}

std::vector<KeyStroke> pastedProgramStrokes(Zx81Machine& machine, std::string_view text,
                                            std::vector<std::string>& refusals) {
  if (!basic::isNumberedListing(text) || inKeyForm(text)) return {};
  std::string error;
  auto numbers = basic::RomNumbers::fromFile(machine.romPath, error);
  if (!numbers) {
    refusals.push_back(error);
    return {};
  }
  // The program in memory, line by line (anything after its last whole line is kept after).
  std::map<uint16_t, std::vector<uint8_t>> lines;
  const auto& memory = machine.cpu.memory.bytes;
  const uint16_t dFile = word(machine, 0x400C);
  uint32_t at = 0x407D;
  while (at + 4 <= dFile) {
    const uint16_t number = static_cast<uint16_t>(memory[at] << 8 | memory[at + 1]);
    const uint32_t length = memory[at + 2] | memory[at + 3] << 8;
    if (number > 9999 || at + 4 + length > dFile) break;
    lines[number].assign(memory + at + 4, memory + at + 4 + length);
    at += 4 + length;
  }
  std::vector<uint8_t> rest(memory + at, memory + (at < dFile ? dFile : at));

  bool entered = false;
  std::size_t start = 0, textLine = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++textLine;
    const basic::Listing one = basic::tokeniseListing(text.substr(start, end - start), *numbers);
    if (one.problem) {
      basic::ListingProblem problem = *one.problem;
      problem.textLine = textLine;
      refusals.push_back(problem.describe());
    } else if (one.lines.empty()) {
      // A number alone deletes its line, as at the ROM's editor.
      const std::string_view line = text.substr(start, end - start);
      const std::size_t digits = line.find_first_of("0123456789");
      if (digits != std::string_view::npos) {
        lines.erase(static_cast<uint16_t>(std::stoul(std::string(line.substr(digits, 4)))));
        entered = true;
      }
    } else {
      for (const basic::BasicLine& line : one.lines) lines[line.number] = line.content;
      entered = true;
    }
    start = end + 1;
  }
  if (!entered) return {};
  basic::Listing merged;
  for (auto& [number, content] : lines) merged.lines.push_back({number, content});
  merged.tail = rest;
  const std::vector<uint8_t> file = basic::programFileFor(merged.programArea(), machine.ramKilobytes());
  if (basic::ramNeededFor(file) > static_cast<std::size_t>(machine.ramKilobytes()) * 1024) {
    refusals.push_back("the program would need " + std::to_string(basic::ramNeededFor(file)) +
                       " bytes of RAM, more than the " + std::to_string(machine.ramKilobytes()) + "K fitted");
    return {};
  }
  machine.tapeDeck.insert(std::make_shared<Tape>(zx81TapeOfProgram(zx81NameOf("paste"), file)), "(pasted lines)");
  return autoloadStrokes();
}

}  // namespace zx81
