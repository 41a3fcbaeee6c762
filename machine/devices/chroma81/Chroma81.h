#pragma once

// The Chroma 81 colour interface: a control latch at port 0x7FEF that the display reads
// (colour on, mode, border colour; see ChromaColours.h), and a port read that shows it is
// there. Its RAM (16K at 0xC000, 8K at 0x2000) is the machine's own RAM from 16K up, which
// is why it is fitted only to those machines.

#include "machine/devices/Device.h"

namespace zx81 {

class Chroma81 final : public Device {
 public:
  // The published port is 0x7FEF. Neither the interface's technical description (Paul
  // Farrow's, version 1.13) nor the summaries of its ports say which address lines it
  // decodes, so the low byte alone is decoded here: 0xEF, which no ZX81 part answers (A0
  // set) and which the printer (A2 low) and the sound boards' ports do not share.
  static constexpr uint8_t kPortLow = 0xEF;
  // The bit an IN from the port clears: software tests it to find the interface.
  static constexpr uint8_t kPresentBit = 0x40;
  // E of %00EMIGRB.
  static constexpr uint8_t kColourOnBit = 0x20;
  static constexpr bool decodes(uint16_t port) { return (port & 0xFF) == kPortLow; }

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
