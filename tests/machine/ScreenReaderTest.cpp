#include "MachineTestSupport.h"
#include "support/MachineRunner.h"
#include "support/ScreenReader.h"

namespace zx81::test {
namespace {

// Cells drawn with the ROM's character set read back as their codes and text.
TEST(ScreenReaderTest, ReadsDrawnCellsBackAsCodesAndText) {
  ZX81_REQUIRE_ROM();
  KeyStateTable keys{};
  CountingHooks hooks;
  auto m = std::make_unique<Zx81Machine>(keys, hooks);
  m->romPath = sharedRomPath();
  m->resetMachine();
  m->cpu.regs.I = 0x1E;
  m->state.speedSetting = kSpeedPaced;
  m->fillPaper();
  const uint32_t top = 4 * 320 + 32;
  const uint8_t codes[] = {38, 0x80 | 39, 0x80, 28, 11, 0x80 | 30, 8};  // A, inverse B, ...
  for (uint32_t k = 0; k < sizeof codes; ++k) m->drawCharacterCell(codes[k], top + 8 * k);
  m->drawCharacterCell(0x80 | 48, top + 23 * 8 * 320);  // inverse K, bottom left

  const std::vector<int> read = readScreenCodes(*m);
  for (uint32_t k = 0; k < sizeof codes; ++k) EXPECT_EQ(read[k], codes[k]) << k;
  EXPECT_EQ(read[23 * 32], 0x80 | 48);
  const std::vector<std::string> text = readScreenText(*m);
  EXPECT_EQ(text[0], "Ab_0\"2#");
  EXPECT_EQ(text[23], "k");
  EXPECT_EQ(text[5], "");

  m->backBuffer[top + 3] = static_cast<uint8_t>(m->state.inkColour);  // a stray ink pixel
  EXPECT_EQ(readScreenCodes(*m)[0], kUnknownCell);
  EXPECT_EQ(readScreenText(*m)[0][0], '~');
}

}  // namespace
}  // namespace zx81::test
