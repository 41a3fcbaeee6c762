#pragma once

// The emulated machine's clock in the figures the host's pacing tick is made of. They are
// the machine's own, kept here because the host may not include the machine; the machine
// and the shell take them from here.

#include <cstdint>

namespace zx81 {

// T-states of one scan line: 207 on the ZX81, so a PAL frame of 310 lines is 64,170
// T-states, 50.65 frames a second at 3.25 MHz (a 60 Hz one of 262 lines, 59.93).
inline constexpr int32_t kScanLineTStates = 207;
// An emulated second: the processor's 3.25 MHz, about 15,700 scan lines.
inline constexpr uint64_t kTStatesPerSecond = 3'250'000;
// Scan lines a paced machine runs for each tick of the host's clock: three blocks of 256.
inline constexpr uint32_t kPacingStepLines = 768;

}  // namespace zx81
