#pragma once

// The debugger screen: register panel, flags, a 16-line disassembly from the view address,
// the frame lines and a 5-line memory dump. The fixed part is drawn by a byte script.

#include <array>
#include <cstdint>
#include <span>

#include "debugger/TextOutput.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

// Script bytes: 0 ends it; 1 and 3 are followed by the index of a byte reference (shown
// as 2 hex digits, or as "0"/"1"), 2 by the index of a word reference (4 hex digits);
// 0x0A-0xFF go to putCharacter.
namespace script {
inline constexpr uint8_t End = 0;
inline constexpr uint8_t HexByte = 1;
inline constexpr uint8_t HexWord = 2;
inline constexpr uint8_t Bit = 3;
}  // namespace script

enum ScreenByte : uint8_t {
  ScreenA,
  ScreenF,
  ScreenInterruptMode,
  ScreenIFF1,
  ScreenIFF2,
  ScreenI,
  ScreenR,            // R as every reader sees it
  ScreenNmiGenerator, // 0x00 off, 0xFF on
  ScreenDisplayLine,  // low byte
  ScreenLineCounter,
  kScreenByteCount
};

enum ScreenWord : uint8_t {
  ScreenAF_,
  ScreenBC,
  ScreenBC_,
  ScreenDE,
  ScreenDE_,
  ScreenHL,
  ScreenHL_,
  ScreenIX,
  ScreenIY,
  ScreenSP,
  ScreenPC,
  ScreenBreakpoint,
  ScreenTStates,  // low 16 bits
  kScreenWordCount
};

// The values a script refers to, by index.
struct ScreenValueReferences {
  std::array<const uint8_t*, kScreenByteCount> bytes{};
  std::array<const uint16_t*, kScreenWordCount> words{};
};

// The fixed part of the debugger screen: clear, title, register labels and values.
std::span<const uint8_t> debuggerScreenScript();

void runScreenScript(TextOutputState& out, std::span<const uint8_t> script,
                     const ScreenValueReferences& values);

// Draws the whole screen from the machine's registers and state.
void drawDebuggerScreen(TextOutputState& out, const Zx81Machine& machine, uint16_t viewAddress);

// Screen layout the listing and dump use.
inline constexpr int kListingLines = 16;
inline constexpr int kListingFirstRow = 2;
inline constexpr int kListingColumn = 18;
inline constexpr int kFrameRow = 18;
inline constexpr int kFrameColumn = 17;
inline constexpr int kDumpLines = 5;
inline constexpr int kDumpFirstRow = 19;
inline constexpr int kDumpColumn = 4;
inline constexpr int kDumpBytesPerLine = 8;

}  // namespace zx81
