#include "support/ScreenReader.h"

#include <algorithm>
#include <unordered_map>

namespace zx81::test {

namespace {

uint64_t cellBits(const BackBuffer& buffer, int topRow, int row, int column, uint8_t ink) {
  uint64_t bits = 0;
  const uint32_t origin = static_cast<uint32_t>((topRow + row * 8) * 320 + 32 + column * 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Below the last row counts as paper: a reader's top row may put the last cells there.
      const uint32_t p = origin + y * 320 + x;
      bits = (bits << 1) | (p < buffer.size() && buffer[p] == ink ? 1u : 0u);
    }
  }
  return bits;
}

std::unordered_map<uint64_t, int> patternIndex(const uint8_t* characterSet) {
  std::unordered_map<uint64_t, int> index;
  for (int inverse = 0; inverse < 2; ++inverse) {
    for (int code = 0; code < 64; ++code) {
      uint64_t bits = 0;
      for (int y = 0; y < 8; ++y) {
        const uint8_t row = characterSet[code * 8 + y];
        bits = (bits << 8) | static_cast<uint8_t>(inverse ? ~row : row);
      }
      index.emplace(bits, code | (inverse ? 0x80 : 0));  // the first code of a pattern wins
    }
  }
  return index;
}

std::vector<int> readCells(const BackBuffer& buffer, const std::unordered_map<uint64_t, int>& index,
                           uint8_t inkColour, int topRow) {
  std::vector<int> codes;
  codes.reserve(kScreenColumns * kScreenRows);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const auto found = index.find(cellBits(buffer, topRow, row, column, inkColour));
      codes.push_back(found == index.end() ? kUnknownCell : found->second);
    }
  }
  return codes;
}

}  // namespace

std::vector<int> readScreenCodesAt(const BackBuffer& buffer, const uint8_t* characterSet,
                                   uint8_t inkColour, int topRow) {
  return readCells(buffer, patternIndex(characterSet), inkColour, topRow);
}

std::vector<int> readScreenCodes(const BackBuffer& buffer, const uint8_t* characterSet,
                                 uint8_t inkColour) {
  const auto index = patternIndex(characterSet);
  std::vector<int> best;
  long bestUnknown = -1;
  // 24 rows of 8 lines from row 8 still end inside the 200 rows.
  for (int topRow : {4, 3, 5, 6, 7, 8}) {
    std::vector<int> codes = readCells(buffer, index, inkColour, topRow);
    const long unknown = std::count(codes.begin(), codes.end(), kUnknownCell);
    if (bestUnknown < 0 || unknown < bestUnknown) {
      bestUnknown = unknown;
      best = std::move(codes);
    }
    if (unknown == 0) break;
  }
  return best;
}

std::vector<int> readScreenCodes(const Zx81Machine& machine, const BackBuffer& buffer) {
  return readScreenCodes(buffer, machine.cpu.memory.bytes + kCharacterSetAddress,
                         static_cast<uint8_t>(machine.state.inkColour));
}

std::vector<int> readScreenCodes(const Zx81Machine& machine) {
  return readScreenCodes(machine, machine.backBuffer);
}

char screenCodeToAscii(int code) {
  static constexpr char kAscii[65] =
      " ##########\"`$:?()><=+-*/;,.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (code < 0 || (code & 0x7F) > 63) return '~';
  const char c = kAscii[code & 0x3F];
  if (!(code & 0x80)) return c;
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if (c == ' ') return '_';
  return c;
}

std::vector<std::string> readScreenText(const std::vector<int>& codes) {
  std::vector<std::string> lines;
  for (int row = 0; row < kScreenRows; ++row) {
    std::string line;
    for (int column = 0; column < kScreenColumns; ++column) {
      const std::size_t i = static_cast<std::size_t>(row * kScreenColumns + column);
      line += i < codes.size() ? screenCodeToAscii(codes[i]) : '~';
    }
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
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
