#include "shell/control/DataReads.h"

namespace zx81 {

namespace {

// Whether condition cc (bits 5-3 of RET cc: NZ Z NC C PO PE P M) holds for F.
bool conditionHolds(unsigned cc, uint8_t f) {
  static constexpr uint8_t kFlag[4] = {FlagZ, FlagC, FlagPV, FlagS};
  const bool set = (f & kFlag[cc >> 1]) != 0;
  return (cc & 1) ? set : !set;
}

// Main-table opcodes whose operand is (HL), which DD and FD turn into (IX+d) and (IY+d).
bool readsThroughHl(uint8_t op) {
  if (op == 0x34 || op == 0x35) return true;                        // INC (HL), DEC (HL)
  if ((op & 0xC7) == 0x46 && op != 0x76) return true;               // LD r,(HL)
  return (op & 0xC7) == 0x86;                                        // ALU A,(HL)
}

}  // namespace

DataRead dataReadOf(const AddressSpace& memory, const Z80Registers& regs) {
  const auto byte = [&](uint32_t a) { return memory.bytes[a & 0xFFFF]; };
  const auto word = [&](uint32_t a) { return static_cast<uint16_t>(byte(a) | byte(a + 1) << 8); };
  if (regs.PC & 0x8000) return {};  // a display line: the video reads, not the program
  uint32_t pc = regs.PC;
  uint16_t index = regs.HL;
  bool indexed = false;
  uint8_t op = byte(pc);
  for (unsigned k = 0; (op == 0xDD || op == 0xFD) && k < 16; ++k) {
    index = op == 0xDD ? regs.IX : regs.IY;
    indexed = true;
    op = byte(++pc);
  }
  const auto displaced = [&] { return static_cast<uint16_t>(index + static_cast<int8_t>(byte(pc + 1))); };
  if (op == 0xCB) {
    if (indexed) return {displaced(), 1};  // DD CB d op: always (IX+d)
    return (byte(pc + 1) & 7) == 6 ? DataRead{regs.HL, 1} : DataRead{};
  }
  if (op == 0xED) {
    // Before ED a DD or FD prefix counts for nothing: ED runs as itself.
    const uint8_t ed = byte(pc + 1);
    if ((ed & 0xCF) == 0x4B) return {word(pc + 2), 2};                   // LD rr,(nn)
    if ((ed & 0xC7) == 0x45) return {regs.SP, 2};                        // RETN, RETI
    if (ed == 0x67 || ed == 0x6F) return {regs.HL, 1};                   // RRD, RLD
    if ((ed & 0xE4) == 0xA0 && (ed & 3) != 2) return {regs.HL, 1};       // LDI.. CPI.. OUTI..
    return {};
  }
  if (readsThroughHl(op)) return {indexed ? displaced() : regs.HL, 1};
  switch (op) {
    case 0x0A: return {regs.BC, 1};
    case 0x1A: return {regs.DE, 1};
    case 0x2A: return {word(pc + 1), 2};  // LD HL,(nn) or LD IX,(nn)
    case 0x3A: return {word(pc + 1), 1};
    case 0xC1: case 0xD1: case 0xE1: case 0xF1: return {regs.SP, 2};  // POP
    case 0xC9: return {regs.SP, 2};
    case 0xE3: return {regs.SP, 2};       // EX (SP),HL
    default: break;
  }
  if ((op & 0xC7) == 0xC0 && conditionHolds((op >> 3) & 7, regs.F)) return {regs.SP, 2};  // RET cc
  return {};
}

}  // namespace zx81
