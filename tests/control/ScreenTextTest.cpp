#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "shell/ScreenText.h"
#include "support/MachineRunner.h"
#include "support/SharedInputs.h"

namespace zx81 {
namespace {

// Cells drawn with the ROM's character set, as the display draws them, read back.
TEST(ScreenTextTest, ReadsCellsAsTheReadmeWritesThem) {
  ZX81_REQUIRE_ROM();
  test::MachineRunner runner;
  Zx81Machine& m = runner.machine;
  m.cpu.regs.I = 0x1E;  // the patterns at 0x1E00, as the ROM sets I
  m.state.speedSetting = kSpeedPaced;
  m.fillPaper();
  const uint32_t top = 4 * 320 + 32;  // row 4: where the ROM's first text line is drawn
  // A, inverse B, inverse space, £, the graphic of code 1, 7, inverse 7, inverse $
  const uint8_t codes[] = {38, 0x80 | 39, 0x80, 12, 1, 35, 0x80 | 35, 0x80 | 13};
  for (uint32_t k = 0; k < sizeof codes; ++k) m.drawCharacterCell(codes[k], top + 8 * k);
  m.drawCharacterCell(0x80 | 48, top + 23 * 8 * 320 + 31 * 8);  // inverse K, bottom right

  FrameMemory frame{};
  std::copy(m.backBuffer.begin(), m.backBuffer.end(), frame.begin());
  const auto ink = static_cast<uint8_t>(m.state.inkColour);
  std::vector<std::string> text = readScreenText(frame, m.cpu.memory.bytes + kRomCharacterSet, ink);
  ASSERT_EQ(text.size(), 24u);
  for (const std::string& line : text) EXPECT_EQ(line.size(), 32u);
  EXPECT_EQ(text[0].substr(0, 9), "Ab_`#77$ ");
  EXPECT_EQ(text[23], std::string(31, ' ') + "k");
  EXPECT_EQ(text[10], std::string(32, ' '));

  frame[top + 3] = ink;  // a stray ink pixel makes the cell no character
  text = readScreenText(frame, m.cpu.memory.bytes + kRomCharacterSet, ink);
  EXPECT_EQ(text[0][0], '~');
  EXPECT_EQ(text[0][1], 'b');
}

}  // namespace
}  // namespace zx81
