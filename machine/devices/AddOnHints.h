#pragma once

// Watches what a program does for signs that it wants an add-on that is not fitted, and
// says so once, naming the option that fits it. It changes nothing: the machine runs on as
// it was configured. Fitted as a watcher (Devices::fitWatcher), so no snapshot holds it.
//
// - The Chroma 81: a write to its port (as Chroma81 decodes it) that switches colour on.
// - The CHR$128 board: I at 0x21-0x3F with bit 0 set (the board's 128-character mode) at a
//   block point while the picture runs (vertical sync came and went since the last one).
// - The Quicksilva sound board: data written to at least three AY registers through 0x7FFF
//   and 0x7FFE, one of them an amplitude (8-10). A select and a data byte count only when
//   written by different instructions: a PUSH or a CALL with the stack at 0x8000 writes
//   both in one (and LD (0x7FFE),HL the other way round), and return addresses into the
//   ROM look like register numbers.
//
// Only what is not fitted is watched; a device that is watched for nothing is not fitted at
// all, so the hints cost nothing with every board there.

#include "machine/devices/Device.h"

namespace zx81 {

class AddOnHints final : public Device {
 public:
  struct Watch {
    bool chroma81 = false;
    bool chr128 = false;
    bool quicksilva = false;
    bool any() const { return chroma81 || chr128 || quicksilva; }
  };
  explicit AddOnHints(Watch watch) : watch_(watch) {}

  static constexpr const char* kChroma81Hint =
      "this program drives the Chroma 81 colour interface: try --chroma";
  static constexpr const char* kChr128Hint =
      "this program uses the CHR$128 character board: try --udg chr128";
  static constexpr const char* kQuicksilvaHint =
      "this program plays the Quicksilva sound board: try --sound quicksilva";

  const char* name() const override { return "hints"; }
  bool writesPorts() const override { return watch_.chroma81; }
  std::vector<AddressWindow> writeWindows() const override;
  bool watchesSync() const override { return watch_.chr128; }
  void seeRegisters(const Z80Registers& registers) override { registers_ = &registers; }
  void sayThrough(Say say) override { say_ = std::move(say); }

  void writePort(uint16_t port, uint8_t value, TState now) override;
  void writeMemory(uint16_t address, uint8_t value, TState now) override;
  void syncChanged(bool on, TState now) override;
  void catchUp(TState now) override;

 private:
  void tell(bool& said, const char* hint);
  void checkQuicksilva();

  Watch watch_;
  const Z80Registers* registers_ = nullptr;
  Say say_;
  bool saidChroma81_ = false;
  bool saidChr128_ = false;
  bool saidQuicksilva_ = false;
  // The Quicksilva addresses: the register last selected and when, and the registers that
  // took data since (a bit each).
  uint8_t selected_ = 0xFF;
  TState selectedAt_ = 0;
  uint16_t registersWritten_ = 0;
  // The last data write: when, the register it counted first, and whether the count is
  // still to be judged (the same instruction may yet write the select).
  TState dataAt_ = ~TState{0};
  uint16_t lastCounted_ = 0;
  bool pendingCheck_ = false;
  bool syncSeen_ = false;
};

}  // namespace zx81
