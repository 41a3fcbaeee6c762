// BASIC as text: the lister, the tokeniser with the ROM's own number conversion, and the
// program file built round a listing, checked against programs the ROM itself stored.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <iterator>

#include "machine/basic/BasicLister.h"
#include "machine/basic/BasicTokeniser.h"
#include "machine/basic/BasicTokens.h"
#include "machine/basic/ProgramImageBuilder.h"
#include "machine/basic/RomNumbers.h"
#include "machine/ProgramImage.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "support/MachineRunner.h"
#include "support/SharedInputs.h"

namespace zx81::basic {
namespace {

using test::sampleProgramPath;
using test::sharedRomPath;

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<RomNumbers> romNumbers() {
  std::string error;
  auto numbers = RomNumbers::fromFile(sharedRomPath(), error);
  EXPECT_TRUE(numbers) << error;
  return numbers;
}

// The area as text and back: the same bytes.
void expectRoundTrip(const std::vector<uint8_t>& area, RomNumbers& numbers, const std::string& what) {
  const std::string text = listProgramArea(area, numbers);
  const Listing listing = tokeniseListing(text, numbers);
  ASSERT_FALSE(listing.problem) << what << ": " << listing.problem->describe() << "\n" << text;
  EXPECT_EQ(listing.programArea(), area) << what << "\n" << text;
  // Listed again, the program loaded from the text gives the same text.
  EXPECT_EQ(listProgramArea(listing.programArea(), numbers), text) << what;
}

std::vector<uint8_t> programAreaOf(const Zx81Machine& machine) {
  const auto& m = machine.cpu.memory.bytes;
  const uint16_t dFile = static_cast<uint16_t>(m[0x400C] | m[0x400D] << 8);
  return {m + 0x407D, m + dFile};
}

TEST(BasicTokens, SpellingsAreTheRomTable) {
  ZX81_REQUIRE_ROM();
  const std::vector<uint8_t> rom = readFile(sharedRomPath());
  // The ROM's table at 0x0111: "?" then each token, its last character with bit 7 set.
  std::vector<std::string> table;
  std::string word;
  for (std::size_t at = 0x0111; table.size() < 68; ++at) {
    word += plainCharacter(rom[at] & 0x3F) ? plainCharacter(rom[at] & 0x3F) : '?';
    if (rom[at] & 0x80) table.push_back(std::exchange(word, std::string()));
  }
  for (int code = 0xC0; code <= 0xFF; ++code) {
    const std::string expected = code == 0xC3 ? "" : table[static_cast<std::size_t>(code - 0xC0 + 1)];
    EXPECT_EQ(std::string(tokenSpelling(static_cast<uint8_t>(code))), expected) << std::hex << code;
  }
  EXPECT_EQ(tokenSpelling(0x40), table[65]);
  EXPECT_EQ(tokenSpelling(0x42), table[67]);
}

TEST(BasicText, SampleProgramsListAndComeBackByteForByte) {
  ZX81_REQUIRE_ROM();
  auto numbers = romNumbers();
  for (const char* name : {"frogging.p", "dignut.p"}) {
    ZX81_REQUIRE_SAMPLE(name);
    std::string error;
    const auto parts = programPartsOf(readFile(sampleProgramPath(name)), error);
    ASSERT_TRUE(parts) << error;
    expectRoundTrip(parts->area, *numbers, name);
  }
}

TEST(BasicText, FroggingListsAsTheRomShowsIt) {
  ZX81_REQUIRE_ROM();
  ZX81_REQUIRE_SAMPLE("frogging.p");
  auto numbers = romNumbers();
  std::string error;
  const auto parts = programPartsOf(readFile(sampleProgramPath("frogging.p")), error);
  ASSERT_TRUE(parts) << error;
  const std::string text = listProgramArea(parts->area, *numbers);
  EXPECT_NE(text.find("   5 PRINT AT 16,3;\"\\..\\##\\!!\\!!\\..\\:'"), std::string::npos) << text;
  EXPECT_NE(text.find("  40 LET M=INT (RND*10+1)\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" 140 IF INKEY$=\"5\" THEN LET A=A-1\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" 210 STOP\n"), std::string::npos) << text;
}

// The lister's spacing is the ROM's: lines typed into the ROM, as its LIST shows them on the
// screen, are the text the lister writes (the ROM's cursor after the current line's number
// read as a space).
TEST(BasicText, ListsWithTheSpacesTheRomsListPrints) {
  ZX81_REQUIRE_ROM();
  test::MachineRunner runner;
  runner.runFrames(150);
  for (const char* line : {"10ua^tb^wc^3g20\n", "20fn=1^42^e3\n", "30p2^h3;a^2b^r1\n",
                           "40la^u=\"^q\"\n", "50^a\n", "60ua^y2^3^a\n", "70p a;b,,c\n", "80r\n"}) {
    runner.type(line);
  }
  runner.runFrames(150);
  auto numbers = romNumbers();
  const std::string text = listProgramArea(programAreaOf(runner.machine), *numbers);
  std::vector<std::string> screen = runner.screenText();
  std::string shown;
  for (int row = 0; row < 8; ++row) {
    std::string line = screen[static_cast<std::size_t>(row)];
    if (line.size() > 4) line[4] = ' ';
    shown += line + "\n";
  }
  EXPECT_EQ(text, shown);
  EXPECT_NE(text.find("  40 LET A$=\"\"\"\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  70 PRINT  A;B,,C\n"), std::string::npos) << text;
}

TEST(BasicText, VariablesAreListedWithTheirValues) {
  ZX81_REQUIRE_ROM();
  test::MachineRunner runner;
  runner.runFrames(150);
  for (const char* command : {"la=5\n", "la^u=\"hi\"\n", "lbc=2.5\n", "dd(3,2)\n", "fi=1^47^e2\n"}) {
    runner.type(command);
  }
  runner.runFrames(50);
  const auto& m = runner.machine.cpu.memory.bytes;
  const uint16_t vars = static_cast<uint16_t>(m[0x4010] | m[0x4011] << 8);
  const uint16_t eLine = static_cast<uint16_t>(m[0x4014] | m[0x4015] << 8);
  EXPECT_EQ(listVariables(std::vector<uint8_t>(m + vars, m + eLine)),
            "A = 5\n"
            "A$ = \"HI\"\n"
            "BC = 2.5\n"
            "D(3,2) (35 bytes)\n"
            "I = 1 (FOR, to 7 step 2, looping to line 65535)\n");
}

// Numbers typed into the ROM are stored with the ROM's own forms: the listing shows only
// their digits (no escape), and tokenising it gives the same bytes, so the conversion here
// is the ROM's bit for bit.
TEST(BasicText, NumbersTypedIntoTheRomComeBackBitForBit) {
  ZX81_REQUIRE_ROM();
  test::MachineRunner runner;
  runner.runFrames(150);
  runner.type("10p0.1+1/3\n");
  runner.type("20la=1e10\n");
  runner.type("30p3.14159*2.718281828\n");
  runner.type("40fi=.5^465535.999^E0.25\n");
  runner.type("50p123456789-1e-5,1e38\n");
  runner.type("60p\"0.1\";.7^23^W2\n");
  runner.runFrames(100);
  const std::vector<uint8_t> area = programAreaOf(runner.machine);
  auto numbers = romNumbers();
  const std::string text = listProgramArea(area, *numbers);
  EXPECT_EQ(text,
            "  10 PRINT 0.1+1/3\n"
            "  20 LET A=1E10\n"
            "  30 PRINT 3.14159*2.718281828\n"
            "  40 FOR I=.5 TO 65535.999 STEP 0.25\n"
            "  50 PRINT 123456789-1E-5,1E38\n"
            "  60 PRINT \"0.1\";.7 AND 3 OR 2\n");
  expectRoundTrip(area, *numbers, "typed");
}

// Any bytes in lines, and texts made of the listing's own pieces, list to a text that
// tokenises back to the same program area: the fallbacks (forms given, raw lines, the raw
// tail) catch whatever the plain form would lose.
TEST(BasicText, RandomProgramsComeBackByteForByte) {
  ZX81_REQUIRE_ROM();
  auto numbers = romNumbers();
  std::mt19937 random(27);
  const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 150; ++round) {
    std::vector<uint8_t> area;
    for (int line = 0, number = pick(3); line < 1 + pick(6); ++line, number += 1 + pick(2000)) {
      std::vector<uint8_t> content;
      const int length = pick(30);
      if (pick(2)) content.push_back(static_cast<uint8_t>(0xE1 + pick(31)));
      for (int i = 0; i < length; ++i) content.push_back(static_cast<uint8_t>(pick(4) ? pick(64) : pick(256)));
      content.push_back(kNewline);
      area.push_back(static_cast<uint8_t>(number >> 8));
      area.push_back(static_cast<uint8_t>(number & 0xFF));
      area.push_back(static_cast<uint8_t>(content.size()));
      area.push_back(0);
      area.insert(area.end(), content.begin(), content.end());
    }
    for (int i = pick(4); i > 0; --i) area.push_back(static_cast<uint8_t>(pick(256)));
    expectRoundTrip(area, *numbers, "random bytes, round " + std::to_string(round));
  }
  const std::vector<std::string> pieces = {
      "A", "B1", " ", "  ", "1", "23", ".5", "1E3", "7E-2", "\"X Y\"", "\"\"\"\"", "+", "*", "(", ")",
      ",", ";", "=", "<>", "<=", "**", " TO ", " STEP ", " AND ", " OR ", "INT ", "RND", "PI",
      "INKEY$", "CHR$ ", "NOT ", "\\::", "%A", "#", "\\{C3}", "AT ", "TAB ", "TOTAL", "ATN ",
      " THEN PRINT ", " THEN STOP"};
  const std::vector<std::string> starts = {"PRINT ", "LET ", "IF ", "REM ", "GOTO ", "FOR ", "RAND ",
                                           "POKE ", "PLOT ", "STOP", "CLS"};
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (int line = 1; line <= 1 + pick(4); ++line) {
      text += std::to_string(line * 10) + " " + starts[static_cast<std::size_t>(pick(static_cast<int>(starts.size())))];
      for (int i = pick(8); i > 0; --i) text += pieces[static_cast<std::size_t>(pick(static_cast<int>(pieces.size())))];
      text += "\n";
    }
    const Listing listing = tokeniseListing(text, *numbers);
    if (listing.problem) continue;
    ++accepted;
    expectRoundTrip(listing.programArea(), *numbers, text);
  }
  EXPECT_GT(accepted, 100);
}

TEST(BasicText, HiddenFormsThatDifferFromTheDigitsAreKept) {
  ZX81_REQUIRE_ROM();
  auto numbers = romNumbers();
  Listing listing = tokeniseListing("10 PRINT 5\n", *numbers);
  ASSERT_FALSE(listing.problem);
  std::vector<uint8_t> area = listing.programArea();
  // As a POKE would leave it: the digits say 5, the form 6.
  auto& content = listing.lines[0].content;
  const std::size_t mark = static_cast<std::size_t>(std::find(content.begin(), content.end(), kNumberMark) - content.begin());
  area[4 + mark + 1] = 0x83;
  area[4 + mark + 2] = 0x40;
  const std::string text = listProgramArea(area, *numbers);
  EXPECT_EQ(text, "  10 PRINT 5\\{7E 83 40 00 00 00}\n");
  expectRoundTrip(area, *numbers, "poked");
}

TEST(BasicText, EscapesForWhatHasNoAsciiForm) {
  ZX81_REQUIRE_ROM();
  auto numbers = romNumbers();
  const Listing listing = tokeniseListing(
      "1 REM \\{C9 **}AB\n2 print \"#%A\\::\\' \"\"<=\\{<=}\"\n  3 Goto 10\n3 CLS\n", *numbers);
  ASSERT_FALSE(listing.problem) << listing.problem->describe();
  ASSERT_EQ(listing.lines.size(), 3u);
  EXPECT_EQ(listing.lines[0].content, (std::vector<uint8_t>{0xEA, 0xC9, 0xD8, 0x26, 0x27, 0x76}));
  EXPECT_EQ(listing.lines[1].content,
            (std::vector<uint8_t>{0xF5, 0x0B, 0x0C, 0xA6, 0x80, 0x01, 0xC0, 0x13, 0x14, 0xDB, 0x0B, 0x76}));
  EXPECT_EQ(listing.lines[2].content, (std::vector<uint8_t>{0xFB, 0x76}));  // the later line 3
  expectRoundTrip(listing.programArea(), *numbers, "escapes");
}

TEST(BasicText, KeywordsWithOrWithoutListsSpacesButNotInsideNames) {
  ZX81_REQUIRE_ROM();
  auto numbers = romNumbers();
  const Listing spaced = tokeniseListing("10 FOR I=1 TO TOTAL STEP 2\n", *numbers);
  const Listing tight = tokeniseListing("10for i=1 to total step 2\n", *numbers);
  ASSERT_FALSE(spaced.problem);
  ASSERT_FALSE(tight.problem);
  const std::vector<uint8_t>& content = spaced.lines[0].content;
  // FOR I = 1 [form] TO T O T A L STEP 2 [form] NEWLINE
  ASSERT_EQ(content.size(), 1u + 3 + 6 + 1 + 5 + 1 + 1 + 6 + 1);
  EXPECT_EQ(content[0], 0xEB);
  EXPECT_EQ(content[10], 0xDF);
  EXPECT_EQ(std::vector<uint8_t>(content.begin() + 11, content.begin() + 16),
            (std::vector<uint8_t>{0x39, 0x34, 0x39, 0x26, 0x31}));
  EXPECT_EQ(content[16], 0xE0);
  EXPECT_EQ(tight.programArea(), spaced.programArea());
  const Listing unspaced = tokeniseListing("\xEF\xBB\xBF" "10 GOTO10\r\n20 IF A<>B THEN PRINT INT(RND*2)\n", *numbers);
  ASSERT_FALSE(unspaced.problem) << unspaced.problem->describe();
  EXPECT_EQ(unspaced.lines[0].content[0], 0xEC);
  EXPECT_EQ(listProgramArea(unspaced.programArea(), *numbers),
            "  10 GOTO 10\n  20 IF A<>B THEN PRINT INT (RND*2)\n");
}

TEST(BasicText, RefusalsNameTheLineAndColumn) {
  ZX81_REQUIRE_ROM();
  auto numbers = romNumbers();
  struct Case {
    const char* text;
    std::size_t line, column;
    const char* says;
  };
  const Case cases[] = {
      {"10 PRINT 1\n20 PRUNT 2\n", 2, 4, "not a ZX81 keyword"},
      {"10 PRINT \"HELLO\n", 1, 10, "no closing quote"},
      {"10000 CLS\n", 1, 1, "over 9999"},
      {"10 PRINT 1\nPRINT 2\n", 2, 1, "line number"},
      {"10 PRINT 1!\n", 1, 11, "not a ZX81 character"},
      {"10 PRINT 1E99\n", 1, 10, "too big"},
      {"10 PRINT \\{ZZ}\n", 1, 10, "neither two hex digits"},
      {"10 IF A THEN\n", 1, 13, "THEN needs"},
  };
  for (const Case& c : cases) {
    const Listing listing = tokeniseListing(c.text, *numbers);
    ASSERT_TRUE(listing.problem) << c.text;
    EXPECT_EQ(listing.problem->textLine, c.line) << c.text;
    EXPECT_EQ(listing.problem->column, c.column) << c.text << listing.problem->describe();
    EXPECT_NE(listing.problem->message.find(c.says), std::string::npos) << listing.problem->message;
  }
}

// A listing's program file, loaded by LOAD "" from the deck, is the program at the prompt:
// RUN runs it.
TEST(BasicText, ProgramFileOfAListingRunsAfterLoad) {
  ZX81_REQUIRE_ROM();
  auto numbers = romNumbers();
  const Listing listing = tokeniseListing(
      "10 FOR I=1 TO 3\n20 PRINT I*7;\"#\";\n30 NEXT I\n40 PRINT \"<>\";2**3\n", *numbers);
  ASSERT_FALSE(listing.problem);
  const std::vector<uint8_t> file = programFileFor(listing.programArea(), 16);
  EXPECT_TRUE(systemVariableProblems(file.data(), file.size()).empty());
  test::MachineRunner runner;
  runner.machine.tapeDeck.insert(std::make_shared<Tape>(zx81TapeOfProgram(zx81NameOf("t.bas"), file)), "t.bas");
  runner.runFrames(150);
  runner.type("j\"\"\n");
  runner.runFrames(100);
  runner.type("r\n");
  runner.runFrames(100);
  // The screen reader writes the pound sign as `.
  EXPECT_NE(runner.screen().find("7`14`21`<>8"), std::string::npos) << runner.screen();
  EXPECT_EQ(programAreaOf(runner.machine), listing.programArea());
}

}  // namespace
}  // namespace zx81::basic
