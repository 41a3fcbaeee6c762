#pragma once

// The debugger's text output: 40 x 25 cells of 8 x 8 pixels drawn straight into the
// visible frame, with in-band control bytes for colour, position and clearing.
//
//   0x20-0x7F  a character (lower case drawn as capitals; unknown ones as a blank cell)
//   0x0D       new line            0x0C       fill the frame with paper, home
//   0x80-0x8F  ink := low nibble   0x90-0x9F  paper := low nibble
//   0xA0-0xC7  column := c - 0xA0  0xC8-0xDF  row := c - 0xC8
//   anything else does nothing.

#include <cstdint>
#include <string_view>

namespace zx81 {

inline constexpr int kTextColumns = 40;
inline constexpr int kTextRows = 25;

struct TextOutputState {
  uint8_t* frame = nullptr;  // 320 x 200 palette indices
  int lineWidth = 320;       // bytes per pixel row
  uint8_t ink = 15;
  uint8_t paper = 0;
  uint8_t column = 0;  // 0-39
  uint8_t row = 0;     // 0-24
};

// Control bytes, for building output strings.
namespace text {
inline constexpr uint8_t NewLine = 0x0D;
inline constexpr uint8_t Clear = 0x0C;
constexpr uint8_t ink(uint8_t colour) { return static_cast<uint8_t>(0x80 | (colour & 0x0F)); }
constexpr uint8_t paper(uint8_t colour) { return static_cast<uint8_t>(0x90 | (colour & 0x0F)); }
constexpr uint8_t column(uint8_t c) { return static_cast<uint8_t>(0xA0 + c); }  // 0-39
constexpr uint8_t row(uint8_t r) { return static_cast<uint8_t>(0xC8 + r); }     // 0-23
}  // namespace text

// Default VGA palette indices the debugger uses.
namespace colour {
inline constexpr uint8_t Black = 0;
inline constexpr uint8_t Green = 2;
inline constexpr uint8_t LightCyan = 11;
inline constexpr uint8_t LightRed = 12;
inline constexpr uint8_t Yellow = 14;
inline constexpr uint8_t White = 15;
}  // namespace colour

void putCharacter(TextOutputState& out, uint8_t c);
void putText(TextOutputState& out, std::string_view text);
void putHexDigit(TextOutputState& out, uint8_t value);  // low 4 bits
void putHexByte(TextOutputState& out, uint8_t value);
void putHexWord(TextOutputState& out, uint16_t value);
// Every pixel of the frame becomes palette index 0, whatever the paper.
void clearFrame(TextOutputState& out);

}  // namespace zx81
