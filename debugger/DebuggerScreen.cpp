#include "debugger/DebuggerScreen.h"

#include <string_view>

#include "debugger/Disassembler.h"

namespace zx81 {

namespace {

// Builds the screen script at compile time, so that it stays plain data that the
// interpreter below walks through.
struct ScriptBuilder {
  std::array<uint8_t, 512> bytes{};
  std::size_t size = 0;

  constexpr ScriptBuilder& put(uint8_t b) {
    bytes[size++] = b;
    return *this;
  }
  constexpr ScriptBuilder& text(std::string_view s) {
    for (char c : s) put(static_cast<uint8_t>(c));
    return *this;
  }
  constexpr ScriptBuilder& at(uint8_t row, uint8_t column) {
    return put(text::row(row)).put(text::column(column));
  }
  constexpr ScriptBuilder& ink(uint8_t colour) { return put(text::ink(colour)); }
  constexpr ScriptBuilder& hexByte(ScreenByte value) { return put(script::HexByte).put(value); }
  constexpr ScriptBuilder& hexWord(ScreenWord value) { return put(script::HexWord).put(value); }
  constexpr ScriptBuilder& bit(ScreenByte value) { return put(script::Bit).put(value); }

  // A register panel row: the label in green at column 1, then the value side in light
  // cyan from column 6.
  constexpr ScriptBuilder& label(uint8_t row, std::string_view name) {
    return at(row, 1).ink(colour::Green).text(name).at(row, 6).ink(colour::LightCyan);
  }
  // The alternate pair in parentheses at columns 11-16.
  constexpr ScriptBuilder& alternate(uint8_t row, ScreenWord value) {
    return at(row, 11).text("(").hexWord(value).text(")");
  }
};

constexpr ScriptBuilder buildScreenScript() {
  ScriptBuilder s;
  s.put(text::paper(colour::Black)).put(text::Clear);
  s.at(0, 14).ink(colour::White).text("Z80 Debugger");
  s.label(2, "A").hexByte(ScreenA).alternate(2, ScreenAF_);
  s.label(3, "F").hexByte(ScreenF);
  s.label(4, "BC").hexWord(ScreenBC).alternate(4, ScreenBC_);
  s.label(5, "DE").hexWord(ScreenDE).alternate(5, ScreenDE_);
  s.label(6, "HL").hexWord(ScreenHL).alternate(6, ScreenHL_);
  s.label(7, "IX").hexWord(ScreenIX);
  s.label(8, "IY").hexWord(ScreenIY);
  s.label(9, "SP").hexWord(ScreenSP);
  s.label(10, "PC").hexWord(ScreenPC);
  s.label(11, "IRQM").hexByte(ScreenInterruptMode);
  s.at(12, 1).ink(colour::Green).text("IFF").at(12, 6).text("1:x 2:x");
  s.ink(colour::LightCyan).at(12, 8).bit(ScreenIFF1).at(12, 12).bit(ScreenIFF2);
  s.label(13, "I").hexByte(ScreenI);
  s.label(14, "R").hexByte(ScreenR);
  s.label(15, "NMI?").hexByte(ScreenNmiGenerator);
  s.at(15, 9).hexByte(ScreenDisplayLine).at(15, 12).hexByte(ScreenLineCounter);
  s.label(16, "Brk").hexWord(ScreenBreakpoint);
  s.label(17, "T-St").hexWord(ScreenTStates);
  s.put(script::End);
  return s;
}

constexpr ScriptBuilder kBuiltScript = buildScreenScript();

// Exactly the script's bytes, its end code included.
constexpr auto kDebuggerScreenScript = [] {
  std::array<uint8_t, kBuiltScript.size> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = kBuiltScript.bytes[i];
  return bytes;
}();

// Flag letters for F's bits 7 down to 0; a clear bit shows as '.'.
constexpr std::string_view kFlagLetters = "NZ1H1PSC";

void drawFlags(TextOutputState& out, uint8_t f) {
  putCharacter(out, text::row(3));
  putCharacter(out, text::column(9));
  putCharacter(out, text::ink(colour::LightCyan));
  for (int bit = 7; bit >= 0; --bit) {
    putCharacter(out, (f & (1u << bit)) ? kFlagLetters[7 - bit] : '.');
  }
}

void drawListing(TextOutputState& out, const Zx81Machine& machine, uint16_t viewAddress) {
  uint16_t address = viewAddress;
  for (int line = 0; line < kListingLines; ++line) {
    putCharacter(out, text::row(static_cast<uint8_t>(kListingFirstRow + line)));
    putCharacter(out, text::column(kListingColumn));
    putCharacter(out, text::ink(colour::Green));
    putHexWord(out, address);
    putCharacter(out, text::ink(colour::LightRed));
    putCharacter(out, address == machine.cpu.regs.PC ? '>' : ' ');
    putCharacter(out, text::ink(colour::LightCyan));
    address = disassembleInstruction(machine.cpu.memory, address, out, machine.cpuMode);
  }
}

void drawFrameLines(TextOutputState& out) {
  putCharacter(out, text::ink(colour::Yellow));
  putCharacter(out, text::row(kFrameRow));
  putCharacter(out, text::column(0));
  for (int column = 0; column < kTextColumns; ++column) putCharacter(out, '[');
  for (int row = kListingFirstRow; row < kListingFirstRow + kListingLines; ++row) {
    putCharacter(out, text::row(static_cast<uint8_t>(row)));
    putCharacter(out, text::column(kFrameColumn));
    putCharacter(out, ']');
  }
  putCharacter(out, text::row(kFrameRow));
  putCharacter(out, text::column(kFrameColumn));
  putCharacter(out, '{');
}

void drawDump(TextOutputState& out, const Zx81Machine& machine) {
  uint16_t address = machine.state.dumpAddress;
  for (int line = 0; line < kDumpLines; ++line) {
    putCharacter(out, text::row(static_cast<uint8_t>(kDumpFirstRow + line)));
    putCharacter(out, text::column(kDumpColumn));
    putCharacter(out, text::ink(colour::Green));
    putHexWord(out, address);
    putCharacter(out, ':');
    putCharacter(out, text::ink(colour::LightCyan));
    for (int i = 0; i < kDumpBytesPerLine; ++i) {
      putCharacter(out, ' ');
      putHexByte(out, machine.cpu.memory.bytes[address]);
      address = static_cast<uint16_t>(address + 1);
    }
  }
}

}  // namespace

std::span<const uint8_t> debuggerScreenScript() { return kDebuggerScreenScript; }

void runScreenScript(TextOutputState& out, std::span<const uint8_t> script,
                     const ScreenValueReferences& values) {
  for (std::size_t i = 0; i < script.size();) {
    const uint8_t code = script[i++];
    switch (code) {
      case script::End:
        return;
      case script::HexByte:
        putHexByte(out, *values.bytes[script[i++]]);
        break;
      case script::HexWord:
        putHexWord(out, *values.words[script[i++]]);
        break;
      case script::Bit:
        putCharacter(out, *values.bytes[script[i++]] != 0 ? '1' : '0');
        break;
      default:
        putCharacter(out, code);
        break;
    }
  }
}

void drawDebuggerScreen(TextOutputState& out, const Zx81Machine& machine, uint16_t viewAddress) {
  const Z80Registers& r = machine.cpu.regs;
  const MachineState& s = machine.state;

  // Values the script shows in a form other than their storage.
  const uint8_t refresh = r.R();
  const uint8_t nmiGenerator = s.nmiGeneratorOn ? 0xFF : 0x00;
  const auto displayLine = static_cast<uint8_t>(s.displayLine);
  const auto tStates = static_cast<uint16_t>(machine.cpu.tStateCounter);

  ScreenValueReferences values;
  values.bytes[ScreenA] = &r.A;
  values.bytes[ScreenF] = &r.F;
  values.bytes[ScreenInterruptMode] = &r.interruptMode;
  values.bytes[ScreenIFF1] = &r.IFF1;
  values.bytes[ScreenIFF2] = &r.IFF2;
  values.bytes[ScreenI] = &r.I;
  values.bytes[ScreenR] = &refresh;
  values.bytes[ScreenNmiGenerator] = &nmiGenerator;
  values.bytes[ScreenDisplayLine] = &displayLine;
  values.bytes[ScreenLineCounter] = &s.lineCounter;
  values.words[ScreenAF_] = &r.AF_;
  values.words[ScreenBC] = &r.BC;
  values.words[ScreenBC_] = &r.BC_;
  values.words[ScreenDE] = &r.DE;
  values.words[ScreenDE_] = &r.DE_;
  values.words[ScreenHL] = &r.HL;
  values.words[ScreenHL_] = &r.HL_;
  values.words[ScreenIX] = &r.IX;
  values.words[ScreenIY] = &r.IY;
  values.words[ScreenSP] = &r.SP;
  values.words[ScreenPC] = &r.PC;
  values.words[ScreenBreakpoint] = &s.breakpointAddress;
  values.words[ScreenTStates] = &tStates;

  runScreenScript(out, debuggerScreenScript(), values);
  drawFlags(out, r.F);
  drawListing(out, machine, viewAddress);
  drawFrameLines(out);
  drawDump(out, machine);
}

}  // namespace zx81
