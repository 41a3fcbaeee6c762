// Differential test of the full processor mode against the reference Z80 (libz80ex):
// every second byte of every table, from random register, memory and MEMPTR states, one
// instruction in both cores on the flat configuration. Every register, all of F, the
// memory, the port writes, the T-states and (through a BIT n,(HL) probe run after the
// instruction) bits 13 and 11 of MEMPTR must agree.
//
// No entry is illegal in this mode. The few masks are named where they are applied; each
// is a place where the reference differs from the silicon or where this core represents
// the same behaviour differently, and each asserts this core's own value instead.

#include <gtest/gtest.h>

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

using oracle::ReferenceZ80;
using oracle::RegisterState;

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

std::vector<uint8_t> encode(Table t, uint8_t op, uint8_t d) {
  switch (t) {
    case Table::Main: return {op};
    case Table::Cb: return {0xCB, op};
    case Table::Ed: return {0xED, op};
    case Table::Dd: return {0xDD, op};
    case Table::Fd: return {0xFD, op};
    case Table::DdCb: return {0xDD, 0xCB, d, op};
    case Table::FdCb: return {0xFD, 0xCB, d, op};
  }
  return {};
}

std::string hexBytes(const std::vector<uint8_t>& bytes) {
  std::string out;
  char buf[4];
  for (uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

bool isHalt(const std::vector<uint8_t>& bytes) {
  return bytes.back() == 0x76 && bytes.size() <= 2 && (bytes.size() == 1 || bytes[0] != 0xCB) &&
         (bytes.size() == 1 || bytes[0] != 0xED);
}

class FullDifferential {
 public:
  static constexpr int kStatesPerEntry = 384;

  FullDifferential()
      : cpu_(std::make_unique<FlatCore>(&bus_)),
        ref_(std::make_unique<ReferenceZ80>()),
        memory_(cpu_->memory, *ref_, 0xF011) {
    bus_.portReader = &oracle::referencePortValue;
  }

  std::map<std::string, long> masks;
  std::vector<std::string> mismatches;
  long mismatchCount = 0;
  long states = 0;

  int runTable(Table t) {
    int entries = 0;
    for (unsigned op = 0; op < 256; ++op) {
      if (t == Table::Main && (op == 0xCB || op == 0xED || op == 0xDD || op == 0xFD)) continue;
      if ((t == Table::Dd || t == Table::Fd) && (op == 0xCB || op == 0xDD || op == 0xFD)) continue;
      std::mt19937 rng(0xF5EED000u + (static_cast<unsigned>(t) << 8) + op);
      for (int i = 0; i < kStatesPerEntry; ++i) {
        const RegisterState s = randomState(rng);
        const auto d = static_cast<uint8_t>(rng());
        runOne(encode(t, static_cast<uint8_t>(op), d), s, static_cast<uint16_t>(rng()));
      }
      ++entries;
    }
    return entries;
  }

  // Chains of prefixes and prefixes in front of other prefixes, with random states.
  void runSequence(const std::vector<uint8_t>& bytes, std::mt19937& rng) {
    runOne(bytes, randomState(rng), static_cast<uint16_t>(rng()));
  }

  RegisterState randomState(std::mt19937& rng) { return oracle::randomRegisterState(rng); }

 private:
  void setOurs(const RegisterState& s) {
    oracle::applyRegisterState(cpu_->regs, s);
    cpu_->tStateCounter = 0;
    bus_.illegal = false;
    bus_.portWrites = 0;
  }

  RegisterState getOurs() const { return oracle::registerStateOf(cpu_->regs); }

  void fail(const std::string& key, const std::string& what) {
    ++mismatchCount;
    if (reported_.insert(key).second && mismatches.size() < 80) mismatches.push_back(what);
  }

  // Both cores start with MEMPTR = m: the reference through LD A,(m - 1) run somewhere
  // else, this core by setting it.
  void primeMemptr(const RegisterState& s, uint16_t m) {
    cpu_->memptr = m;
    ref_->reset();
    const auto at = static_cast<uint16_t>(s.PC + 0x8000);
    const auto nn = static_cast<uint16_t>(m - 1);
    const std::vector<uint8_t> load = {0x3A, static_cast<uint8_t>(nn), static_cast<uint8_t>(nn >> 8)};
    for (std::size_t i = 0; i < load.size(); ++i) ref_->memory[static_cast<uint16_t>(at + i)] = load[i];
    ref_->setPc(at);
    ref_->step();
    for (std::size_t i = 0; i < load.size(); ++i) {
      const auto a = static_cast<uint16_t>(at + i);
      ref_->memory[a] = memory_.pristine(a);
    }
    ref_->setRegisters(s);
    ref_->clearRecords();
  }

  void runOne(const std::vector<uint8_t>& bytes, const RegisterState& s, uint16_t memptr) {
    memory_.place(s.PC, bytes);
    primeMemptr(s, memptr);
    setOurs(s);
    // Whether the instruction before computed flags: random, like the rest of the state.
    cpu_->lastFlags = (memptr & 0x100) != 0 ? FlagUpdate::Computed : FlagUpdate::None;
    const bool flagsComputedBefore = cpu_->lastFlags != FlagUpdate::None;
    cpu_->runInstruction<FullZ80>();
    RegisterState ours = getOurs();
    const int ourT = cpu_->tStateCounter;
    const int refT = ref_->step();
    RegisterState want = ref_->get();
    ++states;

    char state[160];
    std::snprintf(state, sizeof state, " at PC=%04X (AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X SP=%04X)",
                  s.PC, s.AF, s.BC, s.DE, s.HL, s.IX, s.IY, s.SP);
    std::vector<uint8_t> shown = bytes.size() == 4 ? std::vector<uint8_t>{bytes[0], bytes[1], bytes[3]} : bytes;
    if (shown.size() == 2 && (shown[0] == 0xDD || shown[0] == 0xFD) && shown[1] == 0xED) {
      shown.push_back(memory_.pristine(static_cast<uint16_t>(s.PC + 2)));  // the ED instruction run
    }
    const std::string name = hexBytes(shown);
    const std::string where = name + state;

    if (bus_.illegal) fail(name + " illegal", where + ": took the illegal-instruction path");

    // HALT: this core keeps PC on the HALT and runs it again at every step; the silicon
    // (and the reference) leave PC past it and repeat an internal NOP. The return address
    // an interrupt pushes is the same (the entries step past the HALT).
    if (isHalt(bytes)) {
      ++masks["HALT: PC stays on the HALT (the pushed return address is the same)"];
      const auto haltAt = static_cast<uint16_t>(s.PC + bytes.size() - 1);
      if (ours.PC != haltAt) fail(name + " halt", where + ": HALT should leave PC on itself");
      if (want.PC == haltAt + 1) want.PC = ours.PC;
    }

    // SCF and CCF after an instruction that computed no flags: the Zilog NMOS Z80 sets
    // bits 5 and 3 from A OR F (its Q register is clear); the reference takes A alone,
    // which the silicon does after a flag-computing instruction.
    const uint8_t last = shown.back();
    const bool scfOrCcf = (last == 0x37 || last == 0x3F) &&
                          (shown.size() == 1 || ((shown[0] == 0xDD || shown[0] == 0xFD) && shown.size() == 2));
    if (scfOrCcf && !flagsComputedBefore) {
      ++masks["SCF/CCF after no flags computed: bits 5, 3 from A OR F (the reference: A)"];
      const auto f53 = static_cast<uint16_t>(((s.AF >> 8) | s.AF) & 0x28);
      want.AF = static_cast<uint16_t>((want.AF & ~0x28u) | f53);
    }

    // Where the ED byte is in the instruction (9: none).
    const std::size_t edAt = shown[0] == 0xED ? 0 : shown.size() == 3 && shown[1] == 0xED ? 1 : 9;
    if (edAt + 1 < shown.size()) maskRepeatingBlockFlags(shown[edAt + 1], s, bytes, want);

    char buf[200];
    auto check = [&](const char* reg, unsigned o, unsigned w) {
      if (o != w) {
        std::snprintf(buf, sizeof buf, ": %s is %04X, reference %04X", reg, o, w);
        fail(name + " " + reg, where + buf);
      }
    };
    if (ourT != refT) {
      std::snprintf(buf, sizeof buf, ": %d T-states, reference %d", ourT, refT);
      fail(name + " T", where + buf);
    }
    check("AF", ours.AF, want.AF);
    oracle::checkRegistersBesidesAf(ours, want, check);
    if (bus_.portWrites != ref_->portWrites) {
      std::snprintf(buf, sizeof buf, ": %u port writes, reference %u", bus_.portWrites, ref_->portWrites);
      fail(name + " ports", where + buf);
    } else if (bus_.portWrites != 0 &&
               (bus_.lastPortWritten != ref_->lastPort || bus_.lastValueWritten != ref_->lastValue)) {
      std::snprintf(buf, sizeof buf, ": port write %04X=%02X, reference %04X=%02X", bus_.lastPortWritten,
                    bus_.lastValueWritten, ref_->lastPort, ref_->lastValue);
      fail(name + " port", where + buf);
    }
    if (std::memcmp(cpu_->memory.bytes, ref_->memory, 65536) != 0) {
      for (unsigned a = 0; a < 65536; ++a) {
        if (cpu_->memory.bytes[a] != ref_->memory[a]) {
          std::snprintf(buf, sizeof buf, ": memory at %04X is %02X, reference %02X", a, cpu_->memory.bytes[a],
                        ref_->memory[a]);
          fail(name + " memory", where + buf);
          break;
        }
      }
      memory_.markChanged();
    }

    // IN B,(C) and IN C,(C): the silicon leaves MEMPTR at the port address + 1 (BC as it
    // was before the load); the reference takes BC after the byte read has replaced B or C.
    const bool inBorC = edAt + 1 < shown.size() && (shown[edAt + 1] == 0x40 || shown[edAt + 1] == 0x48);
    if (inBorC) {
      ++masks["IN B,(C) / IN C,(C): MEMPTR from BC before the load (the reference: after)"];
      if (cpu_->memptr != static_cast<uint16_t>(s.BC + 1)) fail(name + " memptr", where + ": MEMPTR should be BC + 1");
    } else if (!isHalt(bytes)) {
      // MEMPTR, as BIT 0,(HL) shows it in bits 5 and 3, from the state both cores are in.
      probeMemptr(name, where, ours, want);
    }
    memory_.restore(s.PC, bytes.size());
  }

  // A repeating block instruction that goes round again: the silicon (measured on NMOS
  // Z80s, 2018) takes bits 5 and 3 from bits 13 and 11 of PC, now back at the ED; for the
  // block I/O it also changes P/V and, after a carry, H: with bit 7 of the byte moved set,
  // H = (B AND 0x0F) = 0 and P/V ^= NOT parity((B - 1) AND 7), else H = (B AND 0x0F) =
  // 0x0F and P/V ^= NOT parity((B + 1) AND 7); without a carry P/V ^= NOT parity(B AND 7)
  // (B after the pass). The reference keeps the flags of the single pass. The expected F
  // is the reference's with those changes.
  void maskRepeatingBlockFlags(uint8_t op, const RegisterState& s, const std::vector<uint8_t>& bytes,
                               RegisterState& want) {
    if (op < 0xB0 || op > 0xBB || (op & 4) != 0) return;
    const auto edAddress = static_cast<uint16_t>(s.PC + (bytes[0] == 0xED ? 0 : 1));
    if (want.PC != edAddress) return;  // the last pass: nothing differs
    ++masks["repeating block instructions going round again: bits 5, 3 from PC (I/O: H, P/V too)"];
    auto parity = [](unsigned v) {
      unsigned bits = 0;
      for (unsigned i = 0; i < 8; ++i) bits += (v >> i) & 1;
      return (bits & 1) == 0;
    };
    unsigned f = (want.AF & 0xFF & ~0x28u) | ((want.PC >> 8) & 0x28);
    if ((op & 3) >= 2) {
      const uint8_t moved = (op & 1) ? pristineAt(s.HL, s.PC, bytes) : oracle::referencePortValue(s.BC);
      const unsigned b = want.BC >> 8;
      unsigned p = b;
      if (f & FlagC) {
        f &= ~unsigned{FlagH};
        if (moved & 0x80) {
          p = b - 1;
          if ((b & 0x0F) == 0x00) f |= FlagH;
        } else {
          p = b + 1;
          if ((b & 0x0F) == 0x0F) f |= FlagH;
        }
      }
      if (!parity(p & 7)) f ^= FlagPV;
    }
    want.AF = static_cast<uint16_t>((want.AF & 0xFF00) | f);
  }

  // The byte at a before the instruction ran: the pristine memory with its bytes in place.
  uint8_t pristineAt(uint16_t a, uint16_t pc, const std::vector<uint8_t>& bytes) const {
    const auto offset = static_cast<uint16_t>(a - pc);
    return offset < bytes.size() ? bytes[offset] : memory_.pristine(a);
  }

  void probeMemptr(const std::string& name, const std::string& where, const RegisterState& ours,
                   const RegisterState& want) {
    const auto at = static_cast<uint16_t>(want.PC + 0x4000);
    const std::vector<uint8_t> bit = {0xCB, 0x46};
    std::array<uint8_t, 2> savedOurs{};
    std::array<uint8_t, 2> savedRef{};
    for (int i = 0; i < 2; ++i) {
      const auto a = static_cast<uint16_t>(at + i);
      savedOurs[i] = cpu_->memory.bytes[a];
      savedRef[i] = ref_->memory[a];
      cpu_->memory.bytes[a] = bit[i];
      ref_->memory[a] = bit[i];
    }
    cpu_->regs.PC = at;
    ref_->setPc(at);
    cpu_->runInstruction<FullZ80>();
    ref_->step();
    const uint8_t f = cpu_->regs.F;
    const auto rf = static_cast<uint8_t>(ref_->get().AF);
    (void)ours;
    if ((f ^ rf) & (Flag5 | Flag3)) {
      char buf[120];
      std::snprintf(buf, sizeof buf, ": MEMPTR bits 13/11 shown as %02X, reference %02X", f & 0x28, rf & 0x28);
      fail(name + " memptr", where + buf);
    }
    for (int i = 0; i < 2; ++i) {
      const auto a = static_cast<uint16_t>(at + i);
      cpu_->memory.bytes[a] = savedOurs[i];
      ref_->memory[a] = savedRef[i];
    }
    cpu_->memory.bytes[65536] = cpu_->memory.bytes[0];
    (void)want;
  }

  FlatBus bus_;
  std::unique_ptr<FlatCore> cpu_;
  std::unique_ptr<ReferenceZ80> ref_;
  oracle::PairedMemory memory_;
  std::set<std::string> reported_;
};

TEST(FullModeDifferential, EveryEntryOfEveryTableAgreesWithTheReferenceZ80) {
  auto d = std::make_unique<FullDifferential>();
  const Table tables[] = {Table::Main, Table::Cb, Table::Ed, Table::Dd, Table::Fd, Table::DdCb, Table::FdCb};
  int entries = 0;
  for (Table t : tables) {
    const int n = d->runTable(t);
    std::printf("[ full mode ] %-5s: %3d entries compared\n", tableName(t), n);
    entries += n;
  }
  std::mt19937 rng(0xC4A1);
  const std::vector<std::vector<uint8_t>> sequences = {
      {0xDD, 0xDD, 0x21}, {0xFD, 0xDD, 0x21}, {0xDD, 0xFD, 0x7E}, {0xDD, 0xFD, 0xDD, 0x09},
      {0xDD, 0xFD, 0xCB, 0x11, 0x46}, {0xFD, 0xDD, 0xCB, 0x80, 0x07}, {0xDD, 0xED, 0x4A},
      {0xFD, 0xED, 0xB0}, {0xDD, 0xDD, 0x00}, {0xFD, 0xCD}, {0xDD, 0xFD, 0xE9}, {0xDD, 0xCB, 0x05, 0x46}};
  for (const auto& bytes : sequences) {
    for (int i = 0; i < 256; ++i) d->runSequence(bytes, rng);
  }
  for (const auto& m : d->mismatches) ADD_FAILURE() << m;
  std::printf("[ full mode ] %d entries, %d states each, %zu prefix sequences, %ld states in all, "
              "%ld mismatches outside the named masks\n",
              entries, FullDifferential::kStatesPerEntry, sequences.size(), d->states, d->mismatchCount);
  for (const auto& [name, n] : d->masks) std::printf("[ full mode ]   mask \"%s\": applied %ld times\n", name.c_str(), n);
  EXPECT_EQ(d->mismatchCount, 0);
}

}  // namespace
}  // namespace zx81
