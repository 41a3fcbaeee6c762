#pragma once

#include <array>
#include <cstdint>

#include "host/EmulatedTime.h"

namespace zx81 {

// Which routine the main loop calls to advance the machine.
enum class RunMode : uint8_t { Normal = 0, SingleStep = 1, ToBreakpoint = 2, StepOver = 3 };

inline constexpr int32_t kSpeedUnpaced = 9;
inline constexpr int32_t kSpeedPaced = kPacingStepLines / 256;  // 256-line blocks a tick
inline constexpr int32_t kSwitchEndedLine = -1;  // see MachineState::restartDroppedTStates

// Everything of the emulated machine besides memory, the registers and the T-state counter
// (those live in the processor core). Cleared by every reset except speedSetting.
struct MachineState {
  RunMode runMode = RunMode::Normal;
  uint16_t dumpAddress = 0;
  uint16_t breakpointAddress = 0;
  int32_t speedSetting = kSpeedUnpaced;
  uint16_t lastTick = 0;
  int32_t pacingCounter = 1;
  uint32_t framesSeen = 0;
  bool nmiGeneratorOn = false;
  uint32_t scanLineCounter = 0;
  uint32_t displayLine = 0;
  uint8_t lineCounter = 0;  // 0..7
  bool vsyncJustEnded = false;
  uint8_t colourScheme = 0;  // 0..3
  uint32_t paperColour = 0;  // palette index in all four bytes
  uint32_t inkColour = 0;    // palette index in all four bytes
  uint8_t frameCounter = 0;  // 0..3
  // A display line handed control back before it ended; the next call continues it.
  bool displayLineInProgress = false;
  // Blank lines the FAST-mode margin trap still has to run (0: none begun).
  uint32_t marginLinesLeft = 0;
  // T-states that switching the NMI generator on has dropped since the last scan line
  // ended, or kSwitchEndedLine: the last switch ended the line instead (no NMI at its end).
  // 0 at every line end, so at every 256-line point too.
  int32_t restartDroppedTStates = 0;
};

// Video state that a reset leaves alone.
struct VideoState {
  bool vsyncActive = false;
  // Whether vertical sync was on at the end of each of the last 256 scan lines (by scan line
  // number modulo 256): what a television shows when the sync comes too often to hold a
  // picture, as while the ROM reads a tape.
  std::array<uint8_t, 256> syncAtLineEnd{};
  uint32_t vsyncChangeLine = 0;
  bool screenBlanked = false;
  uint32_t linePosition = 3 * 320 + 32;  // BackBuffer offset of the next display line
  uint32_t pixelPosition = 0;            // BackBuffer offset of the next character's pixels
  uint64_t charactersFetched = 0;        // character fetches since program start, for tests
};

}  // namespace zx81
