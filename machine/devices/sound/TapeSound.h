#pragma once

// The tape as it plays, heard as the ZX81 hears it: the level of its EAR input, bit 7 of
// every even-port read while the deck plays, held from one read to the next. A LOAD reads
// without pause, so its noise is the tape's own signal; nothing plays when nothing reads.

#include "machine/devices/Device.h"
#include "machine/devices/sound/SampleIntegrator.h"
#include "machine/devices/sound/StateBytes.h"

namespace zx81 {

class TapeSound final : public Device, public SoundSource {
 public:
  static constexpr int32_t kSignalLevel = 6000;

  const char* name() const override { return "tape"; }
  bool readsPorts() const override { return true; }
  void reset(TState now) override { catchUp(now); }
  void readPort(uint16_t port, uint8_t& value, TState now) override {
    if (port & 1) return;
    catchUp(now);
    signal_ = (value & 0x80) != 0;
  }
  void catchUp(TState now) override {
    const uint64_t units = soundUnits(now);
    if (!started_) {
      output_.restartAt(units);
      started_ = true;
    }
    output_.hold(signal_ ? kSignalLevel : 0, units);
  }
  SampleIntegrator& soundOutput() override { return output_; }

  void saveState(std::vector<uint8_t>& out) const override { StateWriter(out).put(uint8_t{signal_}); }
  bool loadState(const uint8_t* data, std::size_t size, uint32_t version) override {
    if (version != 1 || size != 1 || data[0] > 1) return false;
    signal_ = data[0] != 0;
    return true;
  }
  bool signal() const { return signal_; }

 private:
  SampleIntegrator output_;
  bool started_ = false;
  bool signal_ = false;
};

}  // namespace zx81
