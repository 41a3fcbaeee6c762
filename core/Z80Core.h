#pragma once

// The Z80 processor: register file, memory with its access kinds, the T-state counter and
// the five dispatch tables. Handlers are generated per opcode at compile time (see
// MainTable.h, CbTable.h, EdTable.h, IndexTable.h), so nothing is decoded while running.
//
// The core is a template over its Bus, which fixes the memory configuration at compile
// time and receives what lies outside the processor:
//
//   static constexpr bool kZx81;        // true: ZX81 rules (instruction fetches with bit 15
//                                       // cleared, writes below 0x2000 skipped, PC >= 0x8000
//                                       // generates a display line, ED FA..FD are traps);
//                                       // false: flat 64 KB, every address writable.
//   uint8_t readPort(uint16_t port);
//   void writePort(uint16_t port, uint8_t value);
//   void illegalInstruction();          // opcode without an instruction
//   // kZx81 only:
//   void writeOutsideDirectRam(uint16_t address, uint8_t value);  // see directWriteSpan
//   template <class Mode> void generateDisplayLine();  // runs the display file's bytes
//                                                      // in the processor's mode
//   void saveNameTrap(); void saveTrap(); void loadTrap(); void drawTextRow();
//   void marginTrap();
//
// The instruction set is a second compile-time policy (core/CpuMode.h): runInstruction and
// executeInstruction run the strict tables unless asked for another mode.

#include <array>
#include <cstdint>
#include <utility>

#include "core/AddressSpace.h"
#include "core/CpuMode.h"
#include "core/FlagsComputed.h"
#include "core/Z80Registers.h"

namespace zx81 {

template <class Bus>
class Z80Core {
 public:
  using Handler = void (*)(Z80Core&);
  using BusType = Bus;

  Z80Registers regs{};
  AddressSpace memory{};
  int32_t tStateCounter = 0;  // T-states in the current scan line
  uint16_t indexedAddress = 0;  // IX/IY + d, set by the DD CB / FD CB prefix
  // The internal address register (WZ) that some instructions leave behind and BIT n,(HL)
  // shows in bits 5 and 3; only the full mode's handlers keep it.
  uint16_t memptr = 0;
  // Whether the last instruction computed new flags, and how (core/FlagsComputed.h): SCF
  // and CCF show it in bits 5 and 3. Only the full mode's entries keep it.
  FlagUpdate lastFlags = FlagUpdate::None;
  Bus* bus = nullptr;
  // ZX81 configuration: processor writes to 0x2000 .. 0x2000 + directWriteSpan - 1 store
  // straight into memory, other writes from 0x2000 up go to the bus (a machine with less
  // RAM fitted decides what they do), writes below 0x2000 are skipped. The default
  // reaches 0xFFFF, so the bus never sees a write.
  uint32_t directWriteSpan = 0xE000;

  explicit Z80Core(Bus* b = nullptr) : bus(b) {}

  // One processor step: an instruction, or (ZX81, PC bit 15 set) one display line.
  template <class Mode = StrictZ80>
  void runInstruction() {
    if constexpr (Bus::kZx81) {
      if (regs.PC & 0x8000) {
        bus->template generateDisplayLine<Mode>();
        return;
      }
    }
    executeInstruction<Mode>();
  }

  // The step without the PC bit 15 test; display generation uses it for the display
  // file's instruction bytes.
  template <class Mode = StrictZ80>
  void executeInstruction();

  // ---- memory access kinds ----
  static constexpr uint16_t fetchMask = Bus::kZx81 ? 0x7FFF : 0xFFFF;

  uint8_t fetchOpcode() {
    ++regs.refreshCounter;
    return memory.bytes[regs.PC++ & fetchMask];
  }
  uint8_t fetchByte() { return memory.bytes[regs.PC++ & fetchMask]; }
  uint16_t fetchWord() {
    const uint16_t a = regs.PC & fetchMask;
    regs.PC += 2;
    if constexpr (Bus::kZx81) {
      // a + 1 is at most 0x8000: the high byte of a word at 0x7FFF comes from 0x8000.
      return static_cast<uint16_t>(memory.bytes[a] | (memory.bytes[a + 1] << 8));
    } else {
      return static_cast<uint16_t>(memory.bytes[a] |
                                   (memory.bytes[static_cast<uint16_t>(a + 1)] << 8));
    }
  }
  uint8_t readByte(uint16_t a) const { return memory.bytes[a]; }
  uint16_t readWord(uint16_t a) const {
    if constexpr (Bus::kZx81) {
      return static_cast<uint16_t>(memory.bytes[a] | (memory.bytes[a + 1u] << 8));  // guard byte
    } else {
      return static_cast<uint16_t>(memory.bytes[a] |
                                   (memory.bytes[static_cast<uint16_t>(a + 1)] << 8));
    }
  }
  void writeByte(uint16_t a, uint8_t v) {
    if constexpr (Bus::kZx81) {
      if (static_cast<uint16_t>(a - 0x2000) >= directWriteSpan) [[unlikely]] {
        if (a >= 0x2000) bus->writeOutsideDirectRam(a, v);
        return;
      }
    }
    memory.bytes[a] = v;
  }
  void writeWord(uint16_t a, uint16_t v) {
    if constexpr (Bus::kZx81) {
      // One test when both bytes store directly (0x2000 <= a and a + 1 inside the span).
      if (static_cast<uint16_t>(a - 0x2000) < directWriteSpan - 1) [[likely]] {
        memory.bytes[a] = static_cast<uint8_t>(v);
        memory.bytes[a + 1] = static_cast<uint8_t>(v >> 8);
        return;
      }
      if (a < 0x2000) return;  // tested on a alone: a write at 0x1FFF leaves 0x2000 alone too
      writeByte(a, static_cast<uint8_t>(v));
      if (a != 0xFFFF) writeByte(static_cast<uint16_t>(a + 1), static_cast<uint8_t>(v >> 8));
    } else {
      memory.bytes[a] = static_cast<uint8_t>(v);
      memory.bytes[static_cast<uint16_t>(a + 1)] = static_cast<uint8_t>(v >> 8);
    }
  }

  void push(uint16_t v) {
    regs.SP = static_cast<uint16_t>(regs.SP - 2);
    writeWord(regs.SP, v);
  }
  uint16_t pop() {
    const uint16_t v = readWord(regs.SP);
    regs.SP = static_cast<uint16_t>(regs.SP + 2);
    return v;
  }

  // ---- interrupt model ----
  void stepPastHalt() {
    if (memory.bytes[regs.PC & fetchMask] == 0x76) ++regs.PC;
  }
  // The entries leave MEMPTR at the address they continue at and compute no flags, as the
  // silicon does; stores per interrupt, outside the instruction handlers, read only by the
  // full mode (which alone ever marks an LD A,I or LD A,R as the last instruction).
  void acceptInterrupt() {
    if (!regs.IFF1) return;
    if (lastFlags == FlagUpdate::FromIff2) regs.F &= static_cast<uint8_t>(~FlagPV);
    lastFlags = FlagUpdate::None;
    regs.IFF1 = 0;
    regs.IFF2 = 0;
    stepPastHalt();
    if (regs.interruptMode == 2) {
      enterInterruptMode2();
    } else {
      restart(0x38);  // modes 0 and 1 both act as RST 38
    }
    memptr = regs.PC;
  }
  void acceptNmi() {
    lastFlags = FlagUpdate::None;
    stepPastHalt();
    push(regs.PC);
    regs.PC = 0x0066;
    memptr = regs.PC;
  }
  void enterInterruptMode2() {
    push(regs.PC);
    regs.PC = readWord(static_cast<uint16_t>((regs.I << 8) | 0xFF));
  }
  // RST p: 11 T-states, push the return address, continue at p.
  void restart(uint16_t p) {
    tStateCounter += 11;
    push(regs.PC);
    regs.PC = p;
  }

  // ---- prefix handlers and the illegal-instruction path ----
  static void illegalInstruction(Z80Core& c) { c.bus->illegalInstruction(); }
  template <class Mode>
  static void cbPrefix(Z80Core& c);
  template <class Mode>
  static void edPrefix(Z80Core& c);
  // DD (IY = false) and FD (IY = true), from the MainTable and from the IndexTable.
  template <class Mode, bool IY>
  static void indexPrefix(Z80Core& c);
  template <class Mode, bool IY>
  static void indexBitPrefix(Z80Core& c);

  uint16_t& indexRegister(bool iy) { return iy ? regs.IY : regs.IX; }
};

}  // namespace zx81

#include "core/CbTable.h"
#include "core/EdTable.h"
#include "core/IndexTable.h"
#include "core/MainTable.h"

namespace zx81 {

template <class Ops, std::size_t... I>
constexpr auto buildDispatchTable(std::index_sequence<I...>) {
  return std::array<typename Ops::Handler, 256>{&Ops::template handler<static_cast<uint8_t>(I)>...};
}

// An entry of the full mode: the handler, then whether it computed new flags. The strict
// mode's tables take the handlers as they are.
template <class Ops, FlagUpdate (*Update)(uint8_t)>
struct FlagTrackingEntries {
  using Handler = typename Ops::Handler;
  template <uint8_t Op, class Core>
  static void entry(Core& c) {
    Ops::template handler<Op>(c);
    if constexpr (Update(Op) != FlagUpdate::Prefix) c.lastFlags = Update(Op);
  }
  template <uint8_t Op>
  static constexpr Handler handlerFor() {
    return [](auto& c) { entry<Op>(c); };
  }
};

template <class Ops, FlagUpdate (*Update)(uint8_t), std::size_t... I>
constexpr auto buildFlagTrackingTable(std::index_sequence<I...>) {
  using Entries = FlagTrackingEntries<Ops, Update>;
  return std::array<typename Ops::Handler, 256>{
      Entries::template handlerFor<static_cast<uint8_t>(I)>()...};
}

template <class Ops, class Mode, FlagUpdate (*Update)(uint8_t)>
constexpr auto buildModeTable() {
  if constexpr (Mode::kFull) {
    return buildFlagTrackingTable<Ops, Update>(std::make_index_sequence<256>{});
  } else {
    return buildDispatchTable<Ops>(std::make_index_sequence<256>{});
  }
}

// The five tables of one mode. The IndexTable and IndexBitTable are each one template,
// instantiated once for IX and once for IY: "the register the last prefix selected" is
// then fixed per entry instead of being looked up at run time.
template <class Core, class Mode>
struct DispatchTables {
  static constexpr auto Main = buildModeTable<MainTable<Core, Mode>, Mode, mainFlagUpdate>();
  static constexpr auto Cb = buildModeTable<CbTable<Core, Mode>, Mode, cbFlagUpdate>();
  static constexpr auto Ed = buildModeTable<EdTable<Core, Mode>, Mode, edFlagUpdate>();
  static constexpr auto IndexX =
      buildModeTable<IndexTable<Core, Mode, false>, Mode, indexFlagUpdate>();
  static constexpr auto IndexY =
      buildModeTable<IndexTable<Core, Mode, true>, Mode, indexFlagUpdate>();
  static constexpr auto IndexBitX =
      buildModeTable<IndexBitTable<Core, Mode, false>, Mode, indexBitFlagUpdate>();
  static constexpr auto IndexBitY =
      buildModeTable<IndexBitTable<Core, Mode, true>, Mode, indexBitFlagUpdate>();
};

template <class Bus>
template <class Mode>
inline void Z80Core<Bus>::executeInstruction() {
  const uint8_t op = fetchOpcode();
  DispatchTables<Z80Core, Mode>::Main[op](*this);
}

template <class Bus>
template <class Mode>
inline void Z80Core<Bus>::cbPrefix(Z80Core& c) {
  const uint8_t op = c.fetchOpcode();
  DispatchTables<Z80Core, Mode>::Cb[op](c);
}

template <class Bus>
template <class Mode>
inline void Z80Core<Bus>::edPrefix(Z80Core& c) {
  const uint8_t op = c.fetchOpcode();
  DispatchTables<Z80Core, Mode>::Ed[op](c);
}

template <class Bus>
template <class Mode, bool IY>
inline void Z80Core<Bus>::indexPrefix(Z80Core& c) {
  const uint8_t op = c.fetchOpcode();
  if constexpr (IY) {
    DispatchTables<Z80Core, Mode>::IndexY[op](c);
  } else {
    DispatchTables<Z80Core, Mode>::IndexX[op](c);
  }
}

// DD CB d op / FD CB d op: neither d nor op counts as an opcode fetch for R.
template <class Bus>
template <class Mode, bool IY>
inline void Z80Core<Bus>::indexBitPrefix(Z80Core& c) {
  const auto d = static_cast<int8_t>(c.fetchByte());
  c.indexedAddress = static_cast<uint16_t>(c.indexRegister(IY) + d);
  const uint8_t op = c.fetchByte();
  if constexpr (IY) {
    DispatchTables<Z80Core, Mode>::IndexBitY[op](c);
  } else {
    DispatchTables<Z80Core, Mode>::IndexBitX[op](c);
  }
}

}  // namespace zx81
