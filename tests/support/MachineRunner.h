#pragma once

// Runs a Zx81Machine with the ROM the way the main loop does (instructions until the
// T-state counter reaches a scan line's 207, the scan-line end, the keyboard rebuilt every 256 lines),
// and types on its keyboard through PC scan codes held for whole frames.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/Host.h"
#include "machine/Zx81Machine.h"
#include "support/SharedInputs.h"

namespace zx81::test {

inline constexpr uint32_t kScanLinesPerFrame = 310;
// Long enough for the ROM to take a key once even while it redraws after the last one,
// and released long enough before the next (four frames each are too short for a RUN
// typed over a loaded program's listing).
inline constexpr uint32_t kKeyHoldLines = 6 * kScanLinesPerFrame;
inline constexpr uint32_t kKeyReleaseLines = 8 * kScanLinesPerFrame;
// The ROM lists the program again after a NEWLINE: a screen full of lines takes it two
// seconds.
inline constexpr uint32_t kFramesAfterNewline = 125;

struct IllegalInstructionStop : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TestHooks : public MachineHooks {
 public:
  const Zx81Machine* machine = nullptr;
  uint64_t framesPresented = 0;
  BackBuffer lastFrame{};  // the BackBuffer as the last presentFrame saw it

  std::vector<std::string> fileProblems;  // what reportFileProblem was told, in order

  void presentFrame() override;
  [[noreturn]] void illegalInstruction() override;
  void reportFileProblem(const std::string& message) override { fileProblems.push_back(message); }
  std::vector<std::string> hints;  // what addOnHint was told, in order
  void addOnHint(const std::string& hint) override { hints.push_back(hint); }
};

class MachineRunner {
 public:
  // Resets the machine with the given ROM and builds its keyboard rows. Made for a test
  // with the shared ROM, it marks the test skipped when that ROM is missing (see
  // SharedInputs.h); that ends a fixture's test before its body, but a plain TEST that
  // makes a runner must say ZX81_REQUIRE_ROM() first, since a skip here cannot return
  // from the caller. The test command's run without the ROM finds one that does not.
  explicit MachineRunner(const std::string& romPath = sharedRomPath());

  KeyStateTable keys{};
  TestHooks hooks;
  Zx81Machine machine;

  void reset();
  void runScanLines(uint64_t count);
  void runFrames(uint64_t count) { runScanLines(count * kScanLinesPerFrame); }
  // Runs whole frames until the predicate holds; false when maxFrames pass first.
  bool runUntil(const std::function<bool()>& done, uint64_t maxFrames);

  void press(uint8_t scanCode) { keys[scanCode & 0x7F] = 0x80; }
  void release(uint8_t scanCode) { keys[scanCode & 0x7F] = 0; }
  // Holds the keys together for holdLines, then releases them for releaseLines.
  void tapKeys(const std::vector<uint8_t>& scanCodes, uint32_t holdLines = kKeyHoldLines,
               uint32_t releaseLines = kKeyReleaseLines);

  // Types on the ZX81 keyboard: letters (either case), digits, space, '\n' (NEWLINE), '.',
  // the symbols that SHIFT gives (" + - = : ; ? / * < > , ( ) $), and '^' followed by a key
  // for SHIFT with that key (^4 is TO, ^F is FAST, ^D is SLOW, ^0 is RUBOUT).
  void type(const std::string& keys);

  // The last presented frame as text (see ScreenReader).
  std::vector<std::string> screenText() const;
  std::string screen() const;
};

}  // namespace zx81::test
