// One display line: the processor runs through the display file with PC >= 0x8000; bytes
// with bit 6 clear are character codes that become 8 pixels, the others are executed, and
// the interrupt that the refresh counter raises takes execution back below 0x8000.
//
// Time runs as on the ZX81: a character fetch is an opcode fetch that the hardware turns
// into a NOP (4 T-states), and the interrupt that ends a line is held until the end of its
// scan line, so each display line of the ROM's loop lasts exactly one scan line.

#include <algorithm>
#include <cstring>

#include "machine/ChromaRows.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

namespace {

constexpr uint32_t kLastDrawnLine = 193;
constexpr int32_t kCharacterFetchTStates = 4;
// ED FE and ED FF cost nothing, so a line could still loop without time passing (ED FF
// through a vector above 0x8000); this many items in one call end the wait. No line that
// ends within a scan line's worth of T-states comes near it.
constexpr uint32_t kItemsPerCall = 1u << 22;

}  // namespace

void Zx81Machine::fillPictureRow(uint32_t position, uint8_t colour) {
  if (position >= static_cast<uint32_t>(kBackBufferBytes)) return;
  const uint32_t end = std::min<uint32_t>(position + 256, kBackBufferBytes);
  std::memset(backBuffer.data() + position, colour, end - position);
}

void Zx81Machine::fillPictureRow(uint32_t position) {
  fillPictureRow(position, static_cast<uint8_t>(state.paperColour));
}

template <class Patterns, bool kColour>
void Zx81Machine::drawDisplayCharacter(uint8_t code, uint8_t refreshLow, uint16_t address) {
  const uint8_t pattern =
      patternByte<Patterns>(cpu.memory.bytes, cpu.regs.I, code, state.lineCounter, refreshLow);
  const uint32_t position = video.pixelPosition;
  video.pixelPosition += 8;
  if (position >= static_cast<uint32_t>(kBackBufferBytes)) return;
  uint8_t ink = static_cast<uint8_t>(state.inkColour);
  uint8_t paper = 0;
  if constexpr (kColour) {
    const uint8_t colours = cpu.memory.bytes[(*colourControl_ & kChromaAttributeMode)
                                                 ? chromaAttributeAddress(address)
                                                 : chromaCharacterColourAddress(code, state.lineCounter)];
    if (position <= static_cast<uint32_t>(kBackBufferBytes) - 8) {
      drawColourRow(backBuffer.data() + position, pattern, colours);
      return;
    }
    ink = chromaInk(colours);
    paper = chromaPaper(colours);
  } else {
    if (pattern == 0) return;  // the paper the row was filled with
    if (position <= static_cast<uint32_t>(kBackBufferBytes) - 8) {
      blendPatternRow(backBuffer.data() + position, pattern, ink * 0x0101010101010101ull);
      return;
    }
  }
  // The buffer's last few pixels: whatever lies past its end is dropped.
  for (uint32_t bit = 0; bit < 8; ++bit) {
    const uint32_t p = position + bit;
    if (p >= static_cast<uint32_t>(kBackBufferBytes)) break;
    if (pattern & (0x80u >> bit)) backBuffer[p] = ink;
    else if constexpr (kColour) backBuffer[p] = paper;
  }
}

void Zx81Machine::endDisplayLine() {
  state.displayLineInProgress = false;
  if (!state.vsyncJustEnded) state.lineCounter = static_cast<uint8_t>((state.lineCounter + 1) & 7);
  state.vsyncJustEnded = false;
  ++state.displayLine;
  video.linePosition += 320;
}

template <class Mode, class Patterns, bool kColour>
void Zx81Machine::runDisplayLine() {
  if constexpr (kColour) {
    // Colour switched off by the program: the line is drawn as without the interface.
    if (!(*colourControl_ & kChromaColourOn)) return runDisplayLine<Mode, Patterns, false>();
  }
  const bool drawing = state.frameCounter == 0 && state.displayLine <= kLastDrawnLine;
  const bool continuing = state.displayLineInProgress;
  if (!continuing) {
    video.pixelPosition = video.linePosition;
    if (drawing) {
      // With colour on, each character brings its own paper; the rest of the line shows
      // the border.
      if constexpr (kColour) fillPictureRow(video.linePosition, chromaBorderIndex());
      else fillPictureRow(video.linePosition);
    }
  }

  Z80Registers& r = cpu.regs;
  const int32_t start = cpu.tStateCounter;
  uint32_t items = 0;
  while (r.PC & 0x8000) {
    // A line that has not ended within a scan line's worth of T-states gives the main loop
    // its scan-line end and goes on at the next call. A line taken up again stops at the
    // next scan-line boundary, so the counter cannot run away.
    const bool scanLineUsed = continuing ? cpu.tStateCounter >= kScanLineTStates
                                         : cpu.tStateCounter - start >= kScanLineTStates;
    if (scanLineUsed || ++items > kItemsPerCall) {
      if (cpu.tStateCounter < kScanLineTStates) cpu.tStateCounter = kScanLineTStates;
      state.displayLineInProgress = true;
      return;
    }

    const uint16_t address = r.PC & 0x7FFF;
    const uint8_t b = cpu.memory.bytes[address];
    if (b & 0x40) {
      cpu.executeInstruction<Mode>();
    } else {
      const uint8_t refreshLow = static_cast<uint8_t>((r.refreshCounter & 0x7F) | r.refreshBit7);
      r.refreshCounter = static_cast<uint8_t>((r.refreshCounter + 1) & 0x7F);
      ++r.PC;
      cpu.tStateCounter += kCharacterFetchTStates;
      ++video.charactersFetched;
      // The processor executed a NOP: no flags computed (the full mode keeps track).
      if constexpr (Mode::kFull) cpu.lastFlags = FlagUpdate::None;
      if (drawing) drawDisplayCharacter<Patterns, kColour>(b, refreshLow, address);
    }
    if (!(r.refreshCounter & 0x40) && r.IFF1) {
      holdToScanLineEnd();
      cpu.acceptInterrupt();
    }
  }
  endDisplayLine();
}

template void Zx81Machine::runDisplayLine<StrictZ80, StandardPatterns, false>();
template void Zx81Machine::runDisplayLine<FullZ80, StandardPatterns, false>();
template void Zx81Machine::runDisplayLine<StrictZ80, StandardPatterns, true>();
template void Zx81Machine::runDisplayLine<FullZ80, StandardPatterns, true>();
template void Zx81Machine::runDisplayLine<StrictZ80, Chr128Patterns, false>();
template void Zx81Machine::runDisplayLine<FullZ80, Chr128Patterns, false>();
template void Zx81Machine::runDisplayLine<StrictZ80, Chr128Patterns, true>();
template void Zx81Machine::runDisplayLine<FullZ80, Chr128Patterns, true>();
template void Zx81Machine::runDisplayLine<StrictZ80, QuicksilvaPatterns, false>();
template void Zx81Machine::runDisplayLine<FullZ80, QuicksilvaPatterns, false>();
template void Zx81Machine::runDisplayLine<StrictZ80, QuicksilvaPatterns, true>();
template void Zx81Machine::runDisplayLine<FullZ80, QuicksilvaPatterns, true>();

}  // namespace zx81
