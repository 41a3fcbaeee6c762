#include "support/ScreenReader.h"

#include <type_traits>

#include "shell/ScreenText.h"

namespace zx81::test {

// The shipped reader does the reading (shell/ScreenText.h): the machine's BackBuffer is
// the same 320 x 200 array as the host's picture.
static_assert(std::is_same_v<BackBuffer, FrameMemory>);
static_assert(kScreenColumns == kScreenTextColumns && kScreenRows == kScreenTextRows &&
              kCharacterSetAddress == kRomCharacterSet && kUnknownCell == zx81::kUnknownCell);

std::vector<int> readScreenCodesAt(const BackBuffer& buffer, const uint8_t* characterSet,
                                   uint8_t inkColour, int topRow) {
  return zx81::readScreenCodesAt(buffer, characterSet, inkColour, topRow);
}

std::vector<int> readScreenCodes(const BackBuffer& buffer, const uint8_t* characterSet,
                                 uint8_t inkColour) {
  return zx81::readScreenCodes(buffer, characterSet, inkColour);
}

std::vector<int> readScreenCodes(const Zx81Machine& machine, const BackBuffer& buffer) {
  return readScreenCodes(buffer, machine.cpu.memory.bytes + kCharacterSetAddress,
                         static_cast<uint8_t>(machine.state.inkColour));
}

std::vector<int> readScreenCodes(const Zx81Machine& machine) {
  return readScreenCodes(machine, machine.backBuffer);
}

char screenCodeToAscii(int code) { return screenCharacter(code); }

std::vector<std::string> readScreenText(const std::vector<int>& codes) {
  std::vector<std::string> lines = screenLines(codes);
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

std::vector<std::string> readScreenText(const Zx81Machine& machine) {
  return readScreenText(readScreenCodes(machine));
}

std::vector<std::string> readScreenText(const Zx81Machine& machine, const BackBuffer& buffer) {
  return readScreenText(readScreenCodes(machine, buffer));
}

std::string joinScreenText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace zx81::test
