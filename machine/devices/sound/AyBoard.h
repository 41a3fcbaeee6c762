#pragma once

// What the AY boards share: the chip, its signal integrated into output samples, brought up
// to the machine's clock before each bus access and at each block point.

#include <cstdint>
#include <vector>

#include "machine/devices/Device.h"
#include "machine/devices/sound/Ay38912.h"
#include "machine/devices/sound/SampleIntegrator.h"

namespace zx81 {

class AyBoard : public Device, public SoundSource {
 public:
  explicit AyBoard(uint32_t clockHz) : chip_(clockHz) {}

  void reset(TState now) override {
    bringTo(now);
    chip_.reset();
  }
  void catchUp(TState now) override { bringTo(now); }
  SampleIntegrator& soundOutput() override { return output_; }

  const Ay38912& chip() const { return chip_; }

  void saveState(std::vector<uint8_t>& out) const override { chip_.saveState(out); }
  bool loadState(const uint8_t* data, std::size_t size, uint32_t version) override {
    return version == 1 && chip_.loadState(data, size);
  }

 protected:
  void bringTo(TState now) {
    const uint64_t units = soundUnits(now);
    if (!started_) {
      output_.restartAt(units);
      started_ = true;
    }
    // While nobody listens the generators stand still: their signal is wanted by no one,
    // and the registers still take every write.
    if (output_.listening()) chip_.advanceTo(units, output_);
    else chip_.standStillTo(units, output_);
  }
  void select(uint8_t value, TState now) {
    bringTo(now);
    chip_.selectRegister(value);
  }
  void write(uint8_t value, TState now) {
    bringTo(now);
    chip_.writeData(value);
  }

 private:
  Ay38912 chip_;
  SampleIntegrator output_;
  bool started_ = false;
};

// The ZonX-81 type board on I/O ports, its AY at the CPU clock / 2. It decodes A0-A3 high
// and A5 low (no ZX81 port and none the ROM writes: 0xFD, 0xFE and 0xFF all fail it), A7
// choosing the latch: high (0xCF, and 0xDF since A4 is not decoded) selects the register,
// low (0x0F) writes the data. It has no read path.
class ZonxBoard final : public AyBoard {
 public:
  static constexpr uint32_t kClockHz = 1625000;
  ZonxBoard() : AyBoard(kClockHz) {}
  const char* name() const override { return "zonx"; }
  bool writesPorts() const override { return true; }
  static bool decodes(uint16_t port) { return (port & 0x2F) == 0x0F; }
  void writePort(uint16_t port, uint8_t value, TState now) override {
    if (!decodes(port)) return;
    if (port & 0x80) select(value, now);
    else write(value, now);
  }
};

// The Quicksilva board, memory-mapped over the top of the 16K RAM: a write to 0x7FFF
// selects the register, one to 0x7FFE takes the data. Its AY runs from its own 1.6 MHz.
class QuicksilvaBoard final : public AyBoard {
 public:
  static constexpr uint32_t kClockHz = 1600000;
  static constexpr uint16_t kDataAddress = 0x7FFE;
  static constexpr uint16_t kSelectAddress = 0x7FFF;
  QuicksilvaBoard() : AyBoard(kClockHz) {}
  const char* name() const override { return "quicksilva"; }
  std::vector<AddressWindow> writeWindows() const override {
    return {{kDataAddress, kSelectAddress}};
  }
  void writeMemory(uint16_t address, uint8_t value, TState now) override {
    if (address == kSelectAddress) select(value, now);
    else write(value, now);
  }
};

}  // namespace zx81
