// The README's key table ("Typing ZX81 keywords") and its --type examples, held against
// what the ROM does: every key is pressed in every mode and the line the ROM edits is read
// back, and every example is typed and its listing read from the screen. The README is
// parsed here, so neither can drift from the ROM.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/ScanCodes.h"
#include "shell/KeyScript.h"
#include "support/MachineRunner.h"
#include "support/ReadmeTables.h"
#include "support/ScreenReader.h"

namespace zx81::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kMode = 0x4006;   // 0: K or L, 1: F, otherwise G
constexpr uint16_t kEPpc = 0x400A;   // the current program line
constexpr uint16_t kELine = 0x4014;  // the line being edited
constexpr uint16_t kTokenTable = 0x0111;
constexpr uint8_t kCursor = 0x7F;
constexpr uint8_t kNewline = 0x76;

// ZX81 codes 0-63 as text; the graphics (1-10) have no text of their own.
const char* const kCharacters[64] = {
    " ", "",  "",  "",  "",  "",  "",  "",  "",  "",  "",  "\"", "£", "$", ":", "?",
    "(", ")", ">", "<", "=", "+", "-", "*", "/", ";", ",", ".", "0", "1", "2", "3",
    "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
    "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};

std::optional<uint8_t> characterCode(const std::string& text) {
  for (int code = 0; code < 64; ++code) {
    if (text == kCharacters[code] && !text.empty()) return static_cast<uint8_t>(code);
  }
  return std::nullopt;
}

std::vector<std::vector<std::string>> keywordsSection(const std::string& header) {
  return test::readmeTable(std::string(ZX81_SOURCE_DIR) + "/README.md", "Typing ZX81 keywords",
                           header);
}

// A character of the ZX81's set as its pixel rows, inverse video applied.
struct Pattern {
  uint8_t rows[8];
};

// What a cell of the key table asks of its key: the edit line it leaves, or an action.
struct Expectation {
  std::optional<Bytes> typed;  // the edit line afterwards, or
  std::string action;          // EDIT, RUBOUT, cursor left, ...
  std::string problem;         // why the cell cannot be understood
};

class RomKeys {
 public:
  RomKeys() : runner(std::make_unique<MachineRunner>()), m(runner->machine) {}

  bool boot() {
    if (m.romBytesRead != 8192) return false;
    return runner->runUntil([&] { return runner->screenText()[23] == "k"; }, 200);
  }

  uint8_t byte(uint16_t address) const { return m.cpu.memory.bytes[address]; }
  uint16_t word(uint16_t address) const {
    return static_cast<uint16_t>(byte(address) | byte(address + 1) << 8);
  }

  // The line being edited, the cursor included or left out.
  Bytes rawEditLine() const {
    Bytes line;
    for (uint16_t a = word(kELine); byte(a) != kNewline && line.size() < 64; ++a) {
      line.push_back(byte(a));
    }
    return line;
  }
  Bytes editLine() const {
    Bytes line;
    for (uint8_t b : rawEditLine()) {
      if (b != kCursor) line.push_back(b);
    }
    return line;
  }

  void tap(uint8_t key) { runner->tapKeys({key}); }
  void shifted(uint8_t key) { runner->tapKeys({scan::RightShift, key}); }
  void rubout() { shifted(scan::Digit0); }
  // Types --type text, key by key, waiting after NEWLINE while the ROM lists the program.
  bool type(const std::string& script) {
    const KeyScriptParse parse = parseKeyScript(script);
    for (const KeyStroke& stroke : parse.strokes) {
      if (stroke.keys.empty()) {
        runner->runScanLines(stroke.waitLines);
        continue;
      }
      runner->tapKeys(stroke.keys);
      for (uint8_t key : stroke.keys) {
        if (key == scan::Enter) runner->runFrames(kFramesAfterNewline);
      }
    }
    return parse.error.empty();
  }
  void clearLine() {
    for (int i = 0; i < 8 && !editLine().empty(); ++i) rubout();
  }
  bool inGraphics() const { return byte(kMode) > 1; }

  // The keyword, function or symbol text of a code, from the ROM's token table.
  std::string text(uint8_t code) const {
    if (code < 64) return kCharacters[code];
    int index;
    if (code >= 0xC0) {
      index = code - 0xC0 + 1;
    } else if (code >= 0x40 && code <= 0x42) {
      index = 65 + (code - 0x40);  // RND, INKEY$, PI follow COPY
    } else {
      return "<" + std::to_string(code) + ">";
    }
    uint16_t a = kTokenTable;
    for (int i = 0; i < index; ++i) {
      while (!(byte(a) & 0x80)) ++a;
      ++a;
    }
    std::string out;
    for (;; ++a) {
      out += kCharacters[byte(a) & 0x3F];
      if (byte(a) & 0x80) return out;
    }
  }
  std::string text(const Bytes& line) const {
    std::string out;
    for (uint8_t b : line) out += text(b);
    return out;
  }

  Pattern pattern(uint8_t code) const {
    Pattern p{};
    for (int r = 0; r < 8; ++r) {
      const uint8_t bits = byte(static_cast<uint16_t>(kCharacterSetAddress + (code & 0x3F) * 8 + r));
      p.rows[r] = code & 0x80 ? static_cast<uint8_t>(~bits) : bits;
    }
    return p;
  }

  std::unique_ptr<MachineRunner> runner;
  Zx81Machine& m;
};

// The quadrant block glyphs: upper left 8, upper right 4, lower left 2, lower right 1.
const std::map<std::string, int> kQuadrantGlyphs = {
    {"▘", 8},  {"▝", 4},  {"▀", 12}, {"▖", 2}, {"▌", 10}, {"▞", 6}, {"▛", 14}, {"▗", 1},
    {"▄", 3},  {"▐", 5},  {"▟", 7},  {"▙", 11}, {"▜", 13}, {"▚", 9}, {"█", 15}, {" ", 0}};

// The quadrants of a pattern as the glyph's mask; -1 when a quadrant is neither ink nor paper.
int quadrantMask(const Pattern& p) {
  int mask = 0;
  for (int q = 0; q < 4; ++q) {
    const int top = q < 2 ? 0 : 4;
    const uint8_t bits = q % 2 == 0 ? 0xF0 : 0x0F;
    int ink = 0;
    for (int r = top; r < top + 4; ++r) ink += __builtin_popcount(p.rows[r] & bits);
    if (ink == 16) {
      mask |= 8 >> q;
    } else if (ink != 0) {
      return -1;
    }
  }
  return mask;
}

// "black", "white" or "grey" (a chequerboard) for rows top..top+3.
std::string halfShade(const Pattern& p, int top) {
  bool black = true, white = true, grey = true;
  for (int r = top; r < top + 4; ++r) {
    black = black && p.rows[r] == 0xFF;
    white = white && p.rows[r] == 0x00;
    grey = grey && (p.rows[r] == 0xAA || p.rows[r] == 0x55) &&
           (r == top || p.rows[r] == static_cast<uint8_t>(~p.rows[r - 1]));
  }
  return black ? "black" : white ? "white" : grey ? "grey" : "mixed";
}

// The first UTF-8 character of text.
std::string firstCharacter(const std::string& text) {
  if (text.empty()) return "";
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return text.substr(0, length);
}

// A table cell: "—" (nothing), `TOKEN` or `c` (what the ROM puts in the line), "inverse `c`",
// "GLYPH (code N)" or "DESCRIPTION (code N)" for a graphic, or the name of an editing action.
Expectation expectationOf(const std::string& cell, const RomKeys& rom) {
  Expectation e;
  if (cell == "—") {
    e.typed = Bytes{};
    return e;
  }
  const auto codeAt = cell.find("(code ");
  if (codeAt != std::string::npos) {
    const int code = std::stoi(cell.substr(codeAt + 6));
    const Pattern p = rom.pattern(static_cast<uint8_t>(code));
    const std::string description = trimSpaces(cell.substr(0, codeAt));
    const auto glyph = kQuadrantGlyphs.find(description);
    if (glyph != kQuadrantGlyphs.end()) {
      if (quadrantMask(p) != glyph->second) e.problem = "the ROM draws code " + std::to_string(code) + " otherwise";
    } else {
      const std::string top = halfShade(p, 0), bottom = halfShade(p, 4);
      const std::string drawn =
          top == bottom ? top : top + " above, " + bottom + " below";
      if (drawn != description) e.problem = "the ROM draws code " + std::to_string(code) + " as " + drawn;
    }
    e.typed = Bytes{static_cast<uint8_t>(code)};
    return e;
  }
  const auto span = codeSpan(cell);
  if (!span) {
    e.action = cell;
    return e;
  }
  const bool inverse = cell.rfind("inverse ", 0) == 0;
  if (inverse) {
    const auto code = characterCode(*span);
    if (!code) {
      e.problem = "no character " + *span;
    } else {
      e.typed = Bytes{static_cast<uint8_t>(*code | 0x80)};
    }
    return e;
  }
  // A token or a character: the code whose text, by the ROM, is the span.
  for (int code = 0; code < 256; ++code) {
    if (code >= 1 && code <= 10) continue;
    if (rom.text(static_cast<uint8_t>(code)) == *span) {
      e.typed = Bytes{static_cast<uint8_t>(code)};
      return e;
    }
  }
  e.problem = "the ROM has no token " + *span;
  return e;
}

uint8_t scanCodeOfKey(const std::string& key) {
  if (key == ".") return scan::FullStop;
  return scanCodeForKeyName(key);
}

// The key's own character on the ZX81 (in L mode), or nothing for NEWLINE.
std::optional<uint8_t> ownCharacter(const std::string& key) {
  if (key == "SPACE") return 0;
  if (key == "NEWLINE") return std::nullopt;
  return characterCode(key);
}

struct KeyRow {
  std::string key, kMode, shift, function, graphics;
};

std::vector<KeyRow> keyTable() {
  std::vector<KeyRow> rows;
  for (const auto& cells : keywordsSection("| key | K mode |")) {
    if (cells.size() != 5) {
      ADD_FAILURE() << "a row of the key table without 5 cells: " << (cells.empty() ? "" : cells[0]);
      continue;
    }
    rows.push_back({cells[0], cells[1], cells[2], cells[3], cells[4]});
  }
  if (rows.size() != 40) ADD_FAILURE() << "the README's key table has " << rows.size() << " keys";
  return rows;
}

class KeywordMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZX81_REQUIRE_ROM();
    ASSERT_TRUE(rom.boot()) << "the ROM did not start: " << sharedRomPath();
  }

  // Checks the edit line after a key against the cell; returns false when the cell is an
  // action, which the caller checks.
  bool checkTyped(const std::string& what, const std::string& cell) {
    const Expectation e = expectationOf(cell, rom);
    EXPECT_EQ(e.problem, "") << what << ": " << cell;
    if (!e.typed) return false;
    EXPECT_EQ(rom.text(rom.editLine()), rom.text(*e.typed))
        << what << " gives " << rom.text(rom.editLine()) << ", the README says " << cell;
    EXPECT_EQ(rom.editLine(), *e.typed) << what;
    return true;
  }

  RomKeys rom;
};

TEST(KeywordMapTableTest, HasEachOfTheFortyKeysOnceInKeyboardOrder) {
  std::string keys;
  for (const KeyRow& row : keyTable()) keys += row.key + " ";
  EXPECT_EQ(keys,
            "1 2 3 4 5 6 7 8 9 0 Q W E R T Y U I O P A S D F G H J K L NEWLINE "
            "SHIFT Z X C V B N M . SPACE ");
}

TEST_F(KeywordMapTest, KModeColumnIsWhatEachKeyGivesAtTheStartOfALine) {
  for (const KeyRow& row : keyTable()) {
    if (row.key == "SHIFT" || row.key == "NEWLINE") continue;
    rom.tap(scanCodeOfKey(row.key));
    if (row.kMode == "—") {
      // No keyword: the key's own character.
      EXPECT_EQ(rom.editLine(), Bytes{*ownCharacter(row.key)}) << row.key << " in K mode";
    } else {
      EXPECT_TRUE(checkTyped(row.key + " in K mode", row.kMode)) << row.kMode;
    }
    rom.clearLine();
  }
}

TEST_F(KeywordMapTest, ShiftColumnIsWhatEachKeyGivesWithShift) {
  // The editing actions need a program: 10 REM and 20 REM, line 20 current.
  std::map<std::string, uint8_t> actions;
  for (const KeyRow& row : keyTable()) {
    if (row.key == "SHIFT") continue;
    rom.shifted(scanCodeOfKey(row.key));
    if (!checkTyped("SHIFT " + row.key, row.shift)) {
      actions[row.shift] = scanCodeOfKey(row.key);
      // Back to K mode: SPACE has no function and ends F mode; SHIFT 9 ends G mode.
      if (rom.byte(kMode) == 1) rom.tap(scan::Space);
      if (rom.inGraphics()) rom.shifted(scan::Digit9);
    }
    rom.clearLine();
    ASSERT_EQ(rom.byte(kMode), 0) << "after SHIFT " << row.key;
  }
  EXPECT_EQ(actions.size(), 8u) << "EDIT, four cursor keys, GRAPHICS, RUBOUT, FUNCTION";
  auto key = [&](const std::string& action) {
    EXPECT_EQ(actions.count(action), 1u) << "no key in the table gives " << action;
    return actions.count(action) ? actions[action] : scan::Escape;
  };

  rom.tap(scan::A);  // NEW
  rom.shifted(key("RUBOUT"));
  EXPECT_EQ(rom.editLine(), Bytes{}) << "RUBOUT";

  rom.shifted(key("FUNCTION"));
  rom.tap(scan::O);
  EXPECT_EQ(rom.text(rom.editLine()), "PEEK") << "FUNCTION, then O";
  rom.clearLine();

  rom.shifted(key("GRAPHICS"));
  rom.tap(scan::A);
  EXPECT_EQ(rom.editLine(), Bytes{0x26 | 0x80}) << "GRAPHICS, then A: inverse A";
  rom.shifted(scan::Digit9);
  rom.clearLine();

  rom.tap(scan::Digit1);
  rom.tap(scan::Digit2);
  rom.shifted(key("cursor left"));
  EXPECT_EQ(rom.rawEditLine(), (Bytes{0x1D, kCursor, 0x1E})) << "cursor left";
  rom.shifted(key("cursor right"));
  EXPECT_EQ(rom.rawEditLine(), (Bytes{0x1D, 0x1E, kCursor})) << "cursor right";
  rom.clearLine();

  rom.type("10 e\n20 e\n");
  ASSERT_EQ(rom.word(kEPpc), 20) << rom.runner->screen();
  rom.shifted(key("cursor up"));
  rom.runner->runFrames(25);
  EXPECT_EQ(rom.word(kEPpc), 10) << "cursor up";
  rom.shifted(key("cursor down"));
  rom.runner->runFrames(25);
  EXPECT_EQ(rom.word(kEPpc), 20) << "cursor down";
  rom.shifted(key("EDIT"));
  rom.runner->runFrames(25);
  EXPECT_EQ(rom.text(rom.editLine()), "  20REM") << "EDIT brings line 20 down";
}

TEST_F(KeywordMapTest, FunctionColumnIsWhatEachKeyGivesAfterShiftNewline) {
  for (const KeyRow& row : keyTable()) {
    if (row.key == "SHIFT") continue;
    rom.shifted(scan::Enter);
    ASSERT_EQ(rom.byte(kMode), 1) << "SHIFT NEWLINE gives the F cursor";
    rom.tap(scanCodeOfKey(row.key));
    EXPECT_TRUE(checkTyped("FUNCTION " + row.key, row.function)) << row.function;
    EXPECT_EQ(rom.byte(kMode), 0) << "F mode lasts one key, " << row.key;
    rom.clearLine();
  }
}

TEST_F(KeywordMapTest, GraphicsModeGivesInverseCharactersAndTheGraphicsColumnWithShift) {
  rom.shifted(scan::Digit9);
  ASSERT_TRUE(rom.inGraphics());
  for (const KeyRow& row : keyTable()) {
    if (row.key == "SHIFT") continue;
    const uint8_t key = scanCodeOfKey(row.key);
    // Without SHIFT: the key's own character in inverse video; NEWLINE ends G mode.
    rom.tap(key);
    if (const auto own = ownCharacter(row.key)) {
      EXPECT_EQ(rom.editLine(), Bytes{static_cast<uint8_t>(*own | 0x80)}) << "GRAPHICS " << row.key;
      rom.clearLine();
    } else {
      EXPECT_EQ(rom.editLine(), Bytes{}) << "GRAPHICS NEWLINE enters nothing";
      EXPECT_FALSE(rom.inGraphics()) << "NEWLINE ends GRAPHICS";
      rom.shifted(scan::Digit9);
    }
    ASSERT_TRUE(rom.inGraphics()) << row.key;

    if (row.graphics == "RUBOUT") {
      rom.tap(scan::A);
      rom.shifted(key);
      EXPECT_EQ(rom.editLine(), Bytes{}) << "GRAPHICS SHIFT " << row.key << " rubs out";
      continue;
    }
    rom.shifted(key);
    if (!checkTyped("GRAPHICS SHIFT " + row.key, row.graphics)) {
      EXPECT_EQ(row.graphics, "ends GRAPHICS");
      EXPECT_EQ(rom.editLine(), Bytes{}) << "GRAPHICS SHIFT " << row.key;
      EXPECT_FALSE(rom.inGraphics()) << "GRAPHICS SHIFT " << row.key;
      rom.tap(scan::A);
      EXPECT_EQ(rom.text(rom.editLine()), "NEW") << "back in K mode after GRAPHICS SHIFT " << row.key;
      rom.clearLine();
      rom.shifted(scan::Digit9);
    } else {
      rom.clearLine();
    }
    ASSERT_TRUE(rom.inGraphics()) << row.key;
  }
}

// The codes a README listing stands for: lower-case letters are inverse video, block glyphs
// the graphics that the ROM draws so.
std::optional<Bytes> listingCodes(const std::string& listing, const RomKeys& rom) {
  Bytes codes;
  for (std::size_t i = 0; i < listing.size();) {
    const std::string c = firstCharacter(listing.substr(i));
    i += c.size();
    if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z') {
      codes.push_back(static_cast<uint8_t>((0x26 + c[0] - 'a') | 0x80));
    } else if (const auto code = characterCode(c)) {
      codes.push_back(*code);
    } else if (const auto glyph = kQuadrantGlyphs.find(c); glyph != kQuadrantGlyphs.end()) {
      std::optional<uint8_t> found;
      for (int code : {1, 2, 3, 4, 5, 6, 7, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}) {
        if (quadrantMask(rom.pattern(static_cast<uint8_t>(code))) == glyph->second) found = code;
      }
      if (!found) return std::nullopt;
      codes.push_back(*found);
    } else {
      return std::nullopt;
    }
  }
  return codes;
}

TEST(KeywordMapExamplesTest, EachTypedExampleListsAsTheReadmeShows) {
  const auto rows = keywordsSection("| mode | `--type` |");
  ASSERT_GE(rows.size(), 6u) << "the README's examples";
  ZX81_REQUIRE_ROM();
  std::map<std::string, int> modes;
  for (const auto& cells : rows) {
    ASSERT_EQ(cells.size(), 3u);
    ++modes[cells[0]];
    const auto typed = codeSpan(cells[1]);
    const auto listed = codeSpan(cells[2]);
    ASSERT_TRUE(typed && listed) << cells[1] << " | " << cells[2];
    SCOPED_TRACE(*typed);

    RomKeys rom;
    ASSERT_TRUE(rom.boot());
    ASSERT_TRUE(rom.type(*typed)) << parseKeyScript(*typed).error;

    const auto expected = listingCodes(*listed, rom);
    ASSERT_TRUE(expected) << "a character the ZX81 has not in " << *listed;
    // The listing's first line: the line number right-aligned, then the inverse > that
    // marks the current line where the README has a space.
    const std::vector<int> screen = readScreenCodes(rom.m, rom.runner->hooks.lastFrame);
    Bytes first;
    for (int column = 0; column < kScreenColumns; ++column) {
      first.push_back(static_cast<uint8_t>(screen[column] < 0 ? 0xFF : screen[column]));
    }
    while (!first.empty() && first.front() == 0) first.erase(first.begin());
    while (!first.empty() && first.back() == 0) first.pop_back();
    for (uint8_t& code : first) {
      if (code == (0x12 | 0x80)) {
        code = 0;
        break;
      }
    }
    EXPECT_EQ(rom.text(first), rom.text(*expected)) << rom.runner->screen();
    EXPECT_EQ(first, *expected) << rom.runner->screen();
  }
  for (const char* mode : {"K", "SHIFT", "FUNCTION", "GRAPHICS"}) {
    EXPECT_GE(modes[mode], 1) << "an example for " << mode;
  }
}

}  // namespace
}  // namespace zx81::test
