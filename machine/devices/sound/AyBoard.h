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
  explicit AyBoard(uint32_t clockHz, Ay38912::Package package = Ay38912::Package::Ay38912)
      : chip_(clockHz, package) {}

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

  Ay38912& chipForLoading() { return chip_; }

 private:
  Ay38912 chip_;
  SampleIntegrator output_;
  bool started_ = false;
};

// The ZonX type board on I/O ports, its AY at the CPU clock / 2, with no read path. Two
// boards were published (Bi-Pak's ZON X-81 manual and later descriptions of the ZON X):
// the early ZON X-81 decodes A0-A3 high and A4 low, the later ZON X A0-A4 high; on both A7
// picks the latch, high the register select and low the data. So programs write 0xCF and
// 0x0F (the early board) or 0xDF and 0x1F (the later). This one answers both pairs: A0-A3
// high with A4 either way, A7 the latch. It also asks A5 low, which neither board decodes:
// every one of those ports has it, and it keeps the ROM's OUT to 0xFF (vertical sync, each
// frame), and 0xFD and 0xFE, from reaching the chip.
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

// The Quicksilva sound board, memory-mapped over the top of the 16K RAM: a write to 0x7FFF
// selects the register, one to 0x7FFE takes the data, and a read of 0x7FFE gives the
// selected register back. Its chip is an AY-3-8910, with both I/O ports (at least one game,
// QS Asteroids, works register 15), clocked from the ZX81's clock halved: 1.625 MHz here.
// Quicksilva's manual says 1.78977 MHz, but the board divides the edge connector's clock
// by two, as the board's published description (the QS Sound Board notes) points out.
class QuicksilvaBoard final : public AyBoard {
 public:
  static constexpr uint32_t kClockHz = 3250000 / 2;
  static constexpr uint16_t kDataAddress = 0x7FFE;
  static constexpr uint16_t kSelectAddress = 0x7FFF;
  QuicksilvaBoard() : AyBoard(kClockHz, Ay38912::Package::Ay38910) {}
  const char* name() const override { return "quicksilva"; }
  std::vector<AddressWindow> writeWindows() const override {
    return {{kDataAddress, kSelectAddress}};
  }
  uint32_t readBackAddress() const override { return kDataAddress; }
  void keepReadBackIn(uint8_t* byte) override {
    readBack_ = byte;
    showReadBack();
  }
  void reset(TState now) override {
    AyBoard::reset(now);
    showReadBack();
  }
  void writeMemory(uint16_t address, uint8_t value, TState now) override {
    if (address == kSelectAddress) select(value, now);
    else write(value, now);
    showReadBack();
  }

  // Version 1 was saved by a board clocked at 1.6 MHz; its chip's position within a step is
  // taken over in proportion.
  uint32_t stateVersion() const override { return 2; }
  bool loadState(const uint8_t* data, std::size_t size, uint32_t version) override {
    constexpr uint32_t kVersion1ClockHz = 1600000;
    bool loaded = false;
    if (version == 2) loaded = chipForLoading().loadState(data, size);
    else if (version == 1) {
      const Ay38912 old(kVersion1ClockHz, Ay38912::Package::Ay38910);
      loaded = chipForLoading().loadState(data, size, old.stepUnits());
    }
    if (loaded) showReadBack();
    return loaded;
  }

 private:
  void showReadBack() {
    if (readBack_ != nullptr) *readBack_ = chip().readData();
  }
  uint8_t* readBack_ = nullptr;
};

}  // namespace zx81
