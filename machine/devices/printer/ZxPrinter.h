#pragma once

// The ZX Printer: a belt with two styli that cross the aluminium-coated paper one after
// the other, an encoder disc that gives 256 pulses across the 92 mm print width, and one
// port answering every address with A2 low.
//
//   OUT  bit 7 stylus power, bit 2 = 1 stops the motor, bit 1 = 1 slow (while running).
//   IN   bit 7 latched "stylus at the paper's start" (high too while the stylus is
//        powered), bit 6 = 0 (the printer is there), bit 0 latched encoder pulse; bits
//        1-5 read 1. Any OUT clears both latches.
//
// On an even port with A2 low (0xFA, say) the ULA drives the keyboard bits as well; both
// pull the data bus and a low wins, so the printer's bits 0, 6 and 7 are ANDed with the
// keyboard's.
//
// The belt moves in emulated time. One pass of a stylus is 384 encoder periods: 256 on the
// paper and 128 off it. Sinclair's printer manual says a stylus is on the paper about 32 ms
// and off it about 16 ms at full speed, so an encoder period is 32 ms / 256 = 125 us, 406
// T-states, and a pass 155,904 T-states (48 ms). The other figures published disagree: the
// same manual also gives "about 60 us" between pulses, and a later description about 250
// T-states (77 us); Sinclair advertised about 50 characters a second. The manual's times
// on and off the paper are taken because the advertised speed supports them (an LPRINT
// line comes out at about 70 characters a second with them, at 110 with 250 T-states, and
// faster still with 60 us). No figure is published for the slow speed; it is taken here as
// half the full speed, 812 T-states a period. The paper moves up one dot line for each
// pass: a dot line begins when a stylus reaches the paper's edge (the start latch) and its
// dot k is the stylus power at encoder pulse k + 1 of the pass, pulse 0 coming 150 T-states
// after the edge at full speed (300 at slow speed). A program gets the dots it means by
// sending dot k between pulses k and k + 1, as the ROM does: its loop sends dot 0 some
// 230-330 T-states after it sees the edge, past pulse 0, and every later dot just after a
// pulse, so its COPY comes out dot for dot.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/devices/Device.h"

namespace zx81 {

class ZxPrinter final : public Device {
 public:
  static constexpr int kDotsPerLine = 256;
  static constexpr int kBytesPerLine = kDotsPerLine / 8;
  using DotLine = std::array<uint8_t, kBytesPerLine>;  // bit 7 of byte 0 is the leftmost dot

  // Belt positions are counted in units of half a T-state at full speed (one T-state at
  // slow speed), so that both speeds move a whole number of units a T-state.
  static constexpr uint32_t kFastPulseTStates = 406;
  static constexpr uint32_t kUnitsPerPulse = 2 * kFastPulseTStates;
  static constexpr uint32_t kPulsesPerPass = 384;
  static constexpr uint32_t kPassUnits = kPulsesPerPass * kUnitsPerPulse;
  static constexpr uint32_t kFirstPulseUnits = 300;
  static constexpr uint32_t kSlowPulseTStates = kUnitsPerPulse;
  // A sheet longer than this takes no more dot lines (a runaway motor stops growing it).
  static constexpr std::size_t kMaxDotLines = 65536;

  // PRBUFF: the ROM's printer buffer, 32 characters and a NEWLINE.
  static constexpr uint16_t kPrinterBuffer = 0x403C;
  static constexpr uint16_t kCharacterSet = 0x1E00;

  const char* name() const override { return "zx-printer"; }
  bool readsPorts() const override { return true; }
  bool writesPorts() const override { return true; }
  void seeMemory(const uint8_t* memory) override { memory_ = memory; }

  void reset(TState now) override;
  void readPort(uint16_t port, uint8_t& value, TState now) override;
  void writePort(uint16_t port, uint8_t value, TState now) override;
  void catchUp(TState now) override { advance(now); }

  // Version 2: 406 T-states a pulse; version 1, 250, still loads.
  uint32_t stateVersion() const override { return 2; }
  void saveState(std::vector<uint8_t>& out) const override;
  bool loadState(const uint8_t* data, std::size_t size, uint32_t version) override;

  // ---- what was printed ----
  // The dot lines of the current sheet, top first; the last may still be being printed.
  const std::vector<DotLine>& sheet() const { return sheet_; }
  // Dot lines that a stylus has finished (or will not print more of while the motor is
  // stopped).
  std::size_t finishedDotLines() const;
  // Dot lines that did not fit on the full sheet since it was started.
  uint64_t droppedDotLines() const { return dropped_; }
  // The text of every line the ROM printed from its buffer (LPRINT, LLIST), in ZX81
  // characters translated as program names are (CharToAsciiTable), trailing spaces
  // removed. Kept across sheets.
  const std::vector<std::string>& textLines() const { return text_; }
  // Takes the sheet so far and starts a fresh one; a line being printed goes on on the new
  // sheet.
  std::vector<DotLine> takeSheet();

  bool motorRunning() const { return motorOn_; }
  // Belt position within a pass, in units (see kUnitsPerPulse); for tests.
  uint32_t beltPosition() const { return position_; }

 private:
  void advance(TState now);
  void onPulse(uint32_t index);
  void onPaperEdge();
  void beginRun();
  void endRun();
  bool runMatchesBuffer() const;

  const uint8_t* memory_ = nullptr;
  // Output latches.
  bool motorOn_ = false;
  bool slow_ = false;
  bool stylus_ = false;
  // Input latches.
  bool startLatch_ = false;
  bool pulseLatch_ = false;

  uint32_t position_ = kFirstPulseUnits + 300 * kUnitsPerPulse;  // parked off the paper
  TState lastTime_ = 0;
  bool clockKnown_ = false;  // false after a load: the next call only sets the reference
  bool lineOnPaper_ = false;  // the current pass has a dot line on the sheet

  std::vector<DotLine> sheet_;
  uint64_t dropped_ = 0;
  std::vector<std::string> text_;

  // The motor's current run, for recovering text: the dot lines it printed and the
  // buffer as it stood when the motor started.
  std::size_t runFirstLine_ = 0;
  uint64_t runLines_ = 0;
  std::array<uint8_t, 33> runBuffer_{};
  bool runBufferKnown_ = false;
};

}  // namespace zx81
