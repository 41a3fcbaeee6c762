#include "host/VgaPalette.h"

namespace zx81 {

namespace {

constexpr Palette buildDacPalette() {
  Palette p{};
  constexpr Rgb kCga[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                            {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                            {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) p[i] = kCga[i];

  constexpr uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {kGreys[i], kGreys[i], kGreys[i]};

  // Each block walks the colour wheel blue, magenta, red, yellow, green, cyan in 24 steps,
  // with five component levels from the block's lowest to its highest.
  constexpr uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  constexpr uint8_t kHue[24][3] = {
      {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
      {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int block = 0; block < 9; ++block) {
    for (int h = 0; h < 24; ++h) {
      p[32 + block * 24 + h] = {kLevels[block][kHue[h][0]], kLevels[block][kHue[h][1]],
                                kLevels[block][kHue[h][2]]};
    }
  }
  // 248: the Chroma 81's dim yellow, which the CGA colours lack (their 6 is brown);
  // 249..255 stay black.
  p[248] = {42, 42, 0};
  return p;
}

constexpr uint8_t toEightBits(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

constexpr Palette buildPalette() {
  Palette p = buildDacPalette();
  for (Rgb& c : p) c = {toEightBits(c.r), toEightBits(c.g), toEightBits(c.b)};
  return p;
}

constexpr Palette kDacPalette = buildDacPalette();
constexpr Palette kPalette = buildPalette();

}  // namespace

const Palette& vgaDacPalette() { return kDacPalette; }
const Palette& vgaPalette() { return kPalette; }

}  // namespace zx81
