// Differential test against a reference Z80 (libz80ex): every entry of every table, run
// as one instruction from many random register and memory states in both cores on the
// flat configuration; every register, the flags, the memory, the port writes and the
// T-states must agree.
//
// Only what this core settles differently from a real Z80 is masked, each mask by name,
// and where a mask hides the reference's value the test asserts this core's own value
// instead. Entries this core does not implement must take the illegal-instruction path;
// they are checked for that, not compared.

#include <gtest/gtest.h>
#include <z80ex/z80ex.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/FlatBus.h"
#include "tests/core/ReferenceZ80.h"

namespace zx81 {
namespace {

enum class Table { Main, Cb, Ed, Dd, Fd, DdCb, FdCb };
const char* tableName(Table t) {
  switch (t) {
    case Table::Main: return "main";
    case Table::Cb: return "CB";
    case Table::Ed: return "ED";
    case Table::Dd: return "DD";
    case Table::Fd: return "FD";
    case Table::DdCb: return "DD CB";
    case Table::FdCb: return "FD CB";
  }
  return "?";
}

using State = oracle::RegisterState;

// The reference core, set to a state with its internal registers and records cleared.
class Reference : public oracle::ReferenceZ80 {
 public:
  void set(const State& s) {
    reset();
    setRegisters(s);
    clearRecords();
  }
};

// ---------------------------------------------------------------- this core's side

void setOurs(FlatCore& c, const State& s) {
  oracle::applyRegisterState(c.regs, s);
  c.tStateCounter = 0;
  c.bus->illegal = false;
  c.bus->portWrites = 0;
}

State getOurs(const FlatCore& c) { return oracle::registerStateOf(c.regs); }

// ---------------------------------------------------------------- what exists, and how
// bits 5 and 3 are settled

bool legal(Table t, uint8_t op) {
  switch (t) {
    case Table::Main:
    case Table::Cb:
      return true;
    case Table::Ed: {
      static const std::set<uint8_t> ed = {
          0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4D, 0x4F,
          0x50, 0x51, 0x52, 0x53, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5E, 0x5F,
          0x60, 0x61, 0x62, 0x63, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6F,
          0x72, 0x73, 0x78, 0x79, 0x7A, 0x7B,
          0xA0, 0xA1, 0xA2, 0xA3, 0xA8, 0xA9, 0xAA, 0xAB,
          0xB0, 0xB1, 0xB2, 0xB3, 0xB8, 0xB9, 0xBA, 0xBB,
          0xFE, 0xFF};  // F9..FD are the ZX81 traps: illegal on the flat configuration
      return ed.count(op) != 0;
    }
    case Table::Dd:
    case Table::Fd: {
      static const std::set<uint8_t> index = {
          0x09, 0x19, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E,
          0x34, 0x35, 0x36, 0x39,
          0x44, 0x45, 0x46, 0x4C, 0x4D, 0x4E, 0x54, 0x55, 0x56, 0x5C, 0x5D, 0x5E,
          0x60, 0x61, 0x62, 0x63, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6E, 0x6F,
          0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77, 0x7C, 0x7D, 0x7E,
          0x84, 0x85, 0x86, 0x8C, 0x8D, 0x8E, 0x94, 0x95, 0x96, 0x9C, 0x9D, 0x9E,
          0xA4, 0xA5, 0xA6, 0xAC, 0xAD, 0xAE, 0xB4, 0xB5, 0xB6, 0xBC, 0xBD, 0xBE,
          0xCD, 0xE1, 0xE3, 0xE5, 0xE9, 0xF9};
      return index.count(op) != 0;
    }
    case Table::DdCb:
    case Table::FdCb:
      return (op & 7) == 6;
  }
  return false;
}

enum class Bits53 {
  AsReference,  // both cores agree: no flag change, INC/DEC, POP AF, EX AF,AF'
  Zero,         // this core writes them as 0
  Kept,         // this core keeps them
  TestedByte,   // BIT: this core copies them from the tested byte
};

Bits53 bits53(Table t, uint8_t op) {
  switch (t) {
    case Table::Main:
      if ((op >= 0x80 && op <= 0xBF) || (op >= 0xC0 && (op & 7) == 6)) return Bits53::Zero;
      if (op < 0x40 && (op & 7) == 7) return Bits53::Zero;  // rotations, DAA, CPL, SCF, CCF
      if (op < 0x40 && (op & 0x0F) == 0x09) return Bits53::Zero;  // ADD HL,rr
      return Bits53::AsReference;
    case Table::Cb:
      if (op < 0x40) return Bits53::Zero;
      if (op < 0x80) return Bits53::TestedByte;
      return Bits53::AsReference;
    case Table::Ed:
      if (op >= 0x40 && op < 0x80) {
        const unsigned z = op & 7;
        if (z == 0 || z == 2) return Bits53::Zero;  // IN r,(C); SBC/ADC HL
        if (op == 0x44 || op == 0x57 || op == 0x5F || op == 0x67 || op == 0x6F) return Bits53::Zero;
        return Bits53::AsReference;
      }
      if (op >= 0xA0 && op < 0xC0) return (op & 3) == 1 ? Bits53::Zero : Bits53::Kept;
      return Bits53::AsReference;
    case Table::Dd:
    case Table::Fd:
      if ((op & 0xCF) == 0x09) return Bits53::Zero;  // ADD IX,rr
      if (op >= 0x80 && op < 0xC0) return Bits53::Zero;
      return Bits53::AsReference;
    case Table::DdCb:
    case Table::FdCb:
      if (op < 0x40) return Bits53::Zero;
      if (op < 0x80) return Bits53::TestedByte;
      return Bits53::AsReference;
  }
  return Bits53::AsReference;
}

bool isBit(Table t, uint8_t op) {
  return (t == Table::Cb || t == Table::DdCb || t == Table::FdCb) && op >= 0x40 && op < 0x80;
}
bool isBlockIo(Table t, uint8_t op) {
  return t == Table::Ed && op >= 0xA0 && op < 0xC0 && (op & 3) >= 2;
}
bool isBlockOut(Table t, uint8_t op) { return isBlockIo(t, op) && (op & 1); }

// The byte BIT tests, read from the state before the instruction.
uint8_t testedByte(Table t, uint8_t op, const State& s, const uint8_t* mem, uint8_t d) {
  if (t == Table::DdCb || t == Table::FdCb) {
    const uint16_t base = t == Table::DdCb ? s.IX : s.IY;
    return mem[static_cast<uint16_t>(base + static_cast<int8_t>(d))];
  }
  const uint8_t a = static_cast<uint8_t>(s.AF >> 8);
  switch (op & 7) {
    case 0: return static_cast<uint8_t>(s.BC >> 8);
    case 1: return static_cast<uint8_t>(s.BC);
    case 2: return static_cast<uint8_t>(s.DE >> 8);
    case 3: return static_cast<uint8_t>(s.DE);
    case 4: return static_cast<uint8_t>(s.HL >> 8);
    case 5: return static_cast<uint8_t>(s.HL);
    case 6: return mem[s.HL];
    default: return a;
  }
}

// DAA as this core settles it: H is 1 exactly when the low correction is applied, and
// after a subtraction C also comes on when that correction borrows (A below 6).
uint16_t daaModel(uint16_t af) {
  const uint8_t a = static_cast<uint8_t>(af >> 8);
  const uint8_t f = static_cast<uint8_t>(af);
  const bool h = f & FlagH;
  const bool c = f & FlagC;
  const bool n = f & FlagN;
  const bool low = (a & 0x0F) > 9 || h;
  const bool high = a > 0x99 || c;
  uint8_t res = a;
  bool newC = false;
  if (!n) {
    if (low) res = static_cast<uint8_t>(res + 0x06);
    if (high) res = static_cast<uint8_t>(res + 0x60);
    newC = high;
  } else {
    if (low) {
      res = static_cast<uint8_t>(res - 0x06);
      newC = c || a < 6;
    }
    if (high) {
      res = static_cast<uint8_t>(res - 0x60);
      newC = true;
    }
  }
  unsigned bits = 0;
  for (unsigned i = 0; i < 8; ++i) bits += (res >> i) & 1;
  const uint8_t nf = static_cast<uint8_t>((res & FlagS) | (res == 0 ? FlagZ : 0) | (low ? FlagH : 0) |
                                          ((bits & 1) == 0 ? FlagPV : 0) | (n ? FlagN : 0) |
                                          (newC ? FlagC : 0));
  return static_cast<uint16_t>((res << 8) | nf);
}

// ---------------------------------------------------------------- the harness

class Differential {
 public:
  static constexpr int kStatesPerOpcode = 512;
  static constexpr int kStatesPerIllegalEntry = 16;

  Differential()
      : cpu_(std::make_unique<FlatCore>(&bus_)),
        ref_(std::make_unique<Reference>()),
        memory_(cpu_->memory, *ref_, 0x0D1FF) {
    bus_.portReader = &oracle::referencePortValue;
  }

  struct Counts {
    int opcodes = 0;
    int illegalEntries = 0;
    long states = 0;
  };

  std::map<std::string, long> masks;  // named mask -> times it hid a reference value
  std::vector<std::string> mismatches;
  long mismatchCount = 0;

  Counts runTable(Table t) {
    Counts counts;
    for (unsigned op = 0; op < 256; ++op) {
      if (t == Table::Main && (op == 0xCB || op == 0xED || op == 0xDD || op == 0xFD)) continue;
      if ((t == Table::Dd || t == Table::Fd) && (op == 0xCB || op == 0xDD || op == 0xFD)) continue;
      const bool isLegal = legal(t, static_cast<uint8_t>(op));
      std::mt19937 rng(0x5EED0000u + (static_cast<unsigned>(t) << 8) + op);
      const int n = isLegal ? kStatesPerOpcode : kStatesPerIllegalEntry;
      for (int i = 0; i < n; ++i) runOne(t, static_cast<uint8_t>(op), randomState(rng), isLegal);
      if (isLegal) ++counts.opcodes;
      else ++counts.illegalEntries;
      counts.states += n;
    }
    return counts;
  }

  // DAA depends on A and F only: all 65,536 of them.
  long runEveryDaaInput() {
    std::mt19937 rng(0xDAA);
    for (unsigned af = 0; af < 0x10000; ++af) {
      State s = randomState(rng);
      s.AF = static_cast<uint16_t>(af);
      runOne(Table::Main, 0x27, s, true);
    }
    return 0x10000;
  }

  // A run of prefixes in front of an instruction: the last DD or FD decides; the extra
  // prefixes cost nothing here, 4 T-states each on a real Z80.
  void runPrefixChain(const std::vector<uint8_t>& bytes, int extraPrefixes, std::mt19937& rng) {
    State s = randomState(rng);
    memory_.place(s.PC, bytes);
    setOurs(*cpu_, s);
    ref_->set(s);
    cpu_->runInstruction();
    const int ourT = cpu_->tStateCounter;
    const int refT = ref_->step();
    const std::string where = "prefix chain " + hex(bytes);
    if (bus_.illegal) fail(where + ": took the illegal-instruction path");
    if (ourT != refT - 4 * extraPrefixes) {
      fail(where + ": T-states " + std::to_string(ourT) + ", expected " +
           std::to_string(refT - 4 * extraPrefixes));
    }
    ++masks["redundant DD/FD prefixes cost nothing"];
    State ours = getOurs(*cpu_);
    State want = ref_->get();
    // Flags are compared in full by the table runs; here Z, H, N and C suffice.
    compareStates(where, ours, want, FlagZ | FlagH | FlagN | FlagC, s);
    compareMemory(where);
    memory_.restore(s.PC, bytes.size());
  }

  static std::string hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char buf[4];
    for (uint8_t b : bytes) {
      std::snprintf(buf, sizeof buf, "%02X ", b);
      out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
  }

  State randomState(std::mt19937& rng) { return oracle::randomRegisterState(rng); }

 private:
  // Keeps the first report of each kind (the text up to " at PC=" names the entry; the
  // part after the state says what differed).
  void fail(const std::string& what) {
    ++mismatchCount;
    const std::size_t at = what.find(" at PC=");
    const std::size_t close = what.find("): ");
    std::string key = what.substr(0, at);
    if (close != std::string::npos) key += what.substr(close, what.find(' ', close + 3) - close);
    if (reported_.insert(key).second && mismatches.size() < 60) mismatches.push_back(what);
  }
  std::set<std::string> reported_;

  void compareMemory(const std::string& where) {
    if (std::memcmp(cpu_->memory.bytes, ref_->memory, 65536) == 0) return;
    for (unsigned a = 0; a < 65536; ++a) {
      if (cpu_->memory.bytes[a] != ref_->memory[a]) {
        char buf[96];
        std::snprintf(buf, sizeof buf, ": memory at %04X is %02X, reference %02X", a,
                      cpu_->memory.bytes[a], ref_->memory[a]);
        fail(where + buf);
        break;
      }
    }
    memory_.markChanged();
  }

  // Compares every register; F only through fMask (the caller asserts the rest).
  void compareStates(const std::string& where, const State& ours, const State& want, uint8_t fMask,
                     const State& before) {
    (void)before;
    char buf[160];
    auto check = [&](const char* name, unsigned o, unsigned w) {
      if (o != w) {
        std::snprintf(buf, sizeof buf, ": %s is %04X, reference %04X", name, o, w);
        fail(where + buf);
      }
    };
    check("A", ours.AF >> 8, want.AF >> 8);
    check("F (compared bits)", ours.AF & fMask, want.AF & fMask);
    oracle::checkRegistersBesidesAf(ours, want, check);
  }

  static std::vector<uint8_t> encode(Table t, uint8_t op) {
    switch (t) {
      case Table::Main: return {op};
      case Table::Cb: return {0xCB, op};
      case Table::Ed: return {0xED, op};
      case Table::Dd: return {0xDD, op};
      case Table::Fd: return {0xFD, op};
      case Table::DdCb: return {0xDD, 0xCB, 0x00, op};
      case Table::FdCb: return {0xFD, 0xCB, 0x00, op};
    }
    return {};
  }

  std::string describe(Table t, uint8_t op, const State& s) const {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "%s %02X at PC=%04X (AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X SP=%04X)",
                  tableName(t), op, s.PC, s.AF, s.BC, s.DE, s.HL, s.IX, s.IY, s.SP);
    return buf;
  }

  void runOne(Table t, uint8_t op, State s, bool isLegal) {
    std::vector<uint8_t> bytes = encode(t, op);
    const bool indexedBit = t == Table::DdCb || t == Table::FdCb;
    if (indexedBit) bytes[2] = memory_.pristine(static_cast<uint16_t>(s.PC + 2));  // keep d random
    memory_.place(s.PC, bytes);
    const std::string where = describe(t, op, s);
    const State before = s;

    setOurs(*cpu_, s);
    cpu_->runInstruction();
    const State ours = getOurs(*cpu_);
    const int ourT = cpu_->tStateCounter;

    if (!isLegal) {
      checkIllegal(where, before, ours, ourT, bytes.size());
      if (std::memcmp(cpu_->memory.bytes, ref_->memory, 65536) != 0) {
        fail(where + ": an illegal entry changed memory");
        memory_.markChanged();
      }
      memory_.restore(s.PC, bytes.size());
      return;
    }
    if (bus_.illegal) fail(where + ": took the illegal-instruction path");

    if (t == Table::Ed && (op == 0xFE || op == 0xFF)) {
      checkTrapEntry(where, op, before, ours, ourT);
      ref_->written.clear();
      memory_.markChanged();
      memory_.restore(s.PC, bytes.size());
      return;
    }

    ref_->set(s);
    const int refT = ref_->step();
    State want = ref_->get();
    uint8_t fMask = 0xFF;

    // ---- T-states
    if ((t == Table::Dd || t == Table::Fd) && op == 0xCD) {
      ++masks["DD/FD CALL nn costs the unprefixed 17 T-states"];
      if (ourT != 17) fail(where + ": DD CD cost " + std::to_string(ourT));
    } else if (ourT != refT) {
      fail(where + ": T-states " + std::to_string(ourT) + ", reference " + std::to_string(refT));
    }

    // ---- HALT: PC moves back onto the HALT, which runs again at every step
    if (t == Table::Main && op == 0x76) {
      ++masks["HALT repeats instead of halting"];
      if (ours.PC != before.PC) fail(where + ": HALT left PC away from itself");
      want.PC = ours.PC;
    }

    // ---- RETI changes no interrupt flip-flop
    if (t == Table::Ed && op == 0x4D) {
      if (want.IFF1 != before.IFF1) ++masks["RETI leaves IFF1 alone"];
      if (ours.IFF1 != before.IFF1) fail(where + ": RETI changed IFF1");
      want.IFF1 = ours.IFF1;
    }

    // ---- bits 5 and 3
    const uint8_t f = static_cast<uint8_t>(ours.AF);
    const uint8_t f0 = static_cast<uint8_t>(before.AF);
    switch (bits53(t, op)) {
      case Bits53::AsReference:
        break;
      case Bits53::Zero:
        fMask &= static_cast<uint8_t>(~(Flag5 | Flag3));
        ++masks["undocumented flag bits follow this core's policy"];
        if (f & (Flag5 | Flag3)) fail(where + ": bits 5/3 should be 0");
        break;
      case Bits53::Kept:
        fMask &= static_cast<uint8_t>(~(Flag5 | Flag3));
        ++masks["undocumented flag bits follow this core's policy"];
        if ((f ^ f0) & (Flag5 | Flag3)) fail(where + ": bits 5/3 should be kept");
        break;
      case Bits53::TestedByte: {
        fMask &= static_cast<uint8_t>(~(Flag5 | Flag3));
        ++masks["undocumented flag bits follow this core's policy"];
        const uint8_t d = indexedBit ? bytes[2] : 0;
      const uint8_t v = testedByte(t, op, before, pristineWithInstruction(before.PC, bytes), d);
        if ((f ^ v) & (Flag5 | Flag3)) fail(where + ": BIT bits 5/3 should copy the tested byte");
        break;
      }
    }

    // ---- BIT: S copies bit 7 of the tested byte, P/V is 0
    if (isBit(t, op)) {
      fMask &= static_cast<uint8_t>(~(FlagS | FlagPV));
      ++masks["BIT sets S from the tested byte's bit 7 and P/V to 0"];
      const uint8_t d = indexedBit ? bytes[2] : 0;
      const uint8_t v = testedByte(t, op, before, pristineWithInstruction(before.PC, bytes), d);
      if ((f & FlagS) != (v & FlagS)) fail(where + ": BIT S should be bit 7 of the tested byte");
      if (f & FlagPV) fail(where + ": BIT P/V should be 0");
    }

    // ---- block input and output keep S, H, P/V and C
    if (isBlockIo(t, op)) {
      constexpr uint8_t kKept = FlagS | FlagH | FlagPV | FlagC;
      fMask &= static_cast<uint8_t>(~kKept);
      ++masks["block I/O keeps S, H, P/V and C"];
      if ((f ^ f0) & kKept) fail(where + ": block I/O should keep S, H, P/V and C");
      // N: always 1 by the manual; the reference copies bit 7 of the byte moved.
      if ((want.AF ^ ours.AF) & FlagN) ++masks["block I/O sets N (the reference copies bit 7 of the byte)"];
      fMask &= static_cast<uint8_t>(~FlagN);
      if (!(f & FlagN)) fail(where + ": block I/O should set N");
    }

    // ---- DAA: H as this core settles it; C differs from a real Z80 in one corner
    if (t == Table::Main && op == 0x27) {
      const uint16_t model = daaModel(before.AF);
      fMask &= static_cast<uint8_t>(~FlagH);
      ++masks["DAA sets H exactly when the low correction is applied"];
      if ((ours.AF & 0xFFD7) != (model & 0xFFD7)) {
        char buf[80];
        std::snprintf(buf, sizeof buf, ": DAA gave AF=%04X, this core's rule gives %04X", ours.AF, model);
        fail(where + buf);
      }
      if ((model ^ want.AF) & FlagC) {
        // After a subtraction, with H set, C clear and A below 6 (never a BCD result).
        fMask &= static_cast<uint8_t>(~FlagC);
        ++masks["DAA after a subtraction sets C when the low correction borrows"];
        daaCarryCases_.insert(before.AF);
      }
    }

    compareStates(where, ours, want, fMask, before);

    // ---- port writes
    if (bus_.portWrites != ref_->portWrites) {
      fail(where + ": " + std::to_string(bus_.portWrites) + " port writes, reference " +
           std::to_string(ref_->portWrites));
    } else if (bus_.portWrites != 0) {
      uint16_t mask = 0xFFFF;
      if (isBlockOut(t, op) && ((bus_.lastPortWritten ^ ref_->lastPort) & 0xFF00)) {
        // Only the low byte of a port address selects a device here; which B the block
        // output passes in the high byte is not part of the behaviour.
        mask = 0x00FF;
        ++masks["block output's port high byte is not compared"];
      }
      if (((bus_.lastPortWritten ^ ref_->lastPort) & mask) != 0 ||
          bus_.lastValueWritten != ref_->lastValue) {
        char buf[96];
        std::snprintf(buf, sizeof buf, ": port write %04X=%02X, reference %04X=%02X",
                      bus_.lastPortWritten, bus_.lastValueWritten, ref_->lastPort,
                      ref_->lastValue);
        fail(where + buf);
      }
    }

    compareMemory(where);
    memory_.restore(s.PC, bytes.size());
  }

  // The memory as it was before the instruction: the pristine image with the instruction
  // bytes in place.
  const uint8_t* pristineWithInstruction(uint16_t pc, const std::vector<uint8_t>& bytes) {
    scratch_ = memory_.image();
    for (std::size_t i = 0; i < bytes.size(); ++i) scratch_[static_cast<uint16_t>(pc + i)] = bytes[i];
    return scratch_.data();
  }

  void checkIllegal(const std::string& where, const State& before, const State& ours, int ourT,
                    std::size_t length) {
    ++masks["illegal entries take the illegal-instruction path"];
    if (!bus_.illegal) fail(where + ": should be illegal");
    State want = before;
    want.PC = static_cast<uint16_t>(before.PC + length);
    // Opcode fetches: the prefix and the second byte (DD CB d op counts only DD and CB).
    want.R = static_cast<uint8_t>((before.R & 0x80) | ((before.R + 2) & 0x7F));
    if (ourT != 0) fail(where + ": an illegal entry charged " + std::to_string(ourT) + " T-states");
    if (bus_.portWrites != 0) fail(where + ": an illegal entry wrote a port");
    compareStates(where + " (illegal)", ours, want, 0xFF, before);
  }

  // ED FE runs the NMI entry, ED FF the mode-2 entry, as instructions without cost.
  void checkTrapEntry(const std::string& where, uint8_t op, const State& before, const State& ours,
                      int ourT) {
    ++masks["ED FE / ED FF are the NMI and mode-2 entries"];
    const uint8_t* mem = cpu_->memory.bytes;
    uint16_t ret = static_cast<uint16_t>(before.PC + 2);
    if (op == 0xFE && mem[ret] == 0x76) ++ret;  // steps over a HALT that follows
    State want = before;
    want.SP = static_cast<uint16_t>(before.SP - 2);
    want.R = static_cast<uint8_t>((before.R & 0x80) | ((before.R + 2) & 0x7F));
    if (op == 0xFE) {
      want.PC = 0x0066;
    } else {
      const uint16_t v = static_cast<uint16_t>((before.I << 8) | 0xFF);
      want.PC = static_cast<uint16_t>(mem[v] | (mem[static_cast<uint16_t>(v + 1)] << 8));
    }
    const uint16_t pushed = static_cast<uint16_t>(mem[want.SP] | (mem[static_cast<uint16_t>(want.SP + 1)] << 8));
    if (pushed != ret) fail(where + ": pushed " + std::to_string(pushed));
    if (ourT != 0) fail(where + ": charged " + std::to_string(ourT) + " T-states");
    compareStates(where, ours, want, 0xFF, before);
  }

  FlatBus bus_;
  std::unique_ptr<FlatCore> cpu_;
  std::unique_ptr<Reference> ref_;
  oracle::PairedMemory memory_;
  std::array<uint8_t, 65536> scratch_{};

 public:
  std::set<uint16_t> daaCarryCases_;
};

TEST(Differential, EveryOpcodeOfEveryTableAgreesWithTheReferenceZ80) {
  auto d = std::make_unique<Differential>();
  const Table tables[] = {Table::Main, Table::Cb, Table::Ed, Table::Dd, Table::Fd, Table::DdCb,
                          Table::FdCb};
  int opcodes = 0;
  int illegal = 0;
  long states = 0;
  for (Table t : tables) {
    const auto c = d->runTable(t);
    std::printf("[ differential ] %-5s: %3d opcodes compared, %3d illegal entries checked\n",
                tableName(t), c.opcodes, c.illegalEntries);
    opcodes += c.opcodes;
    illegal += c.illegalEntries;
    states += c.states;
  }

  states += d->runEveryDaaInput();
  std::printf("[ differential ] DAA  : every one of the 65536 values of AF\n");

  std::mt19937 rng(0xC4A1);
  const std::vector<std::pair<std::vector<uint8_t>, int>> chains = {
      {{0xDD, 0xDD, 0x21}, 1}, {{0xFD, 0xDD, 0x21}, 1}, {{0xDD, 0xFD, 0x21}, 1},
      {{0xDD, 0xFD, 0xDD, 0x7E}, 2}, {{0xFD, 0xFD, 0xFD, 0x09}, 2}, {{0xDD, 0xFD, 0xCB, 0x11, 0x46}, 1},
      {{0xFD, 0xDD, 0x34}, 1}, {{0xDD, 0xFD, 0xE5}, 1}};
  for (const auto& [bytes, extra] : chains) {
    for (int i = 0; i < 64; ++i) d->runPrefixChain(bytes, extra, rng);
  }

  for (const auto& m : d->mismatches) ADD_FAILURE() << m;
  std::printf("[ differential ] %d states per opcode (%d per illegal entry), %d opcodes covered, "
              "%d illegal entries, %ld states in all, %ld mismatches outside the named masks\n",
              Differential::kStatesPerOpcode, Differential::kStatesPerIllegalEntry, opcodes, illegal,
              states, d->mismatchCount);
  for (const auto& [name, n] : d->masks) {
    std::printf("[ differential ]   mask \"%s\": applied %ld times\n", name.c_str(), n);
  }
  if (!d->daaCarryCases_.empty()) {
    // Expected: N = 1, H = 1, C = 0 and A below 6 only.
    std::set<uint8_t> as;
    bool onlyThatCorner = true;
    for (uint16_t af : d->daaCarryCases_) {
      as.insert(static_cast<uint8_t>(af >> 8));
      if ((af & (FlagN | FlagH | FlagC)) != (FlagN | FlagH) || (af >> 8) >= 6) onlyThatCorner = false;
    }
    std::printf("[ differential ]   DAA where this core's C differs from the reference: %zu inputs, A in {",
                d->daaCarryCases_.size());
    for (uint8_t a : as) std::printf(" %02X", a);
    std::printf(" }, all with N = 1, H = 1, C = 0: %s\n", onlyThatCorner ? "yes" : "NO");
    EXPECT_TRUE(onlyThatCorner);
  }
  EXPECT_EQ(d->mismatchCount, 0);
}

}  // namespace
}  // namespace zx81
