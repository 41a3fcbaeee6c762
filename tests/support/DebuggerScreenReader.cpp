#include "DebuggerScreenReader.h"

#include "debugger/Font.h"

namespace zx81 {

ScreenCell DebuggerScreenReader::cell(int row, int column) const {
  Glyph bits{};
  int ink = -1;
  bool mixed = false;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint8_t pixel = frame_[(row * 8 + y) * kFrameWidth + column * 8 + x];
      if (pixel == paper_) continue;
      if (ink >= 0 && pixel != ink) mixed = true;
      ink = pixel;
      bits[y] = static_cast<uint8_t>(bits[y] | (0x80 >> x));
    }
  }
  ScreenCell result;
  result.ink = ink;
  result.character = kUnreadable;
  if (mixed) return result;
  for (int i = 0; i < kFontGlyphCount; ++i) {
    if (FontGlyphs[i] == bits) {
      result.character = FontCharacters[i];
      break;
    }
  }
  return result;
}

std::string DebuggerScreenReader::text(int row, int column, int length) const {
  std::string s;
  for (int i = 0; i < length; ++i) s.push_back(character(row, column + i));
  return s;
}

bool DebuggerScreenReader::isBlank(int row, int column) const {
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (frame_[(row * 8 + y) * kFrameWidth + column * 8 + x] != paper_) return false;
    }
  }
  return true;
}

}  // namespace zx81
