#pragma once

// The ZX81's own sound: the level it sends to the cassette and the television, high while
// vertical sync is on. The machine switches it as it switches the sync (an IN from an
// even port on, any OUT that ends the sync off), so a 1-bit routine that toggles it at a
// steady rate plays a tone on the bare machine; the picture's own sync is a 50 Hz buzz.

#include "machine/devices/Device.h"
#include "machine/devices/sound/SampleIntegrator.h"
#include "machine/devices/sound/StateBytes.h"

namespace zx81 {

class SyncSound final : public Device, public SoundSource {
 public:
  static constexpr int32_t kOnLevel = 8000;

  const char* name() const override { return "sync"; }
  bool watchesSync() const override { return true; }
  void reset(TState now) override { catchUp(now); }
  void syncChanged(bool on, TState now) override {
    catchUp(now);
    on_ = on;
  }
  void catchUp(TState now) override {
    const uint64_t units = soundUnits(now);
    if (!started_) {
      output_.restartAt(units);
      started_ = true;
    }
    output_.hold(on_ ? kOnLevel : 0, units);
  }
  SampleIntegrator& soundOutput() override { return output_; }
  bool on() const { return on_; }

  void saveState(std::vector<uint8_t>& out) const override { StateWriter(out).put(uint8_t{on_}); }
  bool loadState(const uint8_t* data, std::size_t size, uint32_t version) override {
    if (version != 1 || size != 1 || data[0] > 1) return false;
    on_ = data[0] != 0;
    return true;
  }

 private:
  SampleIntegrator output_;
  bool started_ = false;
  bool on_ = false;
};

}  // namespace zx81
