#include "shell/ScreenText.h"

#include <algorithm>
#include <unordered_map>

namespace zx81 {

namespace {

constexpr char kCharacters[65] = " ##########\"`$:?()><=+-*/;,.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

uint64_t cellBits(const FrameMemory& frame, int top, int row, int column, uint8_t ink) {
  uint64_t bits = 0;
  const int origin = (top + row * 8) * kFrameWidth + 32 + column * 8;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Below the last row counts as paper: a low top row may put the last cells there.
      const int p = origin + y * kFrameWidth + x;
      bits = (bits << 1) | (p < kFrameBytes && frame[static_cast<std::size_t>(p)] == ink ? 1u : 0u);
    }
  }
  return bits;
}

using PatternIndex = std::unordered_map<uint64_t, int>;

PatternIndex patternIndex(const uint8_t* characterSet) {
  PatternIndex index;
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

std::vector<int> readCells(const FrameMemory& frame, const PatternIndex& index, uint8_t ink, int top) {
  std::vector<int> codes;
  codes.reserve(kScreenTextRows * kScreenTextColumns);
  for (int row = 0; row < kScreenTextRows; ++row) {
    for (int column = 0; column < kScreenTextColumns; ++column) {
      const auto found = index.find(cellBits(frame, top, row, column, ink));
      codes.push_back(found == index.end() ? kUnknownCell : found->second);
    }
  }
  return codes;
}

}  // namespace

std::vector<int> readScreenCodesAt(const FrameMemory& frame, const uint8_t* characterSet, uint8_t inkColour,
                                   int topRow) {
  return readCells(frame, patternIndex(characterSet), inkColour, topRow);
}

std::vector<int> readScreenCodes(const FrameMemory& frame, const uint8_t* characterSet, uint8_t inkColour) {
  const PatternIndex index = patternIndex(characterSet);
  std::vector<int> best;
  long bestUnknown = -1;
  for (const int top : {4, 3, 5, 6, 7, 8}) {
    std::vector<int> codes = readCells(frame, index, inkColour, top);
    const long unknown = std::count(codes.begin(), codes.end(), kUnknownCell);
    if (bestUnknown < 0 || unknown < bestUnknown) {
      bestUnknown = unknown;
      best = std::move(codes);
    }
    if (unknown == 0) break;
  }
  return best;
}

char screenCharacter(int code) {
  if (code < 0 || (code & 0x7F) > 63) return '~';
  const char c = kCharacters[code & 0x3F];
  if ((code & 0x80) == 0) return c;
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if (c == ' ') return '_';
  return c;
}

std::vector<std::string> screenLines(const std::vector<int>& codes) {
  std::vector<std::string> lines;
  for (int row = 0; row < kScreenTextRows; ++row) {
    std::string line;
    for (int column = 0; column < kScreenTextColumns; ++column) {
      const auto i = static_cast<std::size_t>(row * kScreenTextColumns + column);
      line += screenCharacter(i < codes.size() ? codes[i] : kUnknownCell);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> readScreenText(const FrameMemory& frame, const uint8_t* characterSet,
                                        uint8_t inkColour) {
  return screenLines(readScreenCodes(frame, characterSet, inkColour));
}

}  // namespace zx81
