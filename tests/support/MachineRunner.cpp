#include "support/MachineRunner.h"

#include <cctype>

#include "host/ScanCodes.h"
#include "support/ScreenReader.h"

namespace zx81::test {

namespace {

// Records the skip (or failure) in the current test; a constructor cannot return through
// the macro itself.
void requireSharedRom() { ZX81_REQUIRE_ROM(); }

}  // namespace

void TestHooks::presentFrame() {
  ++framesPresented;
  if (machine) lastFrame = machine->backBuffer;
}

void TestHooks::illegalInstruction() {
  const uint16_t pc = machine ? machine->cpu.regs.PC : 0;
  throw IllegalInstructionStop("illegal instruction before PC " + std::to_string(pc));
}

MachineRunner::MachineRunner(const std::string& romPath) : machine(keys, hooks) {
  hooks.machine = &machine;
  machine.romPath = romPath;
  reset();
  if (romPath == sharedRomPath()) requireSharedRom();
}

void MachineRunner::reset() {
  machine.resetMachine();
  machine.rebuildKeyboardRows();
}

void MachineRunner::runScanLines(uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    while (machine.cpu.tStateCounter < kScanLineTStates) machine.runInstruction();  // in machine.cpuMode
    machine.finishScanLine();
    if (machine.state.scanLineCounter % 256 == 0) {
      // The main loop's block point: the devices brought up to date, the keys taken in.
      machine.catchUpDevices();
      machine.rebuildKeyboardRows();
    }
  }
}

bool MachineRunner::runUntil(const std::function<bool()>& done, uint64_t maxFrames) {
  for (uint64_t frame = 0; frame < maxFrames; ++frame) {
    if (done()) return true;
    runFrames(1);
  }
  return done();
}

void MachineRunner::tapKeys(const std::vector<uint8_t>& scanCodes, uint32_t holdLines,
                            uint32_t releaseLines) {
  for (uint8_t code : scanCodes) press(code);
  runScanLines(holdLines);
  for (uint8_t code : scanCodes) release(code);
  runScanLines(releaseLines);
}

namespace {

constexpr uint8_t kLetterCodes[26] = {
    scan::A, scan::B, scan::C, scan::D, scan::E, scan::F, scan::G, scan::H, scan::I,
    scan::J, scan::K, scan::L, scan::M, scan::N, scan::O, scan::P, scan::Q, scan::R,
    scan::S, scan::T, scan::U, scan::V, scan::W, scan::X, scan::Y, scan::Z};

// The ZX81 key with a PC scan code of its own: letters, digits, space, NEWLINE, full stop.
uint8_t plainKey(char c) {
  const unsigned char u = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
  if (u >= 'A' && u <= 'Z') return kLetterCodes[u - 'A'];
  if (u >= '1' && u <= '9') return static_cast<uint8_t>(scan::Digit1 + (u - '1'));
  if (u == '0') return scan::Digit0;
  if (u == ' ') return scan::Space;
  if (u == '\n') return scan::Enter;
  if (u == '.') return scan::FullStop;
  return 0;
}

// The key that SHIFT turns into the symbol.
char shiftedKeyFor(char symbol) {
  switch (symbol) {
    case '"': return 'P';
    case '+': return 'K';
    case '-': return 'J';
    case '=': return 'L';
    case ':': return 'Z';
    case ';': return 'X';
    case '?': return 'C';
    case '/': return 'V';
    case '*': return 'B';
    case '<': return 'N';
    case '>': return 'M';
    case ',': return '.';
    case '(': return 'I';
    case ')': return 'O';
    case '$': return 'U';
    default: return 0;
  }
}

}  // namespace

void MachineRunner::type(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool shifted = false;
    if (c == '^' && i + 1 < text.size()) {
      c = text[++i];
      shifted = true;
    } else if (const char key = shiftedKeyFor(c)) {
      c = key;
      shifted = true;
    }
    const uint8_t code = plainKey(c);
    if (code == 0) throw std::invalid_argument(std::string("no ZX81 key for '") + c + "'");
    if (shifted) {
      tapKeys({scan::RightShift, code});
    } else {
      tapKeys({code});
    }
    // After NEWLINE the ROM enters the line and lists the program again; keys typed
    // meanwhile would be lost.
    if (code == scan::Enter) runFrames(kFramesAfterNewline);
  }
}

std::vector<std::string> MachineRunner::screenText() const {
  return readScreenText(machine, hooks.lastFrame);
}

std::string MachineRunner::screen() const { return joinScreenText(screenText()); }

}  // namespace zx81::test
