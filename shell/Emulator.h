#pragma once

// The program around the machine: start-up, the scan-line main loop with its pacing and
// hot keys, the exit sequence, and the picture's way to the host's FrameMemory.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "debugger/Debugger.h"
#include "host/Host.h"
#include "machine/Zx81Machine.h"
#include "shell/FramePacing.h"
#include "shell/KeyLatch.h"
#include "shell/KeyScript.h"
#include "shell/PrinterPaper.h"
#include "shell/Rewind.h"
#include "shell/SnapshotOptions.h"
#include "shell/SoundOutput.h"
#include "shell/WindowTitle.h"

namespace zx81 {

struct EmulatorOptions {
  std::string romPath = "Zx81.Rom";
  std::optional<std::string> programName;
  bool paced = false;
  uint64_t runForLines = 0;    // 0: until Escape
  std::string screenshotPath;  // empty: none
  CpuMode cpuMode = CpuMode::Strict;
  TvStandard tv = TvStandard::Pal;  // the 50/60 Hz link
  bool cursorJoystick = false;  // the cursor keys and right Ctrl as a cursor joystick
  int ramKilobytes = 16;        // RAM fitted from 0x4000
  bool realTimeTape = false;   // LOAD from a tape through the ROM, at the tape's own speed
  std::string saveTapePath;    // empty: SAVE writes only the program file
  DeviceOptions devices;       // the add-ons fitted
  PrinterFiles printer;        // where the ZX Printer's paper goes, when it is fitted
  SnapshotOptions snapshot;    // --snapshot, --snapshot-save, rewind
  std::string recordSoundPath;  // empty: the sound is not recorded
  bool programIsText = false;   // --program-text: PROGRAM is a listing whatever its name
  int volumePercent = 100;        // what is heard of the sound boards
  std::string settingsDirectory;  // the settings file's folder; empty: none (--no-config)
  bool keepRecentFiles = false;   // files opened go to the recent list there (window runs)
};

class WindowMenu;
struct MachineSettings;

inline constexpr const char* kCreditsBanner =
    "zx81 - a Sinclair ZX81 emulator for the PC.\n"
    "Z80 core, ZX81 hardware, program files and debugger by the zx81 developers.\n";

class Emulator final : public MachineHooks {
 public:
  // script, when given, is applied in emulated time and handed to the host for its waits.
  Emulator(Host& host, EmulatorOptions options, KeyScript* script = nullptr);

  // Start-up, main loop and exit sequence; returns the exit code.
  int run();

  // The parts of run(), for tests and benchmarks.
  void startUp();
  [[noreturn]] void mainLoop();  // ends only by throwing ProgramExit
  int exitSequence(int code);

  // Main-loop steps 1 to 4: steps until a scan line has ended, then ends it.
  void runScanLine() {
    if (machine_.cpuMode == CpuMode::Full) runScanLineIn<FullZ80>();
    else runScanLineIn<StrictZ80>();
  }
  template <class Mode>
  void runScanLineIn() {
    auto& cpu = machine_.cpu;
    if (machine_.state.runMode == RunMode::Normal) {
      // The hot path: one call and one compare per instruction.
      do cpu.template runInstruction<Mode>();
      while (cpu.tStateCounter < kScanLineTStates);
    } else {
      do debugger_.runStep();
      while (cpu.tStateCounter < kScanLineTStates);
    }
    machine_.finishScanLine();
  }
  // What happens every 256 scan lines: script, keyboard, pacing, hot keys.
  void atBlockPoint();
  void blockPointWork();  // all of it but counting the block and --run-for
  // The work of the block point a restored snapshot was taken at, if it was left undone
  // there (--run-for ended the run before it): called before the machine runs again.
  void pendingBlockPointWork() {
    if (std::exchange(blockWorkPending_, false)) blockPointWork();
  }
  void pace();
  void checkHotKeys();

  // Video output.
  void initVideo();
  void presentFrame() override;
  void presentSyncOnlyFrame() override;
  void blankScreen();

  // Hot keys beyond the machine's (window, screenshot, pause), tested after keypad +;
  // true when one acted.
  bool checkExtraHotKeys();
  void toggleSpeed();
  void pauseEmulation();
  // Writes the FrameMemory to a new zx81-YYYYMMDD-HHMMSS.png in the current directory.
  void writeScreenshotFile();
  // A program file dropped on the window: reset and load it, or say why not.
  void loadDroppedProgram(const std::string& path);
  // Shows what the title tells (program, speed, paused, debugger) when it has changed.
  void updateTitle();

  // The ZX Printer's paper files (PrinterPaper.cpp): found at start-up, written after lines
  // fed and at the end (false: the last write failed), torn off by F4.
  void attachPrinterPaper();
  bool finishPrinterPaper();
  void tearOffPrinterPaper();
  // Snapshots (SnapshotFiles.cpp). Taken at a block point; withScreen adds the host's
  // picture, which a file holds and the rewind ring leaves out.
  std::vector<uint8_t> takeSnapshot(bool withScreen = true) const;
  // False, with the reason, when the snapshot does not fit; nothing changes then.
  bool restoreSnapshot(const SnapshotFile& file, std::string& error);
  bool restoreSnapshotFile(const std::string& path);  // F6, a dropped file: says why not
  bool writeSnapshotTo(const std::string& path);
  void writeNewSnapshotFile();  // F5: zx81-YYYYMMDD-HHMMSS.z81snap in the current directory
  bool checkSnapshotHotKeys();  // F5, F6, F7
  void keepForRewind();
  void rewind();  // F7: five seconds back
  const RewindRing* rewindRing() const { return rewind_.get(); }

  // F9: the menu over the picture, the machine standing still until it closes (menu/).
  void openMenu();
  WindowMenu& menu() { return *menu_; }
  // The machine fitted as the settings say, then reset ("Reset with these settings");
  // what the menu's message line should tell (no sound, the paper kept), or empty.
  std::string resetWith(const MachineSettings& settings);
  const EmulatorOptions& options() const { return options_; }
  const std::string& lastSnapshotPath() const { return lastSnapshotPath_; }

  void illegalInstruction() override;
  void reportFileProblem(const std::string& message) override;
  void addOnHint(const std::string& hint) override;

  Zx81Machine& machine() { return machine_; }
  Debugger& debugger() { return debugger_; }
  Host& host() { return host_; }
  const SoundOutput& soundOutput() const { return sound_; }
  SoundOutput& soundOutput() { return sound_; }
  uint64_t linesRun() const { return blocksRun_ * 256; }

 private:
  void waitForRelease(uint8_t code);
  void reportRomProblems();
  std::set<std::string> hintsGiven_;  // addOnHint: each said once a run

  Host& host_;
  EmulatorOptions options_;
  KeyScript* script_;
  Zx81Machine machine_;
  Debugger debugger_;
  std::unique_ptr<TapeRecorder> tapeRecorder_;
  uint64_t blocksRun_ = 0;  // 256-line points since start-up; resets leave it alone
  std::unique_ptr<KeyScript> autoload_;  // LOAD "" after a dropped file's reset
  std::unique_ptr<KeyScript> paste_;     // text pasted into the window, being typed
  std::string pastedText_;  // pasted and not yet typed: kept as text, typed a line at a time
  std::vector<KeyStroke> pastedLater_;  // the keys that load a pasted listing, waiting their turn
  // Takes text pasted into the window and types it, one paste after the other (Paste.cpp).
  void advancePaste();
  TitleFacts titleFacts_;
  bool titleShown_ = false;
  bool paused_ = false;
  bool inDebugger_ = false;
  FramePacing framePacing_;
  KeyLatch keyLatch_;  // the keyboard's changes, in step with the machine
  ZxPrinter* printer_ = nullptr;  // the fitted printer, or none
  std::unique_ptr<PrinterPaper> printerPaper_;
  // --run-for stopped the run at a block point before its work; a run restored from its
  // snapshot does that work first.
  bool blockWorkPending_ = false;
  std::string lastSnapshotPath_;   // the last F5 wrote, for F6
  std::unique_ptr<RewindRing> rewind_;  // only when options_.snapshot.rewind
  SoundOutput sound_;  // the sound boards to the recording and the audio device
  std::shared_ptr<WindowMenu> menu_;  // F9's, with what it keeps between openings
  bool menuOpen_ = false;
};

}  // namespace zx81
