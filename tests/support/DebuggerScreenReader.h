#pragma once

// Reads the debugger's 40 x 25 text screen back out of a frame: each 8 x 8 cell is matched
// against the debugger font, pixel for pixel, and its ink colour noted.

#include <cstdint>
#include <string>

#include "host/Host.h"

namespace zx81 {

struct ScreenCell {
  // The character whose glyph the cell shows: ' ' for a blank cell, '\x7F' for a cell
  // that is no glyph of the font (or that mixes colours).
  char character = ' ';
  int ink = -1;  // palette index of the glyph's pixels; -1 for a blank cell
};

class DebuggerScreenReader {
 public:
  static constexpr char kUnreadable = '\x7F';

  explicit DebuggerScreenReader(const FrameMemory& frame, uint8_t paper = 0)
      : frame_(frame), paper_(paper) {}

  ScreenCell cell(int row, int column) const;
  char character(int row, int column) const { return cell(row, column).character; }
  int ink(int row, int column) const { return cell(row, column).ink; }
  // `length` characters from (row, column) on the same row.
  std::string text(int row, int column, int length) const;
  std::string row(int row) const { return text(row, 0, 40); }
  // Whether every pixel of the cell is the paper colour.
  bool isBlank(int row, int column) const;

 private:
  const FrameMemory& frame_;
  uint8_t paper_;
};

}  // namespace zx81
