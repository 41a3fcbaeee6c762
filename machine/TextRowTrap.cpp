// ED FD at ROM 0x0043, in place of EI; JP (HL): draws a whole character row of eight
// display lines at once when it can, and otherwise does the two instructions itself.

#include "machine/Zx81Machine.h"

namespace zx81 {

namespace {
constexpr uint8_t kHalt = 0x76;
constexpr uint16_t kNoLineEnd = 0x8000;
}  // namespace

// The processor sees a display line at PC = start | 0x8000 up to PC = 0xFFFF, that is the
// bytes start..0x7FFF; a HALT beyond them is never reached by the line.
uint16_t Zx81Machine::findLineEnd(uint16_t start) const {
  for (uint32_t a = start; a < 0x8000; ++a) {
    if (cpu.memory.bytes[a] == kHalt) return static_cast<uint16_t>(a);
  }
  return kNoLineEnd;
}

void Zx81Machine::drawCharacterCell(uint8_t code, uint32_t position) {
  const uint32_t patterns = ((cpu.regs.I & 0xFE) << 8) + (code & 0x3F) * 8;
  const uint8_t mask = (code & 0x80) ? 0xFF : 0x00;
  const uint8_t ink = static_cast<uint8_t>(state.inkColour);
  for (uint32_t row = 0; row < 8; ++row) {
    const uint8_t pattern = static_cast<uint8_t>(cpu.memory.bytes[patterns + row] ^ mask);
    const uint32_t rowStart = position + row * 320;
    for (uint32_t bit = 0; bit < 8; ++bit) {
      const uint32_t p = rowStart + bit;
      if ((pattern & (0x80u >> bit)) && p < static_cast<uint32_t>(kBackBufferBytes)) {
        backBuffer[p] = ink;
      }
    }
  }
}

void Zx81Machine::drawTextRow() {
  Z80Registers& r = cpu.regs;
  const uint16_t start = r.HL & 0x7FFF;
  const bool conditionsHold = r.C == 8 && state.displayLine < 186 && r.IX < 0x2000 &&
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
  cpu.tStateCounter += 4;
  if (state.frameCounter == 0) {
    const uint32_t top = video.linePosition;
    for (uint32_t row = 0; row < 8; ++row) fillPictureRow(top + row * 320);
    uint32_t position = top;
    for (uint32_t a = start; a < end && position < static_cast<uint32_t>(kBackBufferBytes);
         ++a, position += 8) {
      drawCharacterCell(cpu.memory.bytes[a], position);
    }
  }
  r.PC = static_cast<uint16_t>(end | 0x8000);
  state.displayLine += 8;
  video.linePosition += 8 * 320;
  cpu.acceptInterrupt();
}

}  // namespace zx81
