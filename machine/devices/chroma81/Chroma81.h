#pragma once

// The Chroma 81 colour interface: a control latch at port 0x7FEF that the display reads
// (colour on, mode, border colour; see ChromaColours.h), and a port read that shows it is
// there. Its RAM (16K at 0xC000, 8K at 0x2000) is the machine's own RAM from 16K up, which
// is why it is fitted only to those machines.

#include "machine/devices/Device.h"

namespace zx81 {

class Chroma81 final : public Device {
 public:
  // The interface decodes the low address byte: 0xEF, which no ZX81 part answers (A0 set),
  // the printer (A2 low) or the sound boards' ports do not share.
  static constexpr uint8_t kPortLow = 0xEF;
  // The bit an IN from the port clears: software tests it to find the interface.
  static constexpr uint8_t kPresentBit = 0x40;

  const char* name() const override { return "chroma81"; }
  bool readsPorts() const override { return true; }
  bool writesPorts() const override { return true; }
  const uint8_t* colourControl() const override { return &control_; }

  void reset(TState now) override;
  void readPort(uint16_t port, uint8_t& value, TState now) override;
  void writePort(uint16_t port, uint8_t value, TState now) override;

  void saveState(std::vector<uint8_t>& out) const override;
  bool loadState(const uint8_t* data, std::size_t size, uint32_t version) override;

  uint8_t control() const { return control_; }

 private:
  uint8_t control_ = 0;  // %00EMIGRB; colour is off after reset
};

}  // namespace zx81
