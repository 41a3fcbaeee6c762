#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/ProcessTempDir.h"
#include "debugger/Disassembler.h"
#include "debugger/MnemonicTables.h"
#include "support/DebuggerScreenReader.h"

namespace zx81 {
namespace {

std::unique_ptr<AddressSpace> blankMemory() { return std::make_unique<AddressSpace>(AddressSpace{}); }

DisassembledText disassembleBytes(const std::vector<uint8_t>& bytes, uint16_t at = 0x4000) {
  auto memory = blankMemory();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    memory->bytes[static_cast<uint16_t>(at + i)] = bytes[i];
  }
  memory->bytes[AddressSpace::kGuard] = memory->bytes[0];
  return disassembleToText(*memory, at);
}

struct EdgeCase {
  std::vector<uint8_t> bytes;
  const char* text;
  unsigned length;
};

TEST(DisassemblerTest, EdgeCases) {
  const EdgeCase cases[] = {
      {{0x18, 0xFE}, "JR -02H", 2},
      {{0x10, 0x80}, "DJNZ -80H", 2},
      {{0x20, 0x05}, "JR NZ,+05H", 2},
      {{0x38, 0x7F}, "JR C,+7FH", 2},
      {{0xDD, 0x36, 0x05, 0x12}, "LD (IX+05H),12H", 4},
      {{0xFD, 0xCB, 0xFE, 0x46}, "BIT 0,(IY-02H)", 4},
      {{0xDD, 0xCB, 0x05, 0x00}, "RLC B", 4},
      {{0xDD, 0xCB, 0x80, 0xFE}, "SET 7,(IX-80H)", 4},
      {{0xCB, 0x37}, "SLL A", 2},
      {{0xCB, 0x7E}, "BIT 7,(HL)", 2},
      {{0xED, 0x71}, "DB EDH,71H", 2},
      {{0xED, 0xFA}, "DB EDH,FAH", 2},
      {{0xED, 0x70}, "IN F,(C)", 2},
      {{0xED, 0x43, 0x34, 0x12}, "LD (1234H),BC", 4},
      {{0xD3, 0xFE}, "OUTA (FEH)", 2},
      {{0xDB, 0xFE}, "INA (FEH)", 2},
      {{0xE9}, "LD PC,HL", 1},
      {{0xDD, 0xE9}, "LD PC,IX", 2},
      {{0xE3}, "EX HL,(SP)", 1},
      {{0xFD, 0xE3}, "EX IY,(SP)", 2},
      {{0xDD, 0xEB}, "EX DE,IX", 2},
      {{0x08}, "EX AF,AF'", 1},
      {{0x8F}, "ADC A", 1},
      {{0xDD, 0x8F}, "ADC A", 2},
      {{0xDD, 0x8C}, "ADC IXH", 2},
      {{0xFD, 0x9E, 0x80}, "SBC (IY-80H)", 3},
      {{0xC6, 0x12}, "ADD 12H", 2},
      {{0xFD, 0xDD, 0x7E, 0x03}, "LD A,(IX+03H)", 4},
      {{0xDD, 0xFD, 0x21, 0x34, 0x12}, "LD IY,1234H", 5},
      {{0xDD, 0xED, 0xB0}, "LDIR", 3},
      {{0xDD, 0x66, 0x01}, "LD H,(IX+01H)", 3},
      {{0xFD, 0x75, 0x01}, "LD (IY+01H),L", 3},
      {{0xDD, 0x65}, "LD IXH,IXL", 2},
      {{0xDD, 0x76}, "HALT", 2},
      {{0xDD, 0x01, 0x34, 0x12}, "LD BC,1234H", 4},
      {{0x01, 0xCD, 0xAB}, "LD BC,ABCDH", 3},
      {{0xFF}, "RST 38H", 1},
  };
  for (const EdgeCase& c : cases) {
    const DisassembledText d = disassembleBytes(c.bytes);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.length, c.length) << c.text;
    EXPECT_EQ(d.nextAddress, 0x4000 + c.length) << c.text;
  }
}

TEST(DisassemblerTest, WordOperandAtTheTopTakesItsHighByteFromTheGuardByte) {
  auto memory = blankMemory();
  memory->bytes[0xFFFE] = 0x01;  // LD BC,nn with nn at 0xFFFF and 0x0000
  memory->bytes[0xFFFF] = 0x34;
  memory->bytes[0x0000] = 0x12;
  memory->bytes[AddressSpace::kGuard] = 0x12;
  const DisassembledText d = disassembleToText(*memory, 0xFFFE);
  EXPECT_EQ(d.text, "LD BC,1234H");
  EXPECT_EQ(d.nextAddress, 0x0001);
  EXPECT_EQ(d.length, 3u);
}

TEST(DisassemblerTest, InstructionRunsOnPastTheTopOfMemory) {
  auto memory = blankMemory();
  memory->bytes[0xFFFF] = 0xDD;
  memory->bytes[0x0000] = 0x36;
  memory->bytes[0x0001] = 0xFB;
  memory->bytes[0x0002] = 0x99;
  const DisassembledText d = disassembleToText(*memory, 0xFFFF);
  EXPECT_EQ(d.text, "LD (IX-05H),99H");
  EXPECT_EQ(d.nextAddress, 0x0003);
}

TEST(DisassemblerTest, LongPrefixRunEndsWithTheLastPrefixDeciding) {
  auto memory = blankMemory();
  for (int i = 0; i < 1000; ++i) memory->bytes[0x4000 + i] = (i % 3) ? 0xDD : 0xFD;
  memory->bytes[0x4000 + 999] = 0xFD;
  memory->bytes[0x4000 + 1000] = 0xE5;
  const DisassembledText d = disassembleToText(*memory, 0x4000);
  EXPECT_EQ(d.text, "PUSH IY");
  EXPECT_EQ(d.length, 1001u);
}

TEST(DisassemblerTest, MemoryFullOfPrefixesEndsTheWalk) {
  auto memory = std::make_unique<AddressSpace>();
  for (std::size_t i = 0; i <= AddressSpace::kGuard; ++i) memory->bytes[i] = (i & 1) ? 0xFD : 0xDD;
  const DisassembledText d = disassembleToText(*memory, 0x1234);
  EXPECT_LE(d.length, kPrefixWalkLimit);
  EXPECT_GE(d.length, kPrefixWalkLimit - 1);
  EXPECT_EQ(d.nextAddress, static_cast<uint16_t>(0x1234 + d.length));
}

TEST(DisassemblerTest, PrintsThroughTheTextOutputInItsColourAndPosition) {
  auto memory = blankMemory();
  memory->bytes[0x4000] = 0xFD;
  memory->bytes[0x4001] = 0x36;
  memory->bytes[0x4002] = 0x05;
  memory->bytes[0x4003] = 0x12;
  auto frame = std::make_unique<FrameMemory>();
  frame->fill(0);
  TextOutputState out;
  out.frame = frame->data();
  out.ink = 11;
  out.column = 23;
  out.row = 5;
  EXPECT_EQ(disassembleInstruction(*memory, 0x4000, out), 0x4004);
  DebuggerScreenReader reader(*frame);
  EXPECT_EQ(reader.text(5, 23, 15), "LD (IY+05H),12H");
  EXPECT_EQ(reader.ink(5, 23), 11);
  EXPECT_EQ(out.column, 38);
  EXPECT_TRUE(reader.isBlank(5, 22));
}

// ---- every opcode of every page ----

// Instruction lengths by Zilog's rules, worked out from the opcode's bit fields.
unsigned unprefixedLength(uint8_t op) {
  const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, q = y & 1;
  if (x == 0) {
    if (z == 0) return y >= 2 ? 2 : 1;  // DJNZ and JR carry a displacement
    if (z == 1) return q == 0 ? 3 : 1;  // LD rr,nn / ADD HL,rr
    if (z == 2) return y >= 4 ? 3 : 1;  // the loads through (nn)
    if (z == 6) return 2;               // LD r,n
    return 1;
  }
  if (x == 3) {
    if (z == 2 || z == 4) return 3;  // JP cc,nn / CALL cc,nn
    if (z == 3) return y == 0 ? 3 : (y == 2 || y == 3) ? 2 : 1;  // JP nn, OUT (n),A, IN A,(n)
    if (z == 5) return y == 1 ? 3 : 1;                           // CALL nn
    if (z == 6) return 2;                                        // ALU n
  }
  return 1;
}
bool usesByteAtHl(uint8_t op) {
  const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  if (op == 0x34 || op == 0x35 || op == 0x36) return true;
  if (x == 1) return op != 0x76 && (z == 6 || y == 6);
  if (x == 2) return z == 6;
  return false;
}
unsigned indexedLength(uint8_t op) { return 1 + unprefixedLength(op) + (usesByteAtHl(op) ? 1 : 0); }
unsigned edLength(uint8_t op) { return (op & 0xC7) == 0x43 ? 4 : 2; }

struct OpcodeCase {
  int page;
  uint8_t opcode;
  std::vector<uint8_t> bytes;  // the instruction's bytes, operands 05 12 after the opcode
  unsigned standardLength;
};

bool isPrefix(uint8_t op) { return op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD; }

std::vector<OpcodeCase> everyOpcode(uint8_t indexPrefix = 0xDD) {
  std::vector<OpcodeCase> cases;
  for (int op = 0; op < 256; ++op) {
    const auto o = static_cast<uint8_t>(op);
    if (!isPrefix(o)) cases.push_back({PageMain, o, {o, 0x05, 0x12}, unprefixedLength(o)});
    cases.push_back({PageCb, o, {0xCB, o}, 2});
    cases.push_back({PageEd, o, {0xED, o, 0x05, 0x12}, edLength(o)});
    if (!isPrefix(o)) {
      cases.push_back({PageIndex, o, {indexPrefix, o, 0x05, 0x12}, indexedLength(o)});
    }
    cases.push_back({PageIndexBit, o, {indexPrefix, 0xCB, 0x05, o}, 4});
  }
  return cases;
}

TEST(DisassemblerTest, EveryOpcodeHasShortTextAndItsStandardLength) {
  for (uint8_t prefix : {0xDD, 0xFD}) {
    for (const OpcodeCase& c : everyOpcode(prefix)) {
      const DisassembledText d = disassembleBytes(c.bytes);
      const std::string where =
          "page " + std::to_string(c.page) + " opcode " + std::to_string(c.opcode);
      EXPECT_FALSE(d.text.empty()) << where;
      EXPECT_LE(d.text.size(), 15u) << where << ": " << d.text;
      EXPECT_EQ(d.length, c.standardLength) << where << ": " << d.text;
      for (char ch : d.text) {
        EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << where << ": " << d.text;
        EXPECT_FALSE(ch >= 'a' && ch <= 'z') << where << ": " << d.text;
        EXPECT_EQ(std::string("#*@%^").find(ch), std::string::npos) << where << ": " << d.text;
      }
    }
  }
}

TEST(DisassemblerTest, LongestTextIsTheIndexedStoreOfAByte) {
  std::size_t longest = 0;
  std::string text;
  for (const OpcodeCase& c : everyOpcode()) {
    const DisassembledText d = disassembleBytes(c.bytes);
    if (d.text.size() > longest) {
      longest = d.text.size();
      text = d.text;
    }
  }
  EXPECT_EQ(longest, 15u);
  EXPECT_EQ(text, "LD (IX+05H),12H");
}

TEST(MnemonicTablesTest, EachPageHolds256LowerCaseTemplates) {
  for (int page = 0; page < kMnemonicTableCount; ++page) {
    const MnemonicTable& table = MnemonicTables[page];
    unsigned templates = 0;
    for (unsigned i = 0; i < table.size; ++i) {
      const auto ch = static_cast<uint8_t>(table.templates[i]);
      if (ch == 0) ++templates;
      EXPECT_FALSE(ch >= 'A' && ch <= 'Z' && (i == 0 || static_cast<uint8_t>(
                                                           table.templates[i - 1]) != kMnemonicEscape))
          << "page " << page << " offset " << i;
    }
    EXPECT_EQ(templates, 256u) << "page " << page;
    EXPECT_EQ(table.templates[table.size - 1], '\0');
    EXPECT_EQ(findTemplate(page, 255) + std::string(findTemplate(page, 255)).size() + 1,
              table.templates + table.size);
  }
}

// ---- agreement with z80dasm ----
//
// z80dasm writes some things differently; these normalisations bring its text to the
// listing's conventions before comparing:
//   1. numbers: z80dasm pads with a leading 0 ("005h", "01205h"); the listing does not.
//   2. relative jumps: z80dasm shows the target as "$+7"; the listing shows the
//      displacement ("+05h"), which is the target minus 2.
//   3. "rst 0" and "rst 8" become "rst 00h" and "rst 08h".
//   4. accumulator operations lose "a,": "add a,b" -> "add b" (adc and sbc too).
//   5. "out (n),a" -> "outa (n)" and "in a,(n)" -> "ina (n)".
//   6. "ex (sp),hl" -> "ex hl,(sp)" (ix, iy likewise).
//   7. "jp (hl)" -> "ld pc,hl" (ix, iy likewise).
// Compared are the opcodes that both name with standard mnemonics; left out are the
// undocumented shift (CB 30-37: "sll" here, "sli" there), the DD CB / FD CB forms that
// also load a register, ED opcodes that z80dasm does not decode (ED 63, ED 6B and the
// undefined ones, listed here as data), the index page's EB (z80dasm knows it is EX DE,HL;
// the listing reads EX DE,IX) and index-page opcodes on which the prefix has no effect.

std::string normaliseZ80dasm(std::string s) {
  static const std::regex padded(R"(\b0([0-9a-f]{2}|[0-9a-f]{4})h\b)");
  s = std::regex_replace(s, padded, "$1h");
  static const std::regex relative(R"(\$([+-]\d+))");
  std::smatch m;
  if (std::regex_search(s, m, relative)) {
    const int d = std::stoi(m[1].str()) - 2;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%c%02xh", d < 0 ? '-' : '+', d < 0 ? -d : d);
    s = m.prefix().str() + buffer + m.suffix().str();
  }
  static const std::regex rst(R"(^rst (\d)$)");
  s = std::regex_replace(s, rst, "rst 0$1h");
  static const std::regex accumulator(R"(^(add|adc|sbc) a,)");
  s = std::regex_replace(s, accumulator, "$1 ");
  static const std::regex outImmediate(R"(^out \(([0-9a-f]+h)\),a$)");
  s = std::regex_replace(s, outImmediate, "outa ($1)");
  static const std::regex inImmediate(R"(^in a,\(([0-9a-f]+h)\)$)");
  s = std::regex_replace(s, inImmediate, "ina ($1)");
  static const std::regex exchange(R"(^ex \(sp\),(hl|ix|iy)$)");
  s = std::regex_replace(s, exchange, "ex $1,(sp)");
  static const std::regex jump(R"(^jp \((hl|ix|iy)\)$)");
  s = std::regex_replace(s, jump, "ld pc,$1");
  return s;
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Whether both sides use standard mnemonics for the case.
bool comparable(const OpcodeCase& c, const std::string& ours) {
  switch (c.page) {
    case PageMain: return true;
    case PageCb: return (c.opcode & 0xF8) != 0x30;
    case PageEd: return ours.rfind("DB ", 0) != 0 && c.opcode != 0x63 && c.opcode != 0x6B;
    case PageIndex:
      return c.opcode != 0xEB &&
             (ours.find("IX") != std::string::npos || ours.find("IY") != std::string::npos);
    case PageIndexBit: return (c.opcode & 7) == 6 && (c.opcode & 0xF8) != 0x30;
  }
  return false;
}

struct Z80dasmLine {
  std::string text;
  unsigned length;
};

// Runs z80dasm over the cases laid out 8 bytes apart (padded with NOPs) and returns its
// lines by address.
std::map<unsigned, Z80dasmLine> runZ80dasm(const std::vector<OpcodeCase>& cases) {
  const std::string dir = zx81::test::processTempDir();
  const std::string binary = dir + "/debugger-opcodes.bin";
  const std::string listing = dir + "/debugger-opcodes.txt";
  {
    std::ofstream out(binary, std::ios::binary);
    for (const OpcodeCase& c : cases) {
      std::vector<uint8_t> slot(8, 0x00);
      std::copy(c.bytes.begin(), c.bytes.end(), slot.begin());
      out.write(reinterpret_cast<const char*>(slot.data()), 8);
    }
  }
  const std::string command = "z80dasm -a -t -u -g 0 -o " + listing + " " + binary + " 2>/dev/null";
  std::map<unsigned, Z80dasmLine> lines;
  if (std::system(command.c_str()) != 0) return lines;
  std::ifstream in(listing);
  static const std::regex line(R"(^\t(.*?)\s*;([0-9a-f]{4})\t((?:[0-9a-f]{2} )+))");
  std::string s;
  while (std::getline(in, s)) {
    std::smatch m;
    if (!std::regex_search(s, m, line)) continue;
    std::string text = m[1].str();
    if (const auto tab = text.find('\t'); tab != std::string::npos) text.resize(tab);
    lines[std::stoul(m[2].str(), nullptr, 16)] = {text, static_cast<unsigned>(m[3].length() / 3)};
  }
  return lines;
}

TEST(DisassemblerTest, AgreesWithZ80dasmOnStandardMnemonics) {
  if (std::system("z80dasm -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "z80dasm not installed";
  for (uint8_t prefix : {0xDD, 0xFD}) {
    const std::vector<OpcodeCase> cases = everyOpcode(prefix);
    const std::map<unsigned, Z80dasmLine> lines = runZ80dasm(cases);
    ASSERT_FALSE(lines.empty()) << "z80dasm produced no listing";
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const OpcodeCase& c = cases[i];
      if (c.page == PageMain && prefix == 0xFD) continue;  // the same as with DD
      const DisassembledText ours = disassembleBytes(c.bytes);
      if (!comparable(c, ours.text)) continue;
      const std::string where =
          "page " + std::to_string(c.page) + " opcode " + std::to_string(c.opcode);
      const auto found = lines.find(static_cast<unsigned>(i * 8));
      ASSERT_NE(found, lines.end()) << where << ": no z80dasm line";
      ASSERT_EQ(found->second.text.rfind("defb", 0), std::string::npos)
          << where << ": z80dasm has no mnemonic, ours is " << ours.text;
      EXPECT_EQ(lower(ours.text), normaliseZ80dasm(found->second.text))
          << where << " (z80dasm: " << found->second.text << ")";
      EXPECT_EQ(ours.length, found->second.length) << where;
    }
  }
}

}  // namespace
}  // namespace zx81
