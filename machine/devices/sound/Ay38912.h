#pragma once

// The General Instrument AY-3-8912 sound generator: three square-wave tone channels, one
// noise generator, a mixer, 4-bit amplitudes on the chip's logarithmic scale and the
// envelope generator, and the one I/O port of the 28-pin package; or, built with both
// ports, the AY-3-8910, the same chip in the 40-pin package with I/O port B as well. Its signal is made in
// emulated time: advanceTo runs the generators from one event (an output edge, a noise
// shift, an envelope step) to the next, so a chip that holds still costs nothing.
//
// The internal step is 8 input clocks: a tone counter counts steps (frequency =
// clock / (16 × period)); the noise and envelope counters count pairs of steps (noise
// shifts at clock / (16 × period), an envelope level lasts 16 × period clocks, a whole ramp
// 256 × period).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/devices/sound/SampleIntegrator.h"

namespace zx81 {

class Ay38912 {
 public:
  // The output of one channel at full amplitude (level 15); the three add up.
  static constexpr int32_t kChannelFullScale = 7000;
  // The amplitude of each 4-bit level: 0 is silence, each step above it about 3 dB.
  static const std::array<int32_t, 16> kLevelAmplitudes;

  // Which package: the 28-pin AY-3-8912 (port A only) or the 40-pin AY-3-8910 (A and B).
  enum class Package : uint8_t { Ay38912, Ay38910 };

  explicit Ay38912(uint32_t clockHz, Package package = Package::Ay38912);

  uint32_t clockHz() const { return clockHz_; }
  // Length of the internal step in sound units.
  uint64_t stepUnits() const { return stepUnits_; }

  // RESET: every register 0 (all channels silent); the generators restart.
  void reset();

  // The bus: the address latch takes a register number; the chip answers only numbers
  // 0-15 (the upper four address bits must be 0), later data writes go nowhere otherwise.
  void selectRegister(uint8_t value) { selected_ = value; }
  uint8_t selectedRegister() const { return selected_; }
  void writeData(uint8_t value) {
    if (selected_ < 16) writeRegister(selected_, value);
  }
  uint8_t readData() const { return selected_ < 16 ? readRegister(selected_) : 0xFF; }

  // A register as the chip gives it back: bits a register does not have read as 0; an I/O
  // port reads its pins (pulled up: 0xFF) while it is an input and its latch while it is an
  // output; register 15 of the 28-pin package, which has no port B, reads 0xFF.
  uint8_t readRegister(int index) const;
  void writeRegister(int index, uint8_t value);

  // Runs the generators up to the time until (sound units), holding the output in out.
  // The first call (and the first after loadState) takes the time base from out's position.
  void advanceTo(uint64_t until, SampleIntegrator& out);
  // Moves the time base to until without running the generators (their signal is not
  // wanted); the next advanceTo goes on from there.
  void standStillTo(uint64_t until, SampleIntegrator& out) {
    out.hold(level_, until);
    timeBaseSet_ = false;
    phaseIntoStep_ = 0;
  }
  // The current output (sum of the three channels).
  int32_t output() const { return level_; }
  uint8_t envelopeLevel() const { return envelopeLevel_; }

  // The registers and the generators' positions; the time base is taken again from the
  // next advanceTo, at the same point within a step.
  void saveState(std::vector<uint8_t>& out) const;
  // savedStepUnits: the step length of the chip that saved the bytes, when its clock was
  // another (0: this chip's); the position within the step is taken over in proportion.
  bool loadState(const uint8_t* data, std::size_t size, uint64_t savedStepUnits = 0);

 private:
  struct Tone {
    uint32_t count = 0;
    bool high = false;
  };

  uint8_t registerMask(int index) const;
  uint32_t tonePeriod(int channel) const;
  uint32_t noisePeriodSteps() const;
  uint32_t envelopePeriodSteps() const;
  bool channelCanSound(int channel) const;
  void restartEnvelope();
  void stepEnvelope(uint64_t steps);
  // Steps until the next event that can change the output, at least 1.
  uint64_t stepsToNextEvent() const;
  void runSteps(uint64_t steps);
  int32_t computeLevel() const;
  // What the event loop reads, worked out again at each register write.
  void derive();

  uint32_t clockHz_;
  uint64_t stepUnits_;
  Package package_;

  std::array<uint8_t, 16> regs_{};
  uint8_t selected_ = 0;

  std::array<Tone, 3> tones_{};
  uint32_t noiseCount_ = 0;
  uint32_t noiseShiftRegister_ = 1;  // 17 bits; its bit 0 is the noise output
  uint32_t envelopeCount_ = 0;
  uint8_t envelopeStep_ = 0;  // 0-15 within a ramp
  bool envelopeRising_ = false;
  bool envelopeHolding_ = false;
  uint8_t envelopeLevel_ = 0;
  int32_t level_ = 0;
  std::array<uint32_t, 3> tonePeriods_{1, 1, 1};
  uint32_t noisePeriod_ = 2;
  uint32_t envelopePeriod_ = 2;
  uint8_t toneEvents_ = 0;  // channels whose tone edges change the output
  uint8_t noiseHearers_ = 0;  // channels that sound and have the noise on
  bool noiseAlwaysOpen_ = false;  // one of them has its tone off
  bool envelopeEvents_ = false;

  bool timeBaseSet_ = false;
  uint64_t nextStep_ = 0;        // time of the next internal step
  uint64_t lastUntil_ = 0;       // where the last advanceTo ended
  uint64_t phaseIntoStep_ = 0;   // from a loaded state, until the next advanceTo
};

}  // namespace zx81
