/*
 * Checks the debugger screen cell by cell, by drawing it into the host's frame memory and reading
 * text and ink colour back from there. The fixture fills the machine with known register, state
 * and memory values. A test may alter some of them, must then call the draw helper, and only
 * afterwards reads cells, because a change shows up only after a redraw. Two further tests work
 * without the fixture: one runs a small hand-written screen script, the other walks the real
 * script's bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DebuggerTestRig.h"
#include "debugger/DebuggerScreen.h"
#include "support/DebuggerScreenReader.h"

namespace zx81 {
namespace {

class DebuggerScreenTest : public ::testing::Test {
 protected:
  DebuggerScreenTest() {
    // The register pairs all hold different values, so one drawn in another's place fails the
    // comparison.
    Z80Registers& r = rig.machine.cpu.regs;
    r.A = 0x12;
    r.F = 0xD5;  // S Z - H - P - C
    r.AF_ = 0x3456;
    r.BC = 0x789A;
    r.BC_ = 0xBCDE;
    r.DE = 0xF012;
    r.DE_ = 0x3579;
    r.HL = 0x2468;
    r.HL_ = 0xACE0;
    r.IX = 0x1357;
    r.IY = 0x9BDF;
    r.SP = 0x7F00;
    r.PC = 0x4003;
    r.interruptMode = 2;
    r.IFF1 = 1;
    r.IFF2 = 0;
    r.I = 0x1E;
    r.refreshCounter = 0xC5;  // its own bit 7 is never shown
    // Bit 7 of R is held apart from the counter: C5 without its top bit is 45, and with 00 here
    // the panel shows 45.
    r.refreshBit7 = 0x00;
    MachineState& s = rig.machine.state;
    s.nmiGeneratorOn = true;
    s.displayLine = 0x1234;
    s.lineCounter = 5;
    s.breakpointAddress = 0xABCD;
    s.dumpAddress = 0x4000;
    // Wider than the four digits on screen, which show the low 16 bits: 2345.
    rig.machine.cpu.tStateCounter = 0x12345;
    // Three instructions of 3, 2 and 4 bytes fill 4000 to 4008. PC is 4003, the start of the
    // second, so the marker belongs on the listing's second row.
    rig.load(0x4000, {0x01, 0x34, 0x12,  // LD BC,1234H
                      0x18, 0xFE,        // JR -02H
                      0xDD, 0x36, 0x05, 0x12});
  }

  // Sets only where the listing starts; the memory dump takes its start from dumpAddress in the
  // machine state.
  void draw(uint16_t viewAddress) {
    rig.debugger.viewAddress = viewAddress;
    rig.debugger.drawDebuggerScreen();
  }

  // Text and ink of a stretch of cells.
  void expectText(int row, int column, const std::string& text, int ink) {
    // The length read comes from the expected text, so anything drawn further right goes unnoticed
    // unless a test checks it separately.
    EXPECT_EQ(reader.text(row, column, static_cast<int>(text.size())), text)
        << "row " << row << " column " << column;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // A space has no lit pixels to take an ink from.
      if (text[i] == ' ') continue;
      EXPECT_EQ(reader.ink(row, column + static_cast<int>(i)), ink)
          << "'" << text[i] << "' at row " << row << " column " << column + i;
    }
  }

  // Must stay declared before the reader, which is built from this rig's frame memory; members are
  // initialised in declaration order.
  DebuggerTestRig rig;
  DebuggerScreenReader reader{rig.host.frameMemory};
};

TEST_F(DebuggerScreenTest, TitleAndRegisterPanel) {
  draw(0x4000);
  expectText(0, 14, "Z80 DEBUGGER", colour::White);
  EXPECT_EQ(reader.text(0, 0, 14), std::string(14, ' '));
  struct Row {
    int row;
    const char* label;
    const char* value;  // from column 6, light cyan
  };
  const Row rows[] = {
      {2, "A", "12   (3456)"}, {3, "F", "D5"},        {4, "BC", "789A (BCDE)"},
      {5, "DE", "F012 (3579)"}, {6, "HL", "2468 (ACE0)"}, {7, "IX", "1357"},
      {8, "IY", "9BDF"},        {9, "SP", "7F00"},      {10, "PC", "4003"},
      {11, "IRQM", "02"},       {13, "I", "1E"},        {14, "R", "45"},
      {15, "NMI?", "FF 34 05"}, {16, "BRK", "ABCD"},    {17, "T-ST", "2345"},
  };
  for (const Row& r : rows) {
    expectText(r.row, 1, r.label, colour::Green);
    expectText(r.row, 6, r.value, colour::LightCyan);
  }
  // IFF: the green template with the two flip-flops written over it in light cyan.
  expectText(12, 1, "IFF", colour::Green);
  EXPECT_EQ(reader.text(12, 6, 7), "1:1 2:0");
  // Columns 6, 7, 10 and 11 hold the fixed "1:" and "2:"; the flip-flop digits fall in columns 8
  // and 12.
  for (int column : {6, 7, 10, 11}) EXPECT_EQ(reader.ink(12, column), colour::Green);
  EXPECT_EQ(reader.ink(12, 8), colour::LightCyan);
  EXPECT_EQ(reader.ink(12, 12), colour::LightCyan);
}

TEST_F(DebuggerScreenTest, ValuesShownInAnotherFormThanTheirStorage) {
  Z80Registers& r = rig.machine.cpu.regs;
  r.refreshCounter = 0x7F;
  r.refreshBit7 = 0x80;
  r.IFF1 = 0;
  r.IFF2 = 1;
  rig.machine.state.nmiGeneratorOn = false;
  // All bits set, so the low 16 bits read FFFF.
  rig.machine.cpu.tStateCounter = -1;
  draw(0x4000);
  EXPECT_EQ(reader.text(14, 6, 2), "FF");
  EXPECT_EQ(reader.text(12, 6, 7), "1:0 2:1");
  EXPECT_EQ(reader.text(15, 6, 2), "00");
  EXPECT_EQ(reader.text(17, 6, 4), "FFFF");
}

TEST_F(DebuggerScreenTest, FlagLettersFollowTheBitsOfF) {
  // Letters run from bit 7 down to bit 0, with a dot for a clear bit. 0x82 sets bits 7 and 1,
  // giving N first and S seventh; bits 5 and 3 show as a plain 1, as 0x28 proves.
  const std::pair<uint8_t, const char*> cases[] = {
      {0xD5, "NZ.H.P.C"}, {0xFF, "NZ1H1PSC"}, {0x00, "........"},
      {0x82, "N.....S."}, {0x28, "..1.1..."},
  };
  for (const auto& [f, letters] : cases) {
    rig.machine.cpu.regs.F = f;
    draw(0x4000);
    expectText(3, 9, letters, colour::LightCyan);
  }
}

TEST_F(DebuggerScreenTest, ListingWithMarkerAtPc) {
  draw(0x4000);
  struct Line {
    int row;
    const char* address;
    char marker;
    const char* text;
  };
  const Line lines[] = {
      {2, "4000", ' ', "LD BC,1234H"},
      {3, "4003", '>', "JR -02H"},
      {4, "4005", ' ', "LD (IX+05H),12H"},
      {5, "4009", ' ', "NOP"},
      {6, "400A", ' ', "NOP"},
  };
  for (const Line& l : lines) {
    expectText(l.row, 18, l.address, colour::Green);
    EXPECT_EQ(reader.character(l.row, 22), l.marker) << "row " << l.row;
    if (l.marker != ' ') {
      EXPECT_EQ(reader.ink(l.row, 22), colour::LightRed);
    }
    expectText(l.row, 23, l.text, colour::LightCyan);
  }
  expectText(17, 18, "4015", colour::Green);  // 4009 + 12 NOPs
}

TEST_F(DebuggerScreenTest, ListingRunsOnFromZeroAfterTheTop) {
  // NOPs are one byte long, so each row advances the address by one; row 10, the ninth line, is
  // where FFFF gives way to 0000.
  for (int a = 0xFFF8; a <= 0xFFFF; ++a) rig.machine.cpu.memory.bytes[a] = 0x00;
  draw(0xFFF8);
  for (int line = 0; line < 16; ++line) {
    char address[5];
    std::snprintf(address, sizeof address, "%04X", (0xFFF8 + line) & 0xFFFF);
    EXPECT_EQ(reader.text(2 + line, 18, 4), address);
  }
}

TEST_F(DebuggerScreenTest, NoMarkerWhenPcIsInTheDisplayFileRange) {
  // C003 differs from the listed 4003 only in its top bit, so this fails if the marker test
  // ignores that bit.
  rig.machine.cpu.regs.PC = 0xC003;
  draw(0x4000);
  for (int row = 2; row < 18; ++row) EXPECT_EQ(reader.character(row, 22), ' ') << row;
  // Moved into that range, the view finds PC again (the bytes there are NOPs).
  draw(0xC000);
  // Three one-byte NOPs precede C003, which puts it on row 2 + 3 = 5, with the marker right after
  // the address.
  EXPECT_EQ(reader.text(5, 18, 5), "C003>");
  for (int row = 2; row < 18; ++row) {
    if (row != 5) {
      EXPECT_EQ(reader.character(row, 22), ' ') << row;
    }
  }
}

TEST_F(DebuggerScreenTest, FrameLines) {
  draw(0x4000);
  for (int column = 0; column < 40; ++column) {
    // The brackets and brace are character codes used for line pieces: column 17 of row 18 is
    // where the vertical line meets the horizontal one.
    EXPECT_EQ(reader.character(18, column), column == 17 ? '{' : '[') << column;
    EXPECT_EQ(reader.ink(18, column), colour::Yellow) << column;
  }
  for (int row = 2; row < 18; ++row) {
    EXPECT_EQ(reader.character(row, 17), ']') << row;
    EXPECT_EQ(reader.ink(row, 17), colour::Yellow) << row;
  }
  EXPECT_TRUE(reader.isBlank(0, 17));
  EXPECT_TRUE(reader.isBlank(1, 17));
}

TEST_F(DebuggerScreenTest, MemoryDumpWrapsAtTheTop) {
  AddressSpace& memory = rig.machine.cpu.memory;
  // Five rows of eight bytes, A0 to C7. The mask wraps the address, so the seventeenth byte, B0,
  // lands at 0000 and starts the third row.
  for (int i = 0; i < 40; ++i) memory.bytes[(0xFFF0 + i) & 0xFFFF] = static_cast<uint8_t>(0xA0 + i);
  rig.machine.state.dumpAddress = 0xFFF0;
  draw(0x4000);
  const char* addresses[] = {"FFF0", "FFF8", "0000", "0008", "0010"};
  for (int line = 0; line < 5; ++line) {
    const int row = 19 + line;
    expectText(row, 4, std::string(addresses[line]) + ":", colour::Green);
    std::string bytes;
    for (int i = 0; i < 8; ++i) {
      char b[4];
      std::snprintf(b, sizeof b, " %02X", 0xA0 + line * 8 + i);
      bytes += b;
    }
    expectText(row, 9, bytes, colour::LightCyan);
    // Eight groups of a space and two digits fill columns 9 to 32, so 33 is the first free cell.
    EXPECT_TRUE(reader.isBlank(row, 33));
  }
}

TEST_F(DebuggerScreenTest, EmptyRowsAndColumns) {
  draw(0x4000);
  for (int column = 0; column < 40; ++column) {
    EXPECT_TRUE(reader.isBlank(1, column)) << "row 1 column " << column;
    EXPECT_TRUE(reader.isBlank(24, column)) << "row 24 column " << column;
  }
  for (int row = 0; row < 25; ++row) {
    if (row != 18) {
      EXPECT_TRUE(reader.isBlank(row, 0)) << "column 0 row " << row;
    }
  }
}

TEST_F(DebuggerScreenTest, RedrawClearsWhatWasThere) {
  // Dirties the whole frame first; the cells checked below get no text, so only clearing can blank
  // them.
  rig.host.frameMemory.fill(9);
  draw(0x4000);
  EXPECT_TRUE(reader.isBlank(24, 39));
  EXPECT_TRUE(reader.isBlank(1, 5));
}

TEST(ScreenScriptTest, CodesReferToValuesByIndex) {
  auto frame = std::make_unique<FrameMemory>();
  frame->fill(0);
  TextOutputState out;
  out.frame = frame->data();
  // The value table holds pointers, so these locals must outlive the script run. 0x80 must print
  // as 1, which shows that the bit code does not look at bit 0.
  const uint8_t zero = 0, high = 0x80, byte = 0x5A;
  const uint16_t word = 0xC0DE;
  ScreenValueReferences values;
  values.bytes[0] = &zero;
  values.bytes[1] = &high;
  values.bytes[2] = &byte;
  values.words[0] = &word;
  const uint8_t script[] = {script::Bit, 0, script::Bit, 1, ' ', script::HexByte, 2, ' ',
                            script::HexWord, 0, script::End, 'Z'};
  runScreenScript(out, script, values);
  DebuggerScreenReader reader(*frame);
  // Two bit digits, a space, two hex digits, a space and four more make 10 cells; the eleventh
  // would hold the Z if the end code were ignored.
  EXPECT_EQ(reader.text(0, 0, 11), "01 5A C0DE ");
  EXPECT_EQ(out.column, 10) << "nothing after the end code is drawn";
}

TEST(ScreenScriptTest, ScriptIsDataEndedByItsEndCode) {
  const std::span<const uint8_t> bytes = debuggerScreenScript();
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), script::End);
  // Starts by setting paper 0 and clearing.
  EXPECT_EQ(bytes[0], text::paper(0));
  EXPECT_EQ(bytes[1], text::Clear);
  // Stops before the last byte, which is the end code already checked above.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    const uint8_t code = bytes[i];
    ASSERT_NE(code, script::End) << "end code inside the script at " << i;
    if (code >= 1 && code <= 3) {
      // Without this skip a small index would be taken for a code and fail the checks on the next
      // pass.
      ++i;  // the reference index
      continue;
    }
    EXPECT_GE(code, 0x0A) << "unused code at " << i;
  }
}

}  // namespace
}  // namespace zx81
