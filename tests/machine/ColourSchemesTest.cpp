#include "MachineTestSupport.h"

namespace zx81::test {
namespace {

using ColourSchemesTest = BareMachineTest;

TEST_F(ColourSchemesTest, EachSchemeSetsInkAndPaperInAllFourBytes) {
  struct Case {
    uint8_t scheme;
    uint32_t ink;
    uint32_t paper;
  };
  m.state.speedSetting = kSpeedPaced;
  for (const Case c : {Case{0, 0x00000000, 0x0F0F0F0F}, Case{1, 0x0F0F0F0F, 0x00000000},
                       Case{2, 0x0A0A0A0A, 0x00000000}, Case{3, 0x00000000, 0x0B0B0B0B}}) {
    SCOPED_TRACE(int(c.scheme));
    m.state.colourScheme = c.scheme;
    m.applyColourScheme();
    EXPECT_EQ(m.state.inkColour, c.ink);
    EXPECT_EQ(m.state.paperColour, c.paper);
    for (uint8_t pixel : m.backBuffer) ASSERT_EQ(pixel, static_cast<uint8_t>(c.paper));
  }
}

TEST_F(ColourSchemesTest, FillPaperPaintsTheUnpacedBorderRed) {
  m.state.colourScheme = 2;
  m.applyColourScheme();
  m.state.speedSetting = kSpeedUnpaced;
  m.fillPaper();
  for (uint8_t pixel : m.backBuffer) ASSERT_EQ(pixel, 4);
  m.state.speedSetting = kSpeedPaced;
  m.fillPaper();
  for (uint8_t pixel : m.backBuffer) ASSERT_EQ(pixel, 0);
}

}  // namespace
}  // namespace zx81::test
