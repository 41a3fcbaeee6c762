// A pseudo hi-res program (tests/machine/fixtures/pseudohires.asm) loaded by LOAD "" and
// started by its own NXTLIN: it points I at a bitmap of its own in the RAM at 0x2000 on
// every scan line and runs its own display lines. Its rings must come out pixel for pixel,
// on the ROM's picture lines, frame after frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "support/MachineRunner.h"

namespace zx81::test {
namespace {

// The ROM's display begins with a blank line; the picture's 192 lines follow it.
constexpr uint32_t kPictureTop = kPictureOrigin + 320;

// The fixture's picture: ink where ((x-128)^2 + (y-96)^2) / 1024 is odd.
bool ringInk(int x, int y) { return (((x - 128) * (x - 128) + (y - 96) * (y - 96)) / 1024) & 1; }

TEST(PseudoHiRes, TheProgramsBitmapShowsPixelForPixelOnThePictureLines) {
  ZX81_REQUIRE_ROM();
  MachineRunner runner;
  Zx81Machine& m = runner.machine;
  runner.reset();
  ASSERT_TRUE(runner.runUntil([&] { return runner.screenText()[23] == "k"; }, 200)) << runner.screen();
  m.setProgramName(ZX81_PSEUDO_HIRES);
  runner.type("j\"\"\n");  // LOAD ""
  runner.runFrames(100);
  ASSERT_EQ(m.cpu.regs.I & 0xE0, 0x20) << "the program's display is not running";

  const uint8_t ink = static_cast<uint8_t>(m.state.inkColour);
  const uint8_t paper = static_cast<uint8_t>(m.state.paperColour);
  // Two frames a second apart: the picture stays, with the ROM's frame end between them.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) runner.runFrames(50);
    const BackBuffer& frame = runner.hooks.lastFrame;
    int wrong = 0;
    std::set<uint64_t> cells;
    for (int y = 0; y < 192; ++y) {
      for (int x = 0; x < 256; ++x) {
        const uint8_t want = ringInk(x, y) ? ink : paper;
        const uint8_t got = frame[kPictureTop + y * 320 + x];
        if (got != want && ++wrong <= 5) {
          ADD_FAILURE() << "pass " << pass << ": pixel " << x << "," << y << " is " << int(got)
                        << ", not " << int(want);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "pass " << pass;
    // Nothing drawn a line off: the blank line above is paper, the line below is border
    // (as in the buffer's top left corner), as with the ROM's own display.
    for (int x = 0; x < 256; ++x) {
      EXPECT_EQ(frame[kPictureOrigin + x], paper) << "blank line, pixel " << x;
      EXPECT_EQ(frame[kPictureTop + 192 * 320 + x], frame[0]) << "line below, pixel " << x;
    }
    // A picture that no character set could give: more different 8 x 8 cells than 128.
    for (int row = 0; row < 24; ++row) {
      for (int column = 0; column < 32; ++column) {
        uint64_t bits = 0;
        for (int line = 0; line < 8; ++line) {
          for (int bit = 0; bit < 8; ++bit) {
            bits = (bits << 1) | (frame[kPictureTop + (row * 8 + line) * 320 + column * 8 + bit] == ink);
          }
        }
        cells.insert(bits);
      }
    }
    EXPECT_GT(cells.size(), 128u);
  }
  // I moves over 0x20-0x36, even values only: no add-on is hinted at.
  EXPECT_TRUE(runner.hooks.hints.empty()) << runner.hooks.hints[0];
}

}  // namespace
}  // namespace zx81::test
