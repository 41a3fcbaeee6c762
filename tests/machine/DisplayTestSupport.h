#pragma once

// A synthetic character set at 0x1E00 and pixel checks for display tests.

#include "MachineTestSupport.h"

namespace zx81::test {

inline uint8_t testPattern(int code, int row) {
  return static_cast<uint8_t>((code * 8 + row) * 5 + 3);
}

class DisplayTest : public BareMachineTest {
 protected:
  static constexpr uint8_t kInk = 0;
  static constexpr uint8_t kPaper = 15;
  static constexpr uint8_t kBorder = kUnpacedBorderColour;

  DisplayTest() {
    for (int code = 0; code < 64; ++code) {
      for (int row = 0; row < 8; ++row) mem(0x1E00 + code * 8 + row) = testPattern(code, row);
    }
    Z80Registers& r = m.cpu.regs;
    r.I = 0x1E;
    r.IFF1 = r.IFF2 = 1;
    r.interruptMode = 1;
    r.SP = 0x7000;
    m.cpu.tStateCounter = 0;
  }

  // The 8 pixels of a cell: ink where the pattern has a 1, paper elsewhere.
  void expectCell(uint32_t position, uint8_t pattern) {
    for (int bit = 0; bit < 8; ++bit) {
      const uint8_t want = (pattern & (0x80 >> bit)) ? kInk : kPaper;
      ASSERT_EQ(m.backBuffer[position + bit], want)
          << "pixel " << bit << " of the cell at " << position << ", pattern " << int(pattern);
    }
  }
  uint32_t picturePosition(uint32_t row, uint32_t column) {
    return (3 + row) * 320 + 32 + column;
  }
};

}  // namespace zx81::test
