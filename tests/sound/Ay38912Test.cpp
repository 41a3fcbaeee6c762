// The AY-3-8912 measured by what it puts out, one sample per internal step (8 clocks), so
// that even the highest tone is seen edge by edge.

#include "machine/devices/sound/Ay38912.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "sound/SoundMeasures.h"

namespace zx81 {
namespace {

using test::bandDensity;
using test::decibels;
using test::measuredFrequency;
using test::powerSpectrum;

constexpr uint32_t kClock = 1625000;
constexpr double kStepRate = kClock / 8.0;

// A chip with its output sampled once a step from time 0.
struct Probe {
  Ay38912 chip{kClock};
  SampleIntegrator out{chip.stepUnits()};
  uint64_t steps = 0;

  Probe() { chip.advanceTo(0, out); }
  void set(int reg, uint8_t value) { chip.writeRegister(reg, value); }
  // Runs the given number of steps more and returns every sample completed so far.
  std::vector<int32_t> run(uint64_t more) {
    steps += more;
    chip.advanceTo(steps * chip.stepUnits(), out);
    return out.pending();
  }
};

void setTone(Probe& p, int channel, uint32_t period) {
  p.set(2 * channel, static_cast<uint8_t>(period & 0xFF));
  p.set(2 * channel + 1, static_cast<uint8_t>(period >> 8));
}

class TonePeriod : public ::testing::TestWithParam<uint32_t> {};

TEST_P(TonePeriod, GivesClockOverSixteenTimesThePeriod) {
  const uint32_t period = GetParam();
  for (int channel = 0; channel < 3; ++channel) {
    Probe p;
    setTone(p, channel, period);
    p.set(8 + channel, 15);
    p.set(7, static_cast<uint8_t>(0x3F & ~(1u << channel)));
    // At least 50 whole cycles.
    const auto& s = p.run(std::max<uint64_t>(100 * period + 10, 20000));
    const double expected = kClock / (16.0 * period);
    const double measured = measuredFrequency(s, kStepRate);
    EXPECT_NEAR(measured, expected, expected * 0.005) << "channel " << channel;
  }
}

INSTANTIATE_TEST_SUITE_P(DataSheetPeriods, TonePeriod, ::testing::Values(1u, 100u, 1000u, 4095u));

TEST(Ay38912, TonePeriodZeroSoundsAsOne) {
  Probe p;
  p.set(8, 15);
  p.set(7, 0x3E);
  const auto& s = p.run(1000);
  EXPECT_NEAR(measuredFrequency(s, kStepRate), kClock / 16.0, 1.0);
}

TEST(Ay38912, ThePeriodsHighBitsAreTheCoarseRegister) {
  Probe p;
  p.set(2, 0x34);
  p.set(3, 0xF2);  // only the low 4 bits count: 0x234
  p.set(9, 15);
  p.set(7, 0x3D);
  const auto& s = p.run(60 * 0x234 * 2);
  EXPECT_NEAR(measuredFrequency(s, kStepRate), kClock / (16.0 * 0x234), kClock / (16.0 * 0x234) * 0.005);
}

// Noise on channel A alone, one sample per step.
std::vector<int32_t> noiseSamples(uint8_t period, uint64_t steps) {
  Probe p;
  p.set(6, period);
  p.set(8, 15);
  p.set(7, 0x37);
  return p.run(steps);
}

TEST(Ay38912, NoiseAtPeriodOneIsFlatAcrossTheAudibleBand) {
  const auto s = noiseSamples(1, 1 << 18);
  const auto psd = powerSpectrum(s, 4096);
  const double low = bandDensity(psd, kStepRate, 100, 5000);
  const double mid = bandDensity(psd, kStepRate, 10000, 15000);
  const double high = bandDensity(psd, kStepRate, 18000, 22000);
  EXPECT_NEAR(decibels(mid / low), 0, 1.5);
  EXPECT_NEAR(decibels(high / low), 0, 1.5);
}

TEST(Ay38912, NoiseAtPeriodThirtyOneIsFlatToItsShiftRateAndFallsAbove) {
  const double rate = kClock / (16.0 * 31);  // about 3,276 Hz
  const auto s = noiseSamples(31, 1 << 19);
  const auto psd = powerSpectrum(s, 8192);
  const double low = bandDensity(psd, kStepRate, 50, rate / 4);
  const double below = bandDensity(psd, kStepRate, rate / 4, rate / 2);
  const double atNull = bandDensity(psd, kStepRate, rate * 0.97, rate * 1.03);
  const double above = bandDensity(psd, kStepRate, rate * 1.2, rate * 1.8);
  const double far = bandDensity(psd, kStepRate, rate * 3, rate * 6);
  EXPECT_NEAR(decibels(below / low), 0, 3.0);
  EXPECT_LT(decibels(atNull / low), -20);
  EXPECT_LT(decibels(above / low), -10);
  EXPECT_LT(decibels(far / low), -18);
  // Period 1 at the same frequencies is flat: the period sets the shape.
  const auto fast = powerSpectrum(noiseSamples(1, 1 << 19), 8192);
  EXPECT_NEAR(decibels(bandDensity(fast, kStepRate, rate * 1.2, rate * 1.8) /
                       bandDensity(fast, kStepRate, 50, rate / 4)),
              0, 1.5);
}

TEST(Ay38912, NoiseTakesOnlyTheAmplitudesLevelAndSilence) {
  const auto s = noiseSamples(5, 50000);
  std::size_t highs = 0;
  for (int32_t v : s) {
    ASSERT_TRUE(v == 0 || v == Ay38912::kLevelAmplitudes[15]) << v;
    highs += v != 0;
  }
  EXPECT_NEAR(static_cast<double>(highs) / static_cast<double>(s.size()), 0.5, 0.05);
}

// Envelope shapes as four ramps: d falls 15 to 0, u rises 0 to 15, L holds 0, H holds 15.
struct Shape {
  uint8_t code;
  const char* ramps;
};

class EnvelopeShape : public ::testing::TestWithParam<Shape> {};

std::vector<int> expectedLevels(const char* ramps) {
  std::vector<int> levels;
  for (const char* r = ramps; *r; ++r) {
    for (int i = 0; i < 16; ++i) {
      switch (*r) {
        case 'd': levels.push_back(15 - i); break;
        case 'u': levels.push_back(i); break;
        case 'L': levels.push_back(0); break;
        case 'H': levels.push_back(15); break;
      }
    }
  }
  return levels;
}

int levelOf(int32_t amplitude) {
  for (int n = 0; n < 16; ++n) {
    if (Ay38912::kLevelAmplitudes[n] == amplitude) return n;
  }
  return -1;
}

TEST_P(EnvelopeShape, GivesItsSequenceOfLevels) {
  const Shape shape = GetParam();
  for (const uint16_t period : {1, 7}) {
    Probe p;
    p.set(7, 0x3F);  // tones and noise off: the channel puts out its amplitude
    p.set(8, 0x10);
    p.set(11, static_cast<uint8_t>(period));
    p.set(12, 0);
    p.run(123);
    p.set(13, shape.code);
    const uint64_t stepsPerLevel = 2u * period;
    const auto& s = p.run(64 * stepsPerLevel + 10);
    const auto expected = expectedLevels(shape.ramps);
    std::vector<int> seen;
    for (int i = 0; i < 64; ++i) seen.push_back(levelOf(s[123 + i * stepsPerLevel + stepsPerLevel / 2]));
    EXPECT_EQ(seen, expected) << "shape " << int(shape.code) << " period " << period;
    // Each level lasts its whole time.
    for (uint64_t k = 0; k < 64 * stepsPerLevel; ++k) {
      ASSERT_EQ(levelOf(s[123 + k]), expected[k / stepsPerLevel]) << "step " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllSixteen, EnvelopeShape,
    ::testing::Values(Shape{0, "dLLL"}, Shape{1, "dLLL"}, Shape{2, "dLLL"}, Shape{3, "dLLL"},
                      Shape{4, "uLLL"}, Shape{5, "uLLL"}, Shape{6, "uLLL"}, Shape{7, "uLLL"},
                      Shape{8, "dddd"}, Shape{9, "dLLL"}, Shape{10, "dudu"}, Shape{11, "dHHH"},
                      Shape{12, "uuuu"}, Shape{13, "uHHH"}, Shape{14, "udud"}, Shape{15, "uLLL"}));

TEST(Ay38912, ARepeatingEnvelopeRampsAtClockOver256TimesThePeriod) {
  Probe p;
  p.set(7, 0x3F);
  p.set(8, 0x10);
  p.set(11, 100);
  p.set(13, 12);  // saw-tooth up
  const auto& s = p.run(static_cast<uint64_t>(kStepRate));
  // Each ramp ends with a fall from 15 to 0: count them.
  std::size_t first = 0, last = 0, falls = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i] < s[i - 1]) {
      if (falls++ == 0) first = i;
      last = i;
    }
  }
  const double expected = kClock / (256.0 * 100);
  EXPECT_NEAR((falls - 1) * kStepRate / static_cast<double>(last - first), expected, expected * 0.005);
}

TEST(Ay38912, WritingTheShapeRestartsTheEnvelope) {
  Probe p;
  p.set(7, 0x3F);
  p.set(8, 0x10);
  p.set(11, 1);
  p.set(13, 13);  // up, then holds 15
  p.run(200);
  EXPECT_EQ(p.chip.envelopeLevel(), 15);
  p.set(13, 13);
  EXPECT_EQ(p.chip.envelopeLevel(), 0);
  EXPECT_EQ(p.chip.output(), 0);
}

// Channel A at level 15 with tone period 3 and noise period 2, under each mixer setting.
std::vector<int32_t> mixed(uint8_t mixer) {
  Probe p;
  setTone(p, 0, 3);
  p.set(6, 2);
  p.set(8, 15);
  p.set(7, mixer);
  return p.run(20000);
}

TEST(Ay38912, TheMixerGatesEachChannelByToneAndNoiseWithActiveLowEnables) {
  const auto tone = mixed(0x3E);
  const auto noise = mixed(0x37);
  const auto both = mixed(0x36);
  const auto neither = mixed(0x3F);
  const int32_t full = Ay38912::kLevelAmplitudes[15];
  EXPECT_NEAR(measuredFrequency(tone, kStepRate), kClock / 48.0, 1.0);
  std::size_t bothHigh = 0;
  for (std::size_t i = 0; i < tone.size(); ++i) {
    ASSERT_EQ(neither[i], full);
    ASSERT_EQ(both[i], (tone[i] != 0 && noise[i] != 0) ? full : 0) << i;
    bothHigh += both[i] != 0;
  }
  EXPECT_NEAR(static_cast<double>(bothHigh) / static_cast<double>(both.size()), 0.25, 0.05);
  EXPECT_NE(tone, noise);
}

TEST(Ay38912, EachChannelsEnablesActOnlyOnIt) {
  // Tone on B and noise on C enabled, but only A has an amplitude: A's own bits (both off)
  // leave it a steady level.
  Probe p;
  setTone(p, 1, 3);
  p.set(8, 15);
  p.set(7, 0x1D);
  for (int32_t v : p.run(5000)) ASSERT_EQ(v, Ay38912::kLevelAmplitudes[15]);
}

TEST(Ay38912, AmplitudesFollowTheLogarithmicCurveAndTheChannelsAdd) {
  std::vector<double> swing;
  for (int level = 0; level < 16; ++level) {
    Probe p;
    setTone(p, 2, 10);
    p.set(10, static_cast<uint8_t>(level | 0xE0));  // bits 5-7 are not there
    p.set(7, 0x3B);
    const auto& s = p.run(2000);
    const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
    swing.push_back(*hi - *lo);
  }
  EXPECT_EQ(swing[0], 0);
  for (int level = 2; level < 16; ++level) {
    // About 3 dB a step on the data sheet's curve.
    EXPECT_NEAR(20 * std::log10(swing[level] / swing[level - 1]), 3.0, 0.6) << level;
  }
  Probe all;
  for (int c = 0; c < 3; ++c) all.set(8 + c, 15);
  all.set(7, 0x3F);
  EXPECT_EQ(all.run(10).back(), 3 * Ay38912::kLevelAmplitudes[15]);
}

struct ReadBack {
  int reg;
  uint8_t written;
  uint8_t read;
};

struct Setting {
  const char* name;
  std::vector<std::pair<int, uint8_t>> registers;
};

TEST(Ay38912, RunningToALaterTimeAtOnceGivesWhatRunningStepByStepGives) {
  // At once, the chip goes from event to event and leaves out what cannot change its
  // output (noise shifts while a channel's tone is low, levels that stay); step by step
  // nothing can be left out.
  const Setting settings[] = {
      {"tone and noise on one channel", {{2, 37}, {6, 3}, {7, 0x2D}, {9, 12}}},
      {"noise alone (tone off)", {{6, 1}, {7, 0x37}, {8, 15}}},
      {"two tones hearing noise, an envelope on the third", {{0, 200}, {2, 77}, {4, 5}, {6, 9}, {7, 0x24},
                                                             {8, 10}, {9, 13}, {10, 0x10}, {11, 20}, {13, 14}}},
      {"noise heard only through the envelope's channel", {{4, 150}, {6, 31}, {7, 0x1B}, {10, 0x10}, {11, 3}, {13, 10}}},
  };
  for (const Setting& setting : settings) {
    Probe atOnce, stepByStep;
    for (const auto& [reg, value] : setting.registers) {
      atOnce.set(reg, value);
      stepByStep.set(reg, value);
    }
    const std::vector<int32_t> a = atOnce.run(20000);
    for (uint64_t step = 1; step <= 20000; ++step) {
      stepByStep.chip.advanceTo(step * stepByStep.chip.stepUnits(), stepByStep.out);
    }
    stepByStep.steps = 20000;
    EXPECT_EQ(a, stepByStep.out.pending()) << setting.name;
    // And the noise register came to the same place: the next stretch agrees too.
    atOnce.set(8, 15);
    stepByStep.set(8, 15);
    EXPECT_EQ(atOnce.run(4000), stepByStep.run(4000)) << setting.name;
  }
}

TEST(Ay38912, RegistersReadBackWithTheirMissingBitsMasked) {
  const ReadBack table[] = {
      {0, 0xFF, 0xFF}, {1, 0xFF, 0x0F},  {2, 0xA5, 0xA5}, {3, 0xFF, 0x0F},
      {4, 0x5A, 0x5A}, {5, 0xFF, 0x0F},  {6, 0xFF, 0x1F}, {6, 0xE3, 0x03},
      {7, 0xFF, 0x7F}, {7, 0x80, 0x00},  {8, 0xFF, 0x1F}, {9, 0xEA, 0x0A},
      {10, 0x3F, 0x1F}, {11, 0xFF, 0xFF}, {12, 0x81, 0x81}, {13, 0xFF, 0x0F},
      {13, 0xF9, 0x09}, {15, 0x12, 0xFF},
  };
  for (const ReadBack& r : table) {
    Ay38912 chip(kClock);
    chip.selectRegister(static_cast<uint8_t>(r.reg));
    chip.writeData(r.written);
    EXPECT_EQ(chip.readData(), r.read) << "register " << r.reg << " written 0x" << std::hex << int(r.written);
  }
}

TEST(Ay38912, ThePortReadsItsLatchOnlyWhileAnOutput) {
  Ay38912 chip(kClock);
  chip.writeRegister(14, 0x12);
  EXPECT_EQ(chip.readRegister(14), 0xFF);  // input: the pins, pulled up
  chip.writeRegister(7, 0x40);
  EXPECT_EQ(chip.readRegister(14), 0x12);
}

// The 40-pin package's port B: its pins while an input (bit 7 of the mixer clear), its
// latch while an output; the 28-pin package has no port B and reads 0xFF either way.
TEST(Ay38912, PortBIsThereOnlyInTheFortyPinPackage) {
  struct Case {
    Ay38912::Package package;
    uint8_t mixer;
    uint8_t read;
  };
  for (const Case& c : {Case{Ay38912::Package::Ay38910, 0x00, 0xFF}, Case{Ay38912::Package::Ay38910, 0x80, 0x3C},
                        Case{Ay38912::Package::Ay38912, 0x80, 0xFF}, Case{Ay38912::Package::Ay38912, 0x00, 0xFF}}) {
    Ay38912 chip(kClock, c.package);
    chip.writeRegister(15, 0x3C);
    chip.writeRegister(7, c.mixer);
    chip.selectRegister(15);
    EXPECT_EQ(chip.readData(), c.read) << "mixer 0x" << std::hex << int(c.mixer);
  }
}

TEST(Ay38912, ARegisterNumberAboveFifteenSelectsNothing) {
  Ay38912 chip(kClock);
  chip.selectRegister(0x10);
  chip.writeData(0x55);
  chip.selectRegister(0x20);
  chip.writeData(0x66);
  for (int r = 0; r < 16; ++r) {
    const uint8_t expected = r >= 14 ? 0xFF : 0;
    EXPECT_EQ(chip.readRegister(r), expected) << r;
  }
}

TEST(Ay38912, ResetSilencesEveryChannel) {
  Probe p;
  setTone(p, 0, 5);
  p.set(8, 15);
  p.set(9, 15);
  p.run(100);
  p.chip.reset();
  const auto& s = p.run(1000);
  ASSERT_EQ(s.size(), 1100u);
  for (std::size_t i = 100; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
}

// Three tones, noise and a repeating envelope all at once.
void busy(Ay38912& chip) {
  const uint8_t values[14] = {17, 0, 29, 0, 0x10, 1, 7, 0x30, 0x10, 12, 9, 40, 0, 14};
  for (int r = 0; r < 14; ++r) chip.writeRegister(r, values[r]);
}

TEST(Ay38912, ASavedStateCarriesTheRegistersAndTheGeneratorsPositions) {
  Probe first;
  busy(first.chip);
  first.run(12345);
  std::vector<uint8_t> saved;
  first.chip.saveState(saved);

  Probe loaded;
  ASSERT_TRUE(loaded.chip.loadState(saved.data(), saved.size()));
  Probe fresh;
  busy(fresh.chip);

  // The loaded chip goes on exactly as the first does from here; one that only has the
  // same registers does not.
  const std::size_t before = first.out.pending().size();
  const auto& a = first.run(40000);
  const std::vector<int32_t> goingOn(a.begin() + static_cast<std::ptrdiff_t>(before), a.end());
  EXPECT_EQ(loaded.run(40000), goingOn);
  EXPECT_NE(fresh.run(40000), goingOn);
  for (int r = 0; r < 16; ++r) EXPECT_EQ(loaded.chip.readRegister(r), first.chip.readRegister(r));
}

TEST(Ay38912, ATruncatedStateIsRefusedAndChangesNothing) {
  Probe p;
  busy(p.chip);
  std::vector<uint8_t> saved;
  p.chip.saveState(saved);
  Ay38912 other(kClock);
  other.writeRegister(0, 99);
  saved.pop_back();
  EXPECT_FALSE(other.loadState(saved.data(), saved.size()));
  EXPECT_EQ(other.readRegister(0), 99);
  EXPECT_EQ(other.readRegister(1), 0);
}

}  // namespace
}  // namespace zx81
