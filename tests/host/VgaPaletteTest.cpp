#include "host/VgaPalette.h"

#include <gtest/gtest.h>

namespace zx81 {
namespace {

struct Entry {
  int index;
  Rgb dac;  // 6-bit values of the standard default palette
};

class VgaPaletteTest : public ::testing::TestWithParam<Entry> {};

TEST_P(VgaPaletteTest, HoldsTheStandardDacValue) {
  EXPECT_EQ(vgaDacPalette()[GetParam().index], GetParam().dac) << "entry " << GetParam().index;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, VgaPaletteTest,
    ::testing::Values(
        // CGA colours
        Entry{0, {0, 0, 0}}, Entry{1, {0, 0, 42}}, Entry{4, {42, 0, 0}}, Entry{6, {42, 21, 0}},
        Entry{7, {42, 42, 42}}, Entry{8, {21, 21, 21}}, Entry{10, {21, 63, 21}},
        Entry{11, {21, 63, 63}}, Entry{14, {63, 63, 21}}, Entry{15, {63, 63, 63}},
        // greys
        Entry{16, {0, 0, 0}}, Entry{17, {5, 5, 5}}, Entry{23, {24, 24, 24}},
        Entry{28, {45, 45, 45}}, Entry{31, {63, 63, 63}},
        // high intensity: high, medium, low saturation
        Entry{32, {0, 0, 63}}, Entry{33, {16, 0, 63}}, Entry{36, {63, 0, 63}},
        Entry{40, {63, 0, 0}}, Entry{44, {63, 63, 0}}, Entry{48, {0, 63, 0}},
        Entry{52, {0, 63, 63}}, Entry{55, {0, 16, 63}}, Entry{56, {31, 31, 63}},
        Entry{65, {63, 39, 31}}, Entry{80, {45, 45, 63}}, Entry{91, {63, 58, 45}},
        // medium intensity
        Entry{104, {0, 0, 28}}, Entry{113, {28, 7, 0}}, Entry{128, {14, 14, 28}},
        Entry{152, {20, 20, 28}}, Entry{175, {20, 22, 28}},
        // low intensity
        Entry{176, {0, 0, 16}}, Entry{190, {8, 16, 0}}, Entry{200, {8, 8, 16}},
        Entry{224, {11, 11, 16}}, Entry{247, {11, 12, 16}},
        // black tail
        Entry{248, {42, 42, 0}}, Entry{249, {0, 0, 0}}, Entry{255, {0, 0, 0}}));

TEST(VgaPalette, EightBitValuesScaleTheDacRange) {
  for (int i = 0; i < 256; ++i) {
    const Rgb dac = vgaDacPalette()[i];
    const Rgb rgb = vgaPalette()[i];
    for (auto [six, eight] : {std::pair{dac.r, rgb.r}, {dac.g, rgb.g}, {dac.b, rgb.b}}) {
      ASSERT_LE(six, 63) << "entry " << i;
      EXPECT_NEAR(eight, six * 255.0 / 63.0, 0.5) << "entry " << i;
    }
  }
  EXPECT_EQ(vgaPalette()[4], (Rgb{170, 0, 0}));
  EXPECT_EQ(vgaPalette()[15], (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace zx81
