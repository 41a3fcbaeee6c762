#include "shell/Emulator.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "host/PngWriter.h"
#include "host/SafeFiles.h"
#include "host/ScanCodes.h"
#include "machine/tape/formats/TapeFiles.h"
#include "shell/IllegalOpcode.h"
#include "shell/TapeChoice.h"
#include "shell/menu/WindowMenu.h"

namespace zx81 {

Emulator::Emulator(Host& host, EmulatorOptions options, KeyScript* script)
    : host_(host),
      options_(std::move(options)),
      script_(script),
      machine_(host.keyStates, *this),
      debugger_(machine_, host, [this] { presentFrame(); }) {
  machine_.romPath = options_.romPath;
  machine_.cpuMode = options_.cpuMode;
  machine_.tvStandard = options_.tv;
  machine_.setRamSize(options_.ramKilobytes);
  machine_.setCursorJoystick(options_.cursorJoystick);
  machine_.setJoystickInput(&host_.joystick);
  machine_.fitAddOns(options_.devices);
  attachPrinterPaper();
  host_.inputScript = script_;
  debugger_.onModalLoop = [this](bool active) {
    inDebugger_ = active;
    if (active) sound_.silence();
    updateTitle();
  };
  debugger_.onScreenshot = [this] { writeScreenshotFile(); };
  if (options_.snapshot.rewind) rewind_ = std::make_unique<RewindRing>();
  menu_ = std::make_shared<WindowMenu>(*this);
}

int Emulator::run() {
  int code = 0;
  try {
    startUp();
    mainLoop();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  return exitSequence(code);
}

void Emulator::startUp() {
  machine_.realTimeTape = options_.realTimeTape;
  if (options_.programName && !options_.snapshot.loaded) {
    const std::string problem = chooseProgramOrTape(machine_, *options_.programName, false, options_.programIsText);
    if (!problem.empty()) std::fprintf(stderr, "zx81: %s\n", problem.c_str());
    else menu_->noteOpened(*options_.programName);
  }
  if (!options_.saveTapePath.empty()) {
    std::string error;
    tapeRecorder_ = openTapeRecorder(options_.saveTapePath, error);
    if (!tapeRecorder_) std::fprintf(stderr, "zx81: --save-tape: %s\n", error.c_str());
    machine_.tapeRecorder = tapeRecorder_.get();
  }
  host_.installKeyboardHandler();
  host_.queueKeys = true;
  machine_.state.speedSetting = options_.paced ? kSpeedPaced : kSpeedUnpaced;
  initVideo();
  machine_.resetMachine();
  if (!options_.snapshot.loaded) reportRomProblems();  // the snapshot holds the ROM it ran
  sound_.volumePercent = options_.volumePercent;
  sound_.start(machine_, host_, options_.recordSoundPath);
  machine_.rebuildKeyboardRows();
  debugger_.selectRunMode(RunMode::Normal);
  if (options_.snapshot.loaded) {
    std::string error;
    if (!restoreSnapshot(*options_.snapshot.loaded, error)) {
      std::fprintf(stderr, "zx81: --snapshot: %s: %s\n", options_.snapshot.loadPath.c_str(), error.c_str());
      throw ProgramExit{2};
    }
    menu_->noteOpened(options_.snapshot.loadPath);
    // A PROGRAM beside the snapshot is what LOAD "" reads from now on.
    if (options_.programName) {
      const std::string problem = chooseProgramOrTape(machine_, *options_.programName, false, options_.programIsText);
      if (!problem.empty()) std::fprintf(stderr, "zx81: %s\n", problem.c_str());
    }
  }
  updateTitle();
}

void Emulator::reportRomProblems() {
  if (machine_.romBytesRead == 0) {
    std::error_code ignored;
    const std::string where = std::filesystem::absolute(machine_.romPath, ignored).string();
    std::fprintf(stderr,
                 "zx81: cannot read the ZX81 ROM image \"%s\" (looked for %s: %s); the "
                 "machine runs without it and shows no picture. Give the 8 KB ROM with --rom "
                 "FILE or put it in the current directory as Zx81.Rom.\n",
                 machine_.romPath.c_str(), where.c_str(),
                 machine_.romProblem.empty() ? "it is empty" : machine_.romProblem.c_str());
    titleFacts_.romProblem = "no ROM: " + machine_.romPath +
                             " not found (use --rom FILE or Zx81.Rom in the current directory)";
  } else if (machine_.romBytesRead != kRomImageBytes) {
    // Anything else is taken as it is, but it is most likely not a ZX81 ROM image.
    std::error_code error;
    const auto size = std::filesystem::file_size(machine_.romPath, error);
    const std::string bytes = std::to_string(error ? machine_.romBytesRead : size);
    std::fprintf(stderr,
                 "zx81: warning: the ROM image \"%s\" holds %s bytes, not the 8192 of a ZX81 "
                 "ROM; running it anyway\n",
                 machine_.romPath.c_str(), bytes.c_str());
    titleFacts_.romProblem = "ROM of " + bytes + " bytes, not 8192";
  }
  if (const std::string off = describeShortCutsOff(machine_.romShortCuts); !off.empty()) {
    std::fprintf(stderr, "zx81: %s: %s\n", machine_.romPath.c_str(), off.c_str());
  }
}

void Emulator::mainLoop() {
  pendingBlockPointWork();
  for (;;) {
    runScanLine();
    if ((machine_.state.scanLineCounter & 255) == 0) atBlockPoint();
  }
}

void Emulator::atBlockPoint() {
  ++blocksRun_;
  if ((options_.runForLines != 0 && blocksRun_ * 256 >= options_.runForLines) || endSignalled() != 0) {
    blockWorkPending_ = true;
    throw ProgramExit{0};
  }
  blockPointWork();
}

void Emulator::blockPointWork() {
  host_.pollEvents();
  keyLatch_.step(host_, machine_, 256);
  if (std::string dropped = host_.takeDroppedFile(); !dropped.empty()) {
    loadDroppedProgram(dropped);
  }
  if (script_ != nullptr) script_->advance(256, host_.keyStates, machine_);
  if (autoload_ != nullptr) {
    autoload_->advance(256, host_.keyStates, machine_);
    if (autoload_->finished()) autoload_.reset();
  }
  advancePaste();
  machine_.rebuildKeyboardRows();
  machine_.catchUpDevices();
  if (printerPaper_) printerPaper_->update(*printer_, host_.readClock());
  sound_.atBlockPoint(machine_.deviceClock(), machine_.state.speedSetting == kSpeedPaced,
                      framePacing_.dueTime(machine_.state.scanLineCounter), host_.readClock());
  pace();
  checkHotKeys();
  keepForRewind();
  updateTitle();
}

void Emulator::pace() {
  MachineState& s = machine_.state;
  --s.pacingCounter;
  while (s.pacingCounter <= 0) {
    if (s.framesSeen == 0) blankScreen();  // no frame has ended since the last step
    s.framesSeen = 0;
    s.pacingCounter += s.speedSetting;
    if (s.speedSetting == kSpeedUnpaced) break;
    uint16_t tick;
    while ((tick = host_.readTick()) == s.lastTick) host_.idle();
    const uint64_t now = host_.readClock();
    sound_.tickSeen(microsecondsAfterTick(tick, s.lastTick, now));
    s.lastTick = tick;
    framePacing_.tickSeen(now, s.scanLineCounter);
  }
}

void Emulator::waitForRelease(uint8_t code) {
  // A wait that can never end (no input left) counts the key as released.
  while ((host_.keyStates[code] & 0x80) != 0 && host_.waitForInput()) {
  }
}

void Emulator::checkHotKeys() {
  const auto held = [this](uint8_t code) { return (host_.keyStates[code] & 0x80) != 0; };
  MachineState& s = machine_.state;
  if (held(scan::F10)) {
    debugger_.selectRunMode(RunMode::SingleStep);
  } else if (held(scan::F1)) {
    machine_.resetMachine();
    machine_.rebuildKeyboardRows();
    debugger_.selectRunMode(RunMode::Normal);
  } else if (held(scan::F2)) {
    waitForRelease(scan::F2);
    s.colourScheme = static_cast<uint8_t>((s.colourScheme + 1) % 4);
    machine_.applyColourScheme();
  } else if (held(scan::KeypadPlus)) {
    waitForRelease(scan::KeypadPlus);
    toggleSpeed();
  } else if (checkExtraHotKeys()) {
  } else if (held(scan::Escape)) {
    throw ProgramExit{0};
  }
}

void Emulator::toggleSpeed() {
  MachineState& s = machine_.state;
  s.speedSetting = s.speedSetting == kSpeedUnpaced ? kSpeedPaced : kSpeedUnpaced;
  machine_.fillPaper();
}

void Emulator::illegalInstruction() {
  std::fprintf(stderr, "zx81: opcode without an instruction, PC now 0x%04X: %s\n", machine_.cpu.regs.PC,
               describeIllegalOpcode(machine_.cpu.memory, machine_.cpu.regs.PC).c_str());
  debugger_.runDebugger();
  throw ProgramExit{0};
}

void Emulator::reportFileProblem(const std::string& message) {
  std::fprintf(stderr, "zx81: %s\n", message.c_str());
}

void Emulator::addOnHint(const std::string& hint) {
  // Once a run, whatever machine (a restored snapshot's, say) says it again.
  if (hintsGiven_.insert(hint).second) std::fprintf(stderr, "zx81: %s\n", hint.c_str());
}

int Emulator::exitSequence(int code) {
  if (!sound_.finish(machine_) && code == 0) code = 1;
  host_.setTextMode();
  host_.restoreKeyboardHandler();
  host_.printText(kCreditsBanner);
  if (!finishPrinterPaper() && code == 0) code = 1;
  if (!options_.snapshot.savePath.empty() && !writeSnapshotTo(options_.snapshot.savePath) && code == 0) {
    code = 1;
  }
  if (!options_.screenshotPath.empty()) {
    std::string error;
    if (!writePng(options_.screenshotPath, host_.frameMemory, error)) {
      std::fprintf(stderr, "zx81: screenshot: %s\n", error.c_str());
      if (code == 0) code = 1;
    }
  }
  return code;
}

}  // namespace zx81
