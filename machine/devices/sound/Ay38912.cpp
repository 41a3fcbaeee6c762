#include "machine/devices/sound/Ay38912.h"

#include <algorithm>
#include <limits>

#include "machine/devices/sound/StateBytes.h"

namespace zx81 {

namespace {

constexpr std::array<uint8_t, 16> kRegisterMasks = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0x7F,
                                                    0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};
constexpr uint8_t kMixer = 7;
constexpr uint8_t kEnvelopeShape = 13;
constexpr uint8_t kPortA = 14;
constexpr uint8_t kPortB = 15;
constexpr uint8_t kUsesEnvelope = 0x10;

constexpr uint8_t kContinue = 8, kAttack = 4, kAlternate = 2, kHold = 1;

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
// The 17-bit register's sequence repeats after this many shifts.
constexpr uint64_t kNoiseSequenceLength = (1u << 17) - 1;

// Steps until a counter that wraps on reaching period next wraps.
uint64_t stepsToWrap(uint32_t count, uint32_t period) {
  return count + 1 >= period ? 1 : period - count;
}

// Moves a counter on by steps (each adds 1; reaching period sets it back to 0); returns how
// often it wrapped.
uint64_t advanceCounter(uint32_t& count, uint32_t period, uint64_t steps) {
  const uint64_t first = stepsToWrap(count, period);
  if (steps < first) {
    count += static_cast<uint32_t>(steps);
    return 0;
  }
  steps -= first;
  // Runs end at events, so mostly the counter has just wrapped: no division then.
  if (steps < period) {
    count = static_cast<uint32_t>(steps);
    return 1;
  }
  count = static_cast<uint32_t>(steps % period);
  return 1 + steps / period;
}

}  // namespace

const std::array<int32_t, 16> Ay38912::kLevelAmplitudes = {
    0, 55, 77, 109, 155, 219, 309, 438, 619, 875, 1237, 1750, 2475, 3500, 4950, 7000};

Ay38912::Ay38912(uint32_t clockHz, Package package)
    : clockHz_(clockHz),
      // 8 input clocks, at 3,250,000 T-states a second.
      stepUnits_(uint64_t{8} * 3250000 * kSoundUnitsPerTState / clockHz),
      package_(package) {
  reset();
}

void Ay38912::reset() {
  regs_.fill(0);
  selected_ = 0;
  tones_ = {};
  noiseCount_ = 0;
  noiseShiftRegister_ = 1;
  restartEnvelope();
  derive();
  level_ = computeLevel();
}

uint8_t Ay38912::registerMask(int index) const {
  // Bit 7 of the mixer sets port B's direction, which only the 40-pin package has.
  if (index == kMixer && package_ == Package::Ay38910) return 0xFF;
  return kRegisterMasks[index];
}

uint8_t Ay38912::readRegister(int index) const {
  index &= 15;
  // An I/O port set as an input reads its pins, which nothing on these boards drives.
  if (index == kPortA && !(regs_[kMixer] & 0x40)) return 0xFF;
  if (index == kPortB && (package_ == Package::Ay38912 || !(regs_[kMixer] & 0x80))) return 0xFF;
  return regs_[index];
}

void Ay38912::writeRegister(int index, uint8_t value) {
  index &= 15;
  regs_[index] = value & registerMask(index);
  if (index == kEnvelopeShape) restartEnvelope();
  derive();
  level_ = computeLevel();
}

void Ay38912::derive() {
  for (int c = 0; c < 3; ++c) tonePeriods_[c] = tonePeriod(c);
  noisePeriod_ = noisePeriodSteps();
  envelopePeriod_ = envelopePeriodSteps();
  const uint8_t mixer = regs_[kMixer];
  toneEvents_ = 0;
  noiseHearers_ = 0;
  noiseAlwaysOpen_ = false;
  envelopeEvents_ = false;
  for (int c = 0; c < 3; ++c) {
    if (!channelCanSound(c)) continue;
    const bool tone = !(mixer & (1u << c));
    if (tone) toneEvents_ |= static_cast<uint8_t>(1u << c);
    if (!(mixer & (8u << c))) {
      noiseHearers_ |= static_cast<uint8_t>(1u << c);
      if (!tone) noiseAlwaysOpen_ = true;
    }
    if (regs_[8 + c] & kUsesEnvelope) envelopeEvents_ = true;
  }
}

uint32_t Ay38912::tonePeriod(int channel) const {
  const uint32_t p = regs_[2 * channel] | uint32_t{regs_[2 * channel + 1]} << 8;
  return std::max<uint32_t>(p, 1);
}

uint32_t Ay38912::noisePeriodSteps() const { return 2 * std::max<uint32_t>(regs_[6], 1); }

uint32_t Ay38912::envelopePeriodSteps() const {
  const uint32_t p = regs_[11] | uint32_t{regs_[12]} << 8;
  return 2 * std::max<uint32_t>(p, 1);
}

bool Ay38912::channelCanSound(int channel) const {
  const uint8_t amplitude = regs_[8 + channel];
  return (amplitude & kUsesEnvelope) ? true : (amplitude & 0x0F) != 0;
}

void Ay38912::restartEnvelope() {
  envelopeCount_ = 0;
  envelopeStep_ = 0;
  envelopeHolding_ = false;
  envelopeRising_ = (regs_[kEnvelopeShape] & kAttack) != 0;
  envelopeLevel_ = envelopeRising_ ? 0 : 15;
}

void Ay38912::stepEnvelope(uint64_t steps) {
  const uint8_t shape = regs_[kEnvelopeShape];
  // A repeating shape comes back to the same point every 32 steps.
  if ((shape & kContinue) && !(shape & kHold) && steps > 32) steps %= 32;
  for (; steps > 0 && !envelopeHolding_; --steps) {
    if (++envelopeStep_ < 16) {
      envelopeLevel_ = envelopeRising_ ? envelopeStep_ : static_cast<uint8_t>(15 - envelopeStep_);
      continue;
    }
    envelopeStep_ = 0;
    if (!(shape & kContinue)) {
      envelopeHolding_ = true;
      envelopeLevel_ = 0;
    } else if (shape & kHold) {
      envelopeHolding_ = true;
      const bool endHigh = envelopeRising_ != ((shape & kAlternate) != 0);
      envelopeLevel_ = endHigh ? 15 : 0;
    } else {
      if (shape & kAlternate) envelopeRising_ = !envelopeRising_;
      envelopeLevel_ = envelopeRising_ ? 0 : 15;
    }
  }
}

// The event loop's steps, inlined into it.
[[gnu::always_inline]] inline uint64_t Ay38912::stepsToNextEvent() const {
  uint64_t next = kNever;
  for (int c = 0; c < 3; ++c) {
    if (toneEvents_ & (1u << c)) next = std::min(next, stepsToWrap(tones_[c].count, tonePeriods_[c]));
  }
  // A noise shift changes the output only through a channel whose tone is high (or off);
  // while every such tone is low, the next event is a tone edge, and the shifts on the way
  // are made there.
  bool noiseOpen = noiseAlwaysOpen_;
  for (int c = 0; c < 3 && !noiseOpen; ++c) noiseOpen = (noiseHearers_ & (1u << c)) && tones_[c].high;
  if (noiseOpen) next = std::min(next, stepsToWrap(noiseCount_, noisePeriod_));
  if (envelopeEvents_ && !envelopeHolding_) next = std::min(next, stepsToWrap(envelopeCount_, envelopePeriod_));
  return next;
}

[[gnu::always_inline]] inline void Ay38912::runSteps(uint64_t steps) {
  for (int c = 0; c < 3; ++c) {
    if (advanceCounter(tones_[c].count, tonePeriods_[c], steps) & 1) tones_[c].high = !tones_[c].high;
  }
  // While no channel hears the noise its sequence need not move on; while one may, every
  // shift is made (no more than one an event had each its own).
  uint64_t shifts = advanceCounter(noiseCount_, noisePeriod_, steps);
  if (noiseHearers_ == 0 && shifts > 1) shifts = 0;
  for (shifts %= kNoiseSequenceLength; shifts > 0; --shifts) {
    const uint32_t r = noiseShiftRegister_;
    noiseShiftRegister_ = (r >> 1) | (((r ^ (r >> 3)) & 1) << 16);
  }
  if (const uint64_t wraps = advanceCounter(envelopeCount_, envelopePeriod_, steps)) {
    stepEnvelope(wraps);
  }
}

[[gnu::always_inline]] inline int32_t Ay38912::computeLevel() const {
  const uint8_t mixer = regs_[kMixer];
  const bool noiseHigh = (noiseShiftRegister_ & 1) != 0;
  int32_t sum = 0;
  for (int c = 0; c < 3; ++c) {
    // Enables are active low: a disabled source holds its gate open.
    const bool toneGate = tones_[c].high || (mixer & (1u << c));
    const bool noiseGate = noiseHigh || (mixer & (8u << c));
    if (!(toneGate && noiseGate)) continue;
    const uint8_t amplitude = regs_[8 + c];
    sum += kLevelAmplitudes[(amplitude & kUsesEnvelope) ? envelopeLevel_ : (amplitude & 0x0F)];
  }
  return sum;
}

void Ay38912::advanceTo(uint64_t until, SampleIntegrator& out) {
  if (!timeBaseSet_) {
    // The chip's signal stands where its output does.
    nextStep_ = std::min(out.position(), until) + stepUnits_ - phaseIntoStep_;
    timeBaseSet_ = true;
  }
  while (nextStep_ <= until) {
    uint64_t steps = stepsToNextEvent();
    // Only an event beyond until needs the division that finds how many steps fit.
    const uint64_t span = until - nextStep_;
    uint64_t reach = 0;
    if (steps - 1 > span || __builtin_mul_overflow(steps - 1, stepUnits_, &reach) || reach > span) {
      steps = span / stepUnits_ + 1;
    }
    const uint64_t at = nextStep_ + (steps - 1) * stepUnits_;
    runSteps(steps);
    nextStep_ = at + stepUnits_;
    // The output holds its level through an event that leaves it as it was (a noise shift
    // while the gate is closed, say): only a change is handed on.
    const int32_t level = computeLevel();
    if (level != level_) {
      out.hold(level_, at);
      level_ = level;
    }
  }
  out.hold(level_, until);
  lastUntil_ = until;
}

void Ay38912::saveState(std::vector<uint8_t>& out) const {
  StateWriter w(out);
  for (uint8_t r : regs_) w.put(r);
  w.put(selected_);
  for (const Tone& t : tones_) {
    w.put(t.count);
    w.put(static_cast<uint8_t>(t.high));
  }
  w.put(noiseCount_);
  w.put(noiseShiftRegister_);
  w.put(envelopeCount_);
  w.put(envelopeStep_);
  w.put(static_cast<uint8_t>(envelopeRising_));
  w.put(static_cast<uint8_t>(envelopeHolding_));
  w.put(envelopeLevel_);
  // Where the chip stands within its current step; the next advanceTo takes it up there.
  w.put(timeBaseSet_ ? stepUnits_ - (nextStep_ - lastUntil_) : phaseIntoStep_);
}

bool Ay38912::loadState(const uint8_t* data, std::size_t size, uint64_t savedStepUnits) {
  StateReader r(data, size);
  std::array<uint8_t, 16> regs{};
  for (uint8_t& v : regs) r.get(v);
  uint8_t selected = 0;
  r.get(selected);
  std::array<Tone, 3> tones{};
  for (Tone& t : tones) {
    uint8_t high = 0;
    r.get(t.count);
    r.get(high);
    t.high = high != 0;
  }
  uint32_t noiseCount = 0, shiftRegister = 0, envelopeCount = 0;
  uint8_t envelopeStep = 0, rising = 0, holding = 0, envelopeLevel = 0;
  uint64_t phase = 0;
  r.get(noiseCount);
  r.get(shiftRegister);
  r.get(envelopeCount);
  r.get(envelopeStep);
  r.get(rising);
  r.get(holding);
  r.get(envelopeLevel);
  r.get(phase);
  if (savedStepUnits != 0 && savedStepUnits != stepUnits_) {
    if (phase >= savedStepUnits) return false;
    phase = phase * stepUnits_ / savedStepUnits;
  }
  if (!r.ok() || !r.atEnd() || envelopeStep > 15 || envelopeLevel > 15 || phase >= stepUnits_ ||
      (shiftRegister & ~0x1FFFFu) != 0 || shiftRegister == 0) {
    return false;
  }
  for (int i = 0; i < 16; ++i) regs_[i] = regs[i] & registerMask(i);
  selected_ = selected;
  tones_ = tones;
  noiseCount_ = noiseCount;
  noiseShiftRegister_ = shiftRegister;
  envelopeCount_ = envelopeCount;
  envelopeStep_ = envelopeStep;
  envelopeRising_ = rising != 0;
  envelopeHolding_ = holding != 0;
  envelopeLevel_ = envelopeLevel;
  phaseIntoStep_ = phase;
  timeBaseSet_ = false;
  derive();
  level_ = computeLevel();
  return true;
}

}  // namespace zx81
