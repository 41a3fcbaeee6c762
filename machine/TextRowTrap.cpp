// ED FD at ROM 0x0043, in place of EI; JP (HL): draws a whole character row of eight
// display lines at once when it can, and otherwise does the two instructions itself. The
// row takes the emulated time of its eight lines run one by one: the first until its
// interrupt, held to the end of its scan line, and seven more scan lines.

#include <algorithm>
#include <cstring>

#include "machine/ChromaRows.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

namespace {
constexpr uint8_t kHalt = 0x76;
constexpr uint16_t kNoLineEnd = 0x8000;

// Fetches of a display line, after EI and JP (HL), until bit 6 of the refresh counter is 0
// and the interrupt is taken; every fetch (character or HALT) counts one.
int32_t fetchesUntilInterrupt(uint8_t refreshCounter) {
  const uint32_t first = (refreshCounter + 1u) & 0x7F;
  return first < 0x40 ? 1 : static_cast<int32_t>(1 + 0x80 - first);
}
}  // namespace

// The processor sees a display line at PC = start | 0x8000 up to PC = 0xFFFF, that is the
// bytes start..0x7FFF; a HALT beyond them is never reached by the line.
uint16_t Zx81Machine::findLineEnd(uint16_t start) const {
  const uint8_t* from = cpu.memory.bytes + start;
  const void* halt = std::memchr(from, kHalt, 0x8000u - start);
  return halt ? static_cast<uint16_t>(start + (static_cast<const uint8_t*>(halt) - from)) : kNoLineEnd;
}

void Zx81Machine::drawCharacterCell(uint8_t code, uint32_t position) {
  drawCell<StandardPatterns, false>(code, position, 0);
}

template <class Patterns, bool kColour>
void Zx81Machine::drawCell(uint8_t code, uint32_t position, uint16_t address) {
  const PatternSource source = Patterns::source(cpu.regs.I, code);
  const uint8_t* patterns = cpu.memory.bytes + source.address;
  const uint8_t mask = source.invert;
  uint8_t ink = static_cast<uint8_t>(state.inkColour);
  // Mode 0 takes a colour byte per line, mode 1 one per cell; without colour all is ink.
  const uint8_t* colours = nullptr;
  uint32_t colourStep = 0;
  if constexpr (kColour) {
    if (*colourControl_ & kChromaAttributeMode) {
      colours = cpu.memory.bytes + chromaAttributeAddress(address);
    } else {
      colours = cpu.memory.bytes + chromaCharacterColourAddress(code, 0);
      colourStep = 1;
    }
  }
  constexpr uint32_t kCellSpan = 7 * 320 + 8;
  if (position <= static_cast<uint32_t>(kBackBufferBytes) - kCellSpan) {
    uint8_t* pixels = backBuffer.data() + position;
    if constexpr (kColour) {
      for (uint32_t row = 0; row < 8; ++row, pixels += 320) {
        drawColourRow(pixels, static_cast<uint8_t>(patterns[row] ^ mask), colours[row * colourStep]);
      }
      return;
    }
    // All eight pattern rows at once: most cells on a ZX81 screen are spaces, which leave
    // the paper as it is. A 0 row blends to no change, so the others need no test.
    uint64_t rows;
    std::memcpy(&rows, patterns, sizeof rows);
    if ((rows ^ (mask * 0x0101010101010101ull)) == 0) return;
    const uint64_t ink8 = ink * 0x0101010101010101ull;
    for (uint32_t row = 0; row < 8; ++row, pixels += 320) {
      blendPatternRow(pixels, static_cast<uint8_t>(patterns[row] ^ mask), ink8);
    }
    return;
  }
  // A cell that reaches past the end of the BackBuffer: pixel by pixel, dropping the rest.
  for (uint32_t row = 0; row < 8; ++row) {
    const uint8_t pattern = static_cast<uint8_t>(patterns[row] ^ mask);
    uint8_t paper = 0;
    if constexpr (kColour) {
      ink = chromaInk(colours[row * colourStep]);
      paper = chromaPaper(colours[row * colourStep]);
    }
    const uint32_t rowStart = position + row * 320;
    for (uint32_t bit = 0; bit < 8; ++bit) {
      const uint32_t p = rowStart + bit;
      if (p >= static_cast<uint32_t>(kBackBufferBytes)) break;
      if (pattern & (0x80u >> bit)) backBuffer[p] = ink;
      else if constexpr (kColour) backBuffer[p] = paper;
    }
  }
}

template <class Patterns, bool kColour>
void Zx81Machine::drawTextRowCells(uint16_t start, uint16_t end, uint32_t top) {
  if constexpr (kColour) {
    if (!(*colourControl_ & kChromaColourOn)) return drawTextRowCells<Patterns, false>(start, end, top);
  }
  if constexpr (kColour) {
    // Each cell brings its own paper: only the rest of the row shows the border.
    const uint32_t covered = std::min<uint32_t>(end - start, 32) * 8;
    const uint8_t border = chromaBorderIndex();
    for (uint32_t row = 0; row < 8; ++row) {
      const uint32_t from = top + row * 320 + covered;
      const uint32_t to = std::min<uint32_t>(top + row * 320 + 256, kBackBufferBytes);
      if (from < to) std::memset(backBuffer.data() + from, border, to - from);
    }
  } else {
    for (uint32_t row = 0; row < 8; ++row) fillPictureRow(top + row * 320);
  }
  const uint8_t* memory = cpu.memory.bytes;
  const uint8_t i = cpu.regs.I;
  uint32_t position = top;
  for (uint32_t a = start; a < end && position < static_cast<uint32_t>(kBackBufferBytes);
       ++a, position += 8) {
    const uint8_t code = memory[a];
    if constexpr (!kColour) {
      // Most cells on a ZX81 screen are spaces, which leave the paper as it is: they are
      // passed over here, without a call.
      const PatternSource source = Patterns::source(i, code);
      uint64_t rows;
      std::memcpy(&rows, memory + source.address, sizeof rows);
      if ((rows ^ (source.invert * 0x0101010101010101ull)) == 0) continue;
    }
    drawCell<Patterns, kColour>(code, position, static_cast<uint16_t>(a));
  }
}

template void Zx81Machine::drawTextRowCells<StandardPatterns, false>(uint16_t, uint16_t, uint32_t);
template void Zx81Machine::drawTextRowCells<StandardPatterns, true>(uint16_t, uint16_t, uint32_t);
template void Zx81Machine::drawTextRowCells<Chr128Patterns, false>(uint16_t, uint16_t, uint32_t);
template void Zx81Machine::drawTextRowCells<Chr128Patterns, true>(uint16_t, uint16_t, uint32_t);
template void Zx81Machine::drawTextRowCells<QuicksilvaPatterns, false>(uint16_t, uint16_t, uint32_t);
template void Zx81Machine::drawTextRowCells<QuicksilvaPatterns, true>(uint16_t, uint16_t, uint32_t);

void Zx81Machine::drawTextRow() {
  Z80Registers& r = cpu.regs;
  const uint16_t start = r.HL & 0x7FFF;
  // Patterns from the refresh address (I from 0x40 up) change with every line's refresh
  // counter: such rows run line by line.
  const bool conditionsHold = textRowTrapEnabled && r.C == 8 && state.displayLine < 186 &&
                              r.IX < 0x2000 && patternsFromCharacterSet(r.I) &&
                              !(cpu.memory.bytes[start] & 0x40);
  const uint16_t end = conditionsHold ? findLineEnd(start) : kNoLineEnd;
  if (end == kNoLineEnd) {
    // EI; JP (HL): the line-at-a-time path takes over.
    r.IFF1 = 1;
    r.IFF2 = 1;
    cpu.tStateCounter += 8;
    r.PC = r.HL;
    return;
  }

  r.C = 1;
  r.IFF1 = 1;
  r.IFF2 = 1;
  // EI, JP (HL) and the first line's fetches (the refresh counter itself is left as the
  // trap's fetch left it); the first line ends at its scan line's end, the other seven
  // take a scan line each.
  cpu.tStateCounter += 8 + 4 * fetchesUntilInterrupt(r.refreshCounter);
  holdToScanLineEnd();
  cpu.tStateCounter += 7 * kScanLineTStates;
  if (state.frameCounter == 0) (this->*display_.textRow)(start, end, video.linePosition);
  r.PC = static_cast<uint16_t>(end | 0x8000);
  state.displayLine += 8;
  video.linePosition += 8 * 320;
  cpu.acceptInterrupt();
}

}  // namespace zx81
