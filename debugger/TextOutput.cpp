#include "debugger/TextOutput.h"

#include <cstring>

#include "debugger/Font.h"

namespace zx81 {

namespace {

constexpr int kCell = 8;
constexpr int kFrameRows = kTextRows * kCell;  // 200 pixel rows

void drawCharacter(TextOutputState& out, uint8_t c) {
  if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
  const Glyph& glyph = FontGlyphs[fontGlyphIndex(c)];
  uint8_t* cell = out.frame + out.row * kCell * out.lineWidth + out.column * kCell;
  for (int y = 0; y < kCell; ++y) {
    uint8_t* pixel = cell + y * out.lineWidth;
    for (int x = 0; x < kCell; ++x) {
      pixel[x] = (glyph[y] & (0x80 >> x)) ? out.ink : out.paper;
    }
  }
  if (++out.column == kTextColumns) {
    out.column = 0;
    if (++out.row == kTextRows) out.row = 0;
  }
}

}  // namespace

void putCharacter(TextOutputState& out, uint8_t c) {
  if (c >= 0x20 && c <= 0x7F) {
    drawCharacter(out, c);
  } else if (c == text::NewLine) {
    out.column = 0;
    if (++out.row == kTextRows) out.row = 0;
  } else if (c == text::Clear) {
    for (int y = 0; y < kFrameRows; ++y) {
      std::memset(out.frame + y * out.lineWidth, out.paper, kTextColumns * kCell);
    }
    out.column = 0;
    out.row = 0;
  } else if (c >= 0x80 && c <= 0x8F) {
    out.ink = c & 0x0F;
  } else if (c >= 0x90 && c <= 0x9F) {
    out.paper = c & 0x0F;
  } else if (c >= 0xA0 && c <= 0xC7) {
    out.column = static_cast<uint8_t>(c - 0xA0);
  } else if (c >= 0xC8 && c <= 0xDF) {
    out.row = static_cast<uint8_t>(c - 0xC8);
  }
  // Other bytes below 0x20 and 0xE0-0xFF are no codes: nothing happens.
}

void putText(TextOutputState& out, std::string_view text) {
  for (char c : text) putCharacter(out, static_cast<uint8_t>(c));
}

void putHexDigit(TextOutputState& out, uint8_t value) {
  putCharacter(out, static_cast<uint8_t>("0123456789ABCDEF"[value & 0x0F]));
}

void putHexByte(TextOutputState& out, uint8_t value) {
  putHexDigit(out, static_cast<uint8_t>(value >> 4));
  putHexDigit(out, value);
}

void putHexWord(TextOutputState& out, uint16_t value) {
  putHexByte(out, static_cast<uint8_t>(value >> 8));
  putHexByte(out, static_cast<uint8_t>(value));
}

void clearFrame(TextOutputState& out) {
  for (int y = 0; y < kFrameRows; ++y) {
    std::memset(out.frame + y * out.lineWidth, 0, kTextColumns * kCell);
  }
}

}  // namespace zx81
