// The end of a scan line: the main loop calls this once TStateCounter has reached a scan line's T-states.

#include "machine/Zx81Machine.h"

namespace zx81 {

void Zx81Machine::finishScanLine() {
  cpu.tStateCounter -= kScanLineTStates;
  // A line ended by switching the generator on (see writePort) has no NMI: the first
  // comes a line after the switch.
  const bool endedBySwitch = state.restartDroppedTStates == kSwitchEndedLine;
  state.restartDroppedTStates = 0;
  if (state.nmiGeneratorOn && !endedBySwitch) {
    if (cpu.regs.A_ == 0xFF || !romShortCuts.nmiShortCut) {
      cpu.acceptNmi();
      cpu.tStateCounter += kNmiResponseTStates;
    } else {
      // Stands for the ROM's NMI routine on every line but the one where A' overflows:
      // the NMI response (11) and EX AF,AF'; INC A; JP M; EX AF,AF'; RET (32), and the
      // 15 T-states of WAIT that the hardware adds to keep the processor in step with
      // the video.
      cpu.stepPastHalt();
      ++cpu.regs.A_;
      cpu.lastFlags = FlagUpdate::None;  // the routine ends with RET
      cpu.tStateCounter += kNmiShortCutTStates;
    }
  }
  video.syncAtLineEnd[state.scanLineCounter & 255] = video.vsyncActive;
  ++state.scanLineCounter;
}

}  // namespace zx81
