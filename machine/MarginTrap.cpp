// ED F9 at ROM 0x02AD, where the ROM's FAST-mode display calls its line loop to run C
// blank display lines above and below the picture (and then steps HL back). Those lines
// would count as picture lines, so the trap stands for them instead: it takes their time,
// one scan line per execution, and leaves the registers as the call would have found them.

#include "machine/Zx81Machine.h"

namespace zx81 {

void Zx81Machine::marginTrap() {
  // C = 0 would run 256 lines.
  if (state.marginLinesLeft == 0) state.marginLinesLeft = cpu.regs.C == 0 ? 256 : cpu.regs.C;
  holdToScanLineEnd();
  if (--state.marginLinesLeft != 0) cpu.regs.PC = static_cast<uint16_t>(cpu.regs.PC - 2);
}

}  // namespace zx81
