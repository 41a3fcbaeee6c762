// Each short cut is recognised by the ZX81 ROM's bytes around its address (the same in the
// first edition and the later one): the bytes it replaces and a few on either side.

#include "machine/RomShortCuts.h"

#include <cstring>
#include <iterator>

namespace zx81 {

namespace {

struct Site {
  bool RomShortCuts::*flag;
  const char* what;
  uint16_t address;          // of the first byte compared
  uint8_t patchOffset;       // where the trap's bytes go, from address
  uint8_t patchLength;       // 0: nothing written (the NMI short cut)
  uint8_t patch[4];          // the trap's bytes
  uint8_t length;            // bytes compared
  uint8_t original[12];      // the ZX81 ROM's bytes from address
};

constexpr Site kSites[] = {
    // LD R,A / EI; JP (HL) / POP DE; RET Z: the INT routine's end of a display line.
    {&RomShortCuts::textRowTrap, "the text-row trap at 0x0043", 0x003F, 4, 2, {0xED, 0xFD},
     8, {0xCB, 0xD9, 0xED, 0x4F, 0xFB, 0xE9, 0xD1, 0xC8}},
    // CALL 0x03A8 / RL D; RRC D / CALL 0x034C: LOAD's byte loop.
    {&RomShortCuts::loadTrap, "the LOAD trap at 0x0343", 0x033F, 4, 2, {0xED, 0xFC},
     10, {0xE0, 0xCD, 0xA8, 0x03, 0xCB, 0x12, 0xCB, 0x0A, 0xCD, 0x4C}},
    // LD HL,0x4009 / CALL 0x031E / CALL 0x01FC: SAVE's byte loop.
    {&RomShortCuts::saveTrap, "the SAVE trap at 0x0316", 0x0312, 4, 2, {0xED, 0xFB},
     10, {0xF8, 0x21, 0x09, 0x40, 0xCD, 0x1E, 0x03, 0xCD, 0xFC, 0x01}},
    // JR C / EX DE,HL / LD DE,0x12CB: SAVE's pause before the name.
    {&RomShortCuts::saveNameTrap, "the SAVE name trap at 0x02FC", 0x02F8, 4, 3,
     {0xED, 0xFA, 0x00}, 8, {0x03, 0x38, 0xF9, 0xEB, 0x11, 0xCB, 0x12, 0xCD}},
    // LD A,0xFC; LD B,1 / CALL 0x02B5; DEC HL / EX (SP),HL: the FAST-mode margin lines.
    {&RomShortCuts::marginTrap, "the FAST-mode margin trap at 0x02AD", 0x02A9, 4, 4,
     {0xED, 0xF9, 0x00, 0x00}, 10, {0x3E, 0xFC, 0x06, 0x01, 0xCD, 0xB5, 0x02, 0x2B, 0xE3, 0xE3}},
    // EX AF,AF'; INC A; JP M,0x006D; JR Z,0x006F; EX AF,AF'; RET: A' counts margin lines up.
    {&RomShortCuts::nmiShortCut, "the margin-line NMI short cut (0x0066)", 0x0066, 0, 0, {},
     9, {0x08, 0x3C, 0xFA, 0x6D, 0x00, 0x28, 0x02, 0x08, 0xC9}},
};

bool holds(const uint8_t* rom, const Site& site) {
  return std::memcmp(rom + site.address, site.original, site.length) == 0;
}

}  // namespace

RomShortCuts shortCutsForRom(const uint8_t* rom) {
  RomShortCuts s;
  for (const Site& site : kSites) s.*site.flag = holds(rom, site);
  return s;
}

void applyRomPatches(uint8_t* rom, const RomShortCuts& shortCuts) {
  for (const Site& site : kSites) {
    if (site.patchLength != 0 && shortCuts.*site.flag) {
      std::memcpy(rom + site.address + site.patchOffset, site.patch, site.patchLength);
    }
  }
}

uint8_t shortCutBits(const RomShortCuts& shortCuts) {
  uint8_t bits = 0;
  for (std::size_t i = 0; i < std::size(kSites); ++i) {
    if (shortCuts.*kSites[i].flag) bits = static_cast<uint8_t>(bits | (1u << i));
  }
  return bits;
}

RomShortCuts shortCutsFromBits(uint8_t bits) {
  RomShortCuts s;
  for (std::size_t i = 0; i < std::size(kSites); ++i) s.*kSites[i].flag = (bits >> i) & 1;
  return s;
}

std::string describeShortCutsOff(const RomShortCuts& shortCuts) {
  std::string off;
  for (const Site& site : kSites) {
    if (shortCuts.*site.flag) continue;
    off += off.empty() ? "" : ", ";
    off += site.what;
  }
  if (off.empty()) return off;
  return "the ROM is not the ZX81's where the emulator's short cuts stand for its routines, "
         "so its own code runs there (its display line by line, its own LOAD and SAVE, every NMI): "
         "off are " + off;
}

}  // namespace zx81
