#include "shell/control/ScreenText.h"

#include <algorithm>
#include <unordered_map>

namespace zx81 {

namespace {

constexpr char kCharacters[65] = " ##########\"`$:?()><=+-*/;,.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

char cellCharacter(int code) {
  if (code < 0) return '~';
  const char c = kCharacters[code & 0x3F];
  if ((code & 0x80) == 0) return c;
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if (c == ' ') return '_';
  return c;
}

uint64_t cellBits(const FrameMemory& frame, int top, int row, int column, uint8_t ink) {
  uint64_t bits = 0;
  const int origin = (top + row * 8) * kFrameWidth + 32 + column * 8;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int p = origin + y * kFrameWidth + x;
      bits = (bits << 1) | (p < kFrameBytes && frame[static_cast<std::size_t>(p)] == ink ? 1u : 0u);
    }
  }
  return bits;
}

}  // namespace

std::vector<std::string> readScreenText(const FrameMemory& frame, const uint8_t* characterSet,
                                        uint8_t inkColour) {
  std::unordered_map<uint64_t, int> patterns;
  for (int inverse = 0; inverse < 2; ++inverse) {
    for (int code = 0; code < 64; ++code) {
      uint64_t bits = 0;
      for (int y = 0; y < 8; ++y) {
        const uint8_t row = characterSet[code * 8 + y];
        bits = (bits << 8) | static_cast<uint8_t>(inverse ? ~row : row);
      }
      patterns.emplace(bits, code | (inverse ? 0x80 : 0));  // the first code of a pattern wins
    }
  }
  std::vector<std::string> best;
  long bestUnknown = -1;
  for (const int top : {4, 3, 5, 6, 7, 8}) {
    std::vector<std::string> lines;
    long unknown = 0;
    for (int row = 0; row < kScreenTextRows; ++row) {
      std::string line;
      for (int column = 0; column < kScreenTextColumns; ++column) {
        const auto found = patterns.find(cellBits(frame, top, row, column, inkColour));
        const int code = found == patterns.end() ? -1 : found->second;
        unknown += code < 0;
        line += cellCharacter(code);
      }
      lines.push_back(std::move(line));
    }
    if (bestUnknown < 0 || unknown < bestUnknown) {
      bestUnknown = unknown;
      best = std::move(lines);
    }
    if (unknown == 0) break;
  }
  return best;
}

}  // namespace zx81
