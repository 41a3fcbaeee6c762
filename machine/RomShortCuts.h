#pragma once

// The machine's short cuts through the ZX81 ROM (the trap opcodes written over its code
// and the NMI short cut) stand for particular routines of that ROM. Each is taken only
// where the ROM in memory holds the ZX81 ROM's own bytes around its address; a replacement
// ROM (a Forth system, a TS1500 ROM, a test ROM) runs its own code there instead.

#include <cstdint>
#include <string>

namespace zx81 {

struct RomShortCuts {
  bool textRowTrap = true;   // ED FD at 0x0043: whole character rows at once
  bool loadTrap = true;      // ED FC at 0x0343: LOAD from program files and tapes
  bool saveTrap = true;      // ED FB at 0x0316: SAVE to program files
  bool saveNameTrap = true;  // ED FA at 0x02FC: SAVE's name
  bool marginTrap = true;    // ED F9 at 0x02AD: FAST-mode blank lines
  bool nmiShortCut = true;   // the margin-line NMI routine at 0x0066

  bool all() const {
    return textRowTrap && loadTrap && saveTrap && saveNameTrap && marginTrap && nmiShortCut;
  }
  bool operator==(const RomShortCuts&) const = default;
};

// The short cuts the 8K ROM image allows (a shorter image is zero beyond its end).
RomShortCuts shortCutsForRom(const uint8_t* rom);
// Writes the trap opcodes of the short cuts taken over the ROM image.
void applyRomPatches(uint8_t* rom, const RomShortCuts& shortCuts);
// The short cuts as bits (0 the text-row trap ... 5 the NMI short cut), for snapshots.
uint8_t shortCutBits(const RomShortCuts& shortCuts);
RomShortCuts shortCutsFromBits(uint8_t bits);
// One sentence naming the short cuts that are off and why; empty when none is.
std::string describeShortCutsOff(const RomShortCuts& shortCuts);

}  // namespace zx81
