#pragma once

// The emulator, headless and unpaced unless asked, with a key script typed from start-up;
// for timing the emulated machine against the real one's published figures.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/HeadlessHost.h"
#include "shell/Emulator.h"
#include "shell/KeyScript.h"

namespace zx81 {

class TypedSession {
 public:
  static constexpr uint16_t kFrames = 0x4034;
  static constexpr uint16_t kPpc = 0x4007;          // the line the program is running
  static constexpr uint16_t kMargin = 0x4028;
  static constexpr uint16_t kCommandDone = 0x04CC;  // where the ROM goes once a command has ended

  // trap: the text-row trap's whole-row path. Exits with a message when the script or the
  // ROM is unusable: a benchmark without them measures nothing.
  TypedSession(const std::string& rom, const std::string& typed, bool trap = true,
               EmulatorOptions options = {}) {
    const KeyScriptParse parse = parseKeyScript(typed);
    if (!parse.error.empty()) {
      std::fprintf(stderr, "bad key script: %s\n", parse.error.c_str());
      std::exit(1);
    }
    script_ = std::make_unique<KeyScript>(parse.strokes);
    options.romPath = rom;
    emulator_ = std::make_unique<Emulator>(host, options, script_.get());
    emulator_->startUp();
    if (machine().romBytesRead != 8192) {
      std::fprintf(stderr, "cannot read an 8 KB ROM from %s\n", rom.c_str());
      std::exit(1);
    }
    machine().textRowTrapEnabled = trap;
  }

  Zx81Machine& machine() { return emulator_->machine(); }
  Emulator& emulator() { return *emulator_; }
  uint16_t word(uint16_t a) {
    return static_cast<uint16_t>(machine().cpu.memory.bytes[a] | (machine().cpu.memory.bytes[a + 1] << 8));
  }
  bool typingDone() const { return script_->finished(); }

  // One scan line as the main loop runs it; watch sees the PC before every step.
  template <class Watch>
  void scanLine(Watch&& watch) {
    Zx81Machine& m = machine();
    while (m.cpu.tStateCounter < kScanLineTStates) {
      watch(m.cpu.regs.PC);
      m.runInstruction();
    }
    m.finishScanLine();
    if ((m.state.scanLineCounter & 255) == 0) emulator_->atBlockPoint();
  }
  void lines(uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) scanLine([](uint16_t) {});
  }
  // Scan lines as the main loop runs them, block points included: the speed a user gets.
  void run(uint64_t n) {
    Zx81Machine& m = machine();
    for (uint64_t i = 0; i < n; ++i) {
      emulator_->runScanLine();
      if ((m.state.scanLineCounter & 255) == 0) emulator_->atBlockPoint();
    }
  }
  void untilTyped(double settleSeconds) {
    while (!script_->finished()) lines(256);
    lines(static_cast<uint64_t>(settleSeconds * kScanLinesPerSecond));
  }

  // FRAMES counted down per emulated second over the next few seconds.
  double framesPerSecond(double seconds = 8) {
    uint16_t last = word(kFrames);
    uint64_t counted = 0;
    for (uint64_t i = 0; i < static_cast<uint64_t>(seconds * kScanLinesPerSecond); ++i) {
      lines(1);
      if (word(kFrames) != last) ++counted;
      last = word(kFrames);
    }
    return static_cast<double>(counted) / seconds;
  }

  // After the script has typed RUN's NEWLINE: emulated seconds from the start of the
  // program's first line to the end of the command, as a stopwatch would time it; -1 when
  // it does not end within the limit.
  double timeProgram(uint16_t firstLine, double limitSeconds = 400) {
    bool running = false;
    bool done = false;
    uint64_t started = 0;
    uint64_t line = 0;
    const auto limit = static_cast<uint64_t>(limitSeconds * kScanLinesPerSecond);
    for (; line < limit && !done; ++line) {
      scanLine([&](uint16_t pc) { done = done || (running && pc == kCommandDone); });
      if (!running && word(kPpc) == firstLine) {
        running = true;
        started = line;
      }
    }
    return done ? static_cast<double>(line - started) / kScanLinesPerSecond : -1;
  }

  HeadlessHost host;

 private:
  std::unique_ptr<KeyScript> script_;
  std::unique_ptr<Emulator> emulator_;
};

}  // namespace zx81
