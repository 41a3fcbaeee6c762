#pragma once

// The ZX81 around the processor: memory map and reset, ports with the NMI generator and
// vertical sync, display generation, the fast text-row trap, the keyboard matrix and the
// program-file traps. Several machines may live in one process.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Z80Core.h"
#include "host/EmulatedTime.h"
#include "host/Host.h"
#include "host/SafeFiles.h"
#include "machine/KeyboardReads.h"
#include "machine/MachineState.h"
#include "machine/ProgramPaths.h"
#include "machine/RomShortCuts.h"
#include "machine/TvStandard.h"
#include "machine/devices/DeviceOptions.h"
#include "machine/devices/Devices.h"
#include "machine/tape/TapeDeck.h"
#include "machine/tape/TapeRecorder.h"

namespace zx81 {

inline constexpr int kBackBufferBytes = 320 * 200;

inline constexpr std::size_t kRomImageBytes = 8192;
using BackBuffer = std::array<uint8_t, kBackBufferBytes>;

// BackBuffer offset of the picture's top-left pixel: row 3, column 32.
inline constexpr uint32_t kPictureOrigin = 3 * 320 + 32;

// kScanLineTStates (207) and kTStatesPerSecond: host/EmulatedTime.h.
// What the NMI short cut charges for the ROM's NMI routine on a margin line: its own 43
// T-states and the 15 of WAIT that synchronise the processor with the video. A SLOW
// program runs in the 110 margin lines a frame, 207 - 58 T-states each: with the ROM's
// work around the picture, the quarter of the processor that makes SLOW/FAST 3.97, as the
// 1981 benchmark table measured (the published 0.80 MHz would need about 63).
inline constexpr int32_t kNmiShortCutTStates = 58;
// The processor's response to an NMI: the opcode fetch it turns into the call, and the
// push of PC.
inline constexpr int32_t kNmiResponseTStates = 11;

// A pattern byte spread over the 8 pixel bytes it covers: 0xFF for a 1 bit, 0 for a 0 bit,
// bit 7 (the leftmost pixel) in the byte at the lowest address.
inline constexpr std::array<uint64_t, 256> kPatternPixelMasks = [] {
  std::array<uint64_t, 256> masks{};
  for (uint32_t pattern = 0; pattern < 256; ++pattern) {
    for (uint32_t pixel = 0; pixel < 8; ++pixel) {
      if (!(pattern & (0x80u >> pixel))) continue;
      const uint32_t byte = std::endian::native == std::endian::little ? pixel : 7 - pixel;
      masks[pattern] |= uint64_t{0xFF} << (8 * byte);
    }
  }
  return masks;
}();

// Sets the pixels of a pattern byte's 1 bits to ink and leaves the others as they are, on
// the 8 bytes from pixels on; ink8 holds the ink in all eight bytes.
inline void blendPatternRow(uint8_t* pixels, uint8_t pattern, uint64_t ink8) {
  const uint64_t mask = kPatternPixelMasks[pattern];
  uint64_t row;
  std::memcpy(&row, pixels, sizeof row);
  row = (row & ~mask) | (ink8 & mask);
  std::memcpy(pixels, &row, sizeof row);
}

// Five PC scan codes per ZX81 half-row, in bit order 0-4.
extern const std::array<uint8_t, 40> KeyMatrixTable;
// Entries of: scan code (bit 7: only with a PC Shift held), pairs of (half-row + 1, mask),
// 0; a 0 where the next entry would begin ends the list.
extern const std::array<uint8_t, 89> KeyCombinationList;
// ZX81 character code (low 6 bits) to ASCII.
extern const std::array<char, 64> CharToAsciiTable;

struct ColourScheme {
  uint8_t ink;
  uint8_t paper;
};
extern const std::array<ColourScheme, 4> colourSchemeTable;
inline constexpr uint8_t kUnpacedBorderColour = 4;

// Whether the scan code is one the joystick takes over from the cursor keys' usual SHIFT
// combinations.
bool isCursorJoystickKey(uint8_t code);

// What the machine asks of the program around it.
class MachineHooks {
 public:
  virtual ~MachineHooks() = default;
  // A frame drawn into the BackBuffer has ended: copy it to the visible frame.
  virtual void presentFrame() = 0;
  // A frame that ended without a single display line (the sync alone, as while the ROM
  // reads a tape) is to be shown; by default like any other.
  virtual void presentSyncOnlyFrame() { presentFrame(); }
  // An opcode without an instruction: open the debugger, then end the program (throws
  // ProgramExit; never returns normally).
  virtual void illegalInstruction() = 0;
  // Why a SAVE or LOAD failed or was cut short, for the user; the emulated machine only
  // sees the ROM's report code.
  virtual void reportFileProblem(const std::string& /*message*/) {}
  // What a running program seems to need that is not fitted (see AddOnHints.h), for the
  // user; the machine itself stays as it is.
  virtual void addOnHint(const std::string& /*hint*/) {}
};

class Zx81Machine {
 public:
  static constexpr bool kZx81 = true;  // the core's memory configuration
  using Core = Z80Core<Zx81Machine>;

  // keyStates: the host's KeyStateTable, read by the keyboard matrix.
  Zx81Machine(const KeyStateTable& keyStates, MachineHooks& hooks);

  Core cpu;
  MachineState state;
  VideoState video;
  BackBuffer backBuffer{};
  std::array<uint8_t, 8> keyboardRows{};  // one byte per half-row, clear bit = pressed

  // Configuration, kept across resets.
  std::string romPath = "Zx81.Rom";
  // Directory that paths built from ZX81 names must stay inside (empty: current dir).
  std::string programDirectory;
  // Bytes the last reset read from the ROM file (0: missing or unreadable), and why none.
  std::size_t romBytesRead = 0;
  std::string romProblem;
  // The short cuts through the ROM that the last reset found its bytes for (all of them
  // for the ZX81 ROM, and without a ROM file); the keyboard watch also asks all().
  RomShortCuts romShortCuts;

  // The processor's instruction set (core/CpuMode.h); the ZX81 around it is the same in
  // both.
  CpuMode cpuMode = CpuMode::Strict;

  // The 50/60 Hz link on the board, which the ROM reads at start-up (bit 6 of port 0xFE)
  // to choose 310-line frames (PAL) or 262-line ones (60 Hz).
  TvStandard tvStandard = TvStandard::Pal;

  // One processor step in the chosen mode, for the debugger's run modes; the main loop
  // picks its instantiation once per scan line instead.
  void runInstruction() {
    if (cpuMode == CpuMode::Full) cpu.runInstruction<FullZ80>();
    else cpu.runInstruction<StrictZ80>();
  }

  // ---- tape (kept across resets) ----
  // The cassette at the EAR input; with a tape in it, LOAD reads from the tape.
  TapeDeck tapeDeck;
  // Why the tape chosen for LOAD could not be read; LOAD "" then reports D with it.
  std::string tapeProblem;
  // LOAD through the ROM's own routine in real time instead of decoding at once.
  bool realTimeTape = false;
  // Also receives every SAVE, when set.
  TapeRecorder* tapeRecorder = nullptr;

  // Emulated time in T-states since the last reset.
  uint64_t emulatedTStates() const {
    return uint64_t{state.scanLineCounter} * kScanLineTStates +
           static_cast<uint64_t>(cpu.tStateCounter > 0 ? cpu.tStateCounter : 0);
  }

  // The text-row trap's whole-row path; off, every row runs line by line. For tests and
  // benchmarks that compare the two, which take the same emulated time.
  bool textRowTrapEnabled = true;

  // ---- reset and ROM ----
  void resetMachine();
  // Reads a file into memory from address, no further than the memory that answers there.
  std::size_t readFileToMemory(const std::string& path, uint16_t address);
  // Reads a regular file into memory from address up to 0xFFFF; memory changes only when
  // the whole read succeeds.
  ReadOutcome readFileToMemory(const FileLocation& location, uint16_t address);

  // ---- fitted RAM (see RamSize.cpp) ----
  // 1, 2, 4, 16, 32 or 48 kilobytes from 0x4000; takes effect at the next reset. Any
  // other size throws std::invalid_argument and changes nothing.
  void setRamSize(int kilobytes);
  int ramKilobytes() const { return ramKilobytes_; }
  // Called by the core for processor writes outside its directWriteSpan.
  void writeOutsideDirectRam(uint16_t address, uint8_t value);
  // Makes every copy of a partly decoded RAM equal the first, after a host-side write.
  void mirrorFittedRam();

  // ---- add-ons (machine/devices) ----
  // Fits what the options ask for, in place of what was fitted; takes effect at once.
  void fitAddOns(const DeviceOptions& options);
  // Adds one device to those fitted (a test's own, for instance).
  void fitDevice(std::unique_ptr<Device> device);
  Devices& devices() { return devices_; }
  const Devices& devices() const { return devices_; }
  // Brings every device's signal up to the machine's clock.
  void catchUpDevices() {
    if (!devices_.empty()) devices_.catchUp(deviceClock());
  }
  // The devices' clock: T-states since the machine was built, never set back by a reset.
  TState deviceClock() const { return clockBeforeReset_ + emulatedTStates(); }

  // ---- joystick (see Joystick.cpp) ----
  // The cursor keys and right Ctrl (and the controllers) press 5 6 7 8 and 0.
  void setCursorJoystick(bool on);
  // The host's game controllers, read with the keys (nullptr: none); not owned.
  void setJoystickInput(const JoystickState* controllers);
  // What the joystick holds now: its keys and the controllers together.
  JoystickState joystickHeld() const;
  // Whether the cursor keys and right Ctrl are the joystick's rather than the keyboard's.
  bool joystickTakesCursorKeys() const { return cursorJoystick_ || devices_.anyJoystickReader(); }

  // ---- colours (the BackBuffer fill that the reset and the hot keys use) ----
  void fillPaper();
  void applyColourScheme();

  // ---- keyboard matrix ----
  void rebuildKeyboardRows();
  // The half-rows that the keys would give for a KeyStateTable, as rebuildKeyboardRows
  // builds them.
  std::array<uint8_t, 8> keyboardRowsFor(const KeyStateTable& keys) const;
  // A bit for each half-row in which holding all the keys presses a ZX81 key; 0 for keys
  // the ZX81 does not have (hot keys, Ctrl, Alt).
  uint8_t halfRowsPressedBy(const std::vector<uint8_t>& codes) const;
  // What the keyboard reads have been (see KeyboardReads.h); kept by every port read.
  KeyboardReads keyboardReads;
  void noteKeyboardRead(uint8_t select);

  // ---- scan lines ----
  // The end of a scan line, once TStateCounter has reached 207: takes 207 off, delivers
  // the NMI (A' = 0xFF) or its short cut while the generator is on, counts the line.
  void finishScanLine();

  // ---- ports, NMI generator, vertical sync ----
  uint8_t readPort(uint16_t port);
  // Bit 7 of an even-port read while the deck plays: the tape level.
  uint8_t readTapeLevel();
  void writePort(uint16_t port, uint8_t value);
  void setVsync(bool on);
  void endFrame();

  // ---- display ----
  // Generates one display line; a line that runs a scan line's worth of T-states without
  // ending hands control back with PC still >= 0x8000 and goes on at the next call. The
  // display file's instruction bytes run in the processor mode Mode.
  template <class Mode = StrictZ80>
  void generateDisplayLine() {
    if constexpr (Mode::kFull) (this->*display_.fullLine)();
    else (this->*display_.strictLine)();
  }
  void drawTextRow();
  void drawCharacterCell(uint8_t code, uint32_t position);
  // ED F9 in place of the ROM's FAST-mode call that runs C blank display lines above and
  // below the picture: one scan line per execution, C times, registers left alone.
  void marginTrap();

  // ---- program files ----
  void initProgramName(int argc, const char* const* argv);
  void setProgramName(const std::string& name);  // the command-line argument, used as given
  const std::string& programName() const { return programName_; }
  // Takes the ZX81 name at DE (unless it is the empty name's quote) as the program name.
  void convertProgramName();
  // The file for programName with the given extension, or why there is none.
  ProgramPath resolveProgramPath(const char* extension) const;
  // The same as a path, for messages; empty when the name is refused.
  std::string buildProgramPath(const char* extension) const;
  void saveNameTrap();
  void saveTrap();
  void loadTrap();

  // The ROM's report byte that both file traps set before returning to 0x03A6.
  static constexpr uint16_t kReportAddress = 0x03A7;
  static constexpr uint8_t kReportOk = 0xFF;
  static constexpr uint8_t kReportFailed = 0x0C;

  // ---- called by the core ----
  void illegalInstruction() { hooks_->illegalInstruction(); }

 private:
  friend struct SnapshotAccess;  // machine/Snapshot.cpp
  int ramKilobytes_ = 16;
  Devices devices_;
  TState clockBeforeReset_ = 0;
  // Sets the core's direct write span for the RAM fitted and the devices' write windows.
  void updateWriteSpan();
  // A device just fitted: its view of memory and its power-on state.
  void startDevice(Device& device);
  void afterFitting();
  bool cursorJoystick_ = false;
  std::size_t memoryEndFrom(uint16_t address) const;
  void storeOutsideDirectRam(uint16_t address, uint8_t value);
  void fitRam();
  const JoystickState* controllers_ = nullptr;
  void applyCursorJoystick(const KeyStateTable& keys, std::array<uint8_t, 8>& rows) const;
  static void pressCursorJoystickKeys(JoystickState held, std::array<uint8_t, 8>& rows);
  // Hands what the joystick holds to what it drives, after the keys' rows are built.
  void takeJoystick();

  const KeyStateTable* keyStates_;
  MachineHooks* hooks_;
  std::string programName_;
  bool programNameFromMachine_ = false;  // from a ZX81 name: kept inside programDirectory
  static constexpr std::size_t kNameBufferSize = 128;
  char nameBuffer_[kNameBufferSize] = {};

  void endDisplayLine();
  // The hardware holds a display line that ends early to the end of its scan line.
  void holdToScanLineEnd() {
    if (cpu.tStateCounter < kScanLineTStates) cpu.tStateCounter = kScanLineTStates;
  }
  // The display's routines for the pattern rule and the colour fitted, chosen by
  // chooseDisplayRoutines (DisplayChoice.cpp) when the add-ons are fitted, so that no
  // character asks which board there is.
  template <class Mode, class Patterns, bool kColour>
  void runDisplayLine();
  template <class Patterns, bool kColour>
  void drawDisplayCharacter(uint8_t code, uint8_t refreshLow, uint16_t address);
  template <class Patterns, bool kColour>
  void drawCell(uint8_t code, uint32_t position, uint16_t address);
  template <class Patterns, bool kColour>
  void drawTextRowCells(uint16_t start, uint16_t end, uint32_t top);
  struct DisplayRoutines {
    void (Zx81Machine::*strictLine)();
    void (Zx81Machine::*fullLine)();
    void (Zx81Machine::*textRow)(uint16_t start, uint16_t end, uint32_t top);
  };
  DisplayRoutines display_{&Zx81Machine::runDisplayLine<StrictZ80, StandardPatterns, false>,
                           &Zx81Machine::runDisplayLine<FullZ80, StandardPatterns, false>,
                           &Zx81Machine::drawTextRowCells<StandardPatterns, false>};
  template <class Patterns>
  static DisplayRoutines displayRoutinesFor(bool colour);
  void chooseDisplayRoutines();
  // The colour interface's control byte (nullptr: none fitted), and whether the last drawn
  // frame's border was in its colour.
  const uint8_t* colourControl_ = nullptr;
  bool colourBorderShown_ = false;
  uint8_t chromaBorderIndex() const;
  // At the end of a drawn frame: the border in the interface's colour while colour is on,
  // and back to what it was once colour goes off.
  void finishColourFrame();
  void paintBorder(uint8_t colour);
  void fillPictureRow(uint32_t position, uint8_t colour);
  void fillPictureRow(uint32_t position);
  uint16_t findLineEnd(uint16_t start) const;
  // LOAD with a tape in the deck; false when the files are to be tried instead.
  bool loadFromTape();
  // Lets the ROM's LOAD routine run past the trap and read the tape itself.
  void stepAsideForTape();
  // SAVE's copy for the tape recorder, when there is one; false when it could not be made.
  bool saveToTape(std::size_t fileBytes);
  std::vector<uint8_t> zx81NameAt(uint16_t address) const;
  std::vector<uint8_t> saveName_;  // the raw ZX81 name SAVE was given
};

}  // namespace zx81
