// The ROM running Z80 programs (assembled with pasmo, tests/machine/fixtures) that use the
// RAM at 8-16K, a character set there, the CHR$128 board and the Chroma 81, with the
// pictures checked pixel by pixel against what the display file and the patterns give.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/PngWriter.h"
#include "machine/devices/chroma81/Chroma81.h"
#include "shell/PngRead.h"
#include "support/MachineRunner.h"
#include "support/TempDir.h"

namespace zx81::test {
namespace {

constexpr uint16_t kDFile = 0x400C;
constexpr uint16_t kSeed = 0x4032;
// The ROM's first display line of a frame is a blank one: its character rows start a line
// below the first line drawn.
constexpr uint32_t kRomPictureTop = kPictureOrigin + 320;

std::vector<uint8_t> fixture(const std::string& name) {
  std::ifstream in(std::string(ZX81_MACHINE_FIXTURE_DIR) + "/" + name + ".bin", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What one cell shows on one of its 8 lines: the pattern and the two palette indices.
struct CellLine {
  uint8_t pattern;
  uint8_t ink;
  uint8_t paper;
};

class AddOnDisplayTest : public ::testing::Test {
 public:
  void TestBody() override {}  // a second machine inside a test is one of these too

  // Boots the ROM on a machine with the RAM and add-ons given, to the K cursor.
  void boot(const DeviceOptions& options, int ramKilobytes = 16) {
    runner = std::make_unique<MachineRunner>();
    Zx81Machine& m = runner->machine;
    m.setRamSize(ramKilobytes);
    // The screen reader knows the ROM's patterns: the Quicksilva board, which replaces
    // them, is switched on once the ROM shows its cursor, as its users did.
    DeviceOptions first = options;
    if (options.characterBoard == CharacterBoard::Quicksilva) first.characterBoard = CharacterBoard::None;
    m.fitAddOns(first);
    runner->reset();
    ASSERT_EQ(m.romBytesRead, 8192u);
    ASSERT_TRUE(runner->runUntil([&] { return runner->screenText()[23] == "k"; }, 200))
        << runner->screen();
    m.fitAddOns(options);
  }
  Zx81Machine& machine() { return runner->machine; }
  uint8_t peek(uint32_t address) { return machine().cpu.memory.bytes[address]; }
  uint16_t peekWord(uint32_t address) { return static_cast<uint16_t>(peek(address) | (peek(address + 1) << 8)); }

  // Loads the program and runs it with RAND USR address, to its report.
  void runProgram(const std::string& name, uint16_t load, uint16_t entry) {
    const std::vector<uint8_t> code = fixture(name);
    ASSERT_FALSE(code.empty()) << name;
    for (std::size_t i = 0; i < code.size(); ++i) machine().cpu.memory.bytes[load + i] = code[i];
    call(entry);
  }
  void call(uint16_t entry) {
    // RAND is T in K mode, USR is L in function mode (SHIFT NEWLINE).
    runner->type("t^\nl" + std::to_string(entry) + "\n");
    // The screen reader knows no colours: the report is read from ERR_NR instead.
    runner->runFrames(60);
    ASSERT_EQ(peek(0x4000), 0xFF) << "report " << int(peek(0x4000) + 1);
  }

  // The code of every cell of the 24 x 32 picture from the display file (0: past a line's
  // end, where has[] is false).
  void readDisplayFile(uint8_t codes[24][32], bool has[24][32]) {
    uint32_t a = peekWord(kDFile) + 1u;
    for (int row = 0; row < 24; ++row) {
      int column = 0;
      for (; column < 32 && peek(a) != 0x76; ++column, ++a) {
        codes[row][column] = peek(a);
        has[row][column] = true;
      }
      for (; column < 32; ++column) {
        codes[row][column] = 0;
        has[row][column] = false;
      }
      while (peek(a) != 0x76) ++a;
      ++a;
    }
  }

  // Compares the last frame's picture area with what cell(code, address, line) says.
  template <class CellFn>
  void expectPicture(CellFn cell, uint8_t past) {
    uint8_t codes[24][32];
    bool has[24][32];
    readDisplayFile(codes, has);
    const BackBuffer& frame = runner->hooks.lastFrame;
    int wrong = 0;
    for (int row = 0; row < 24; ++row) {
      for (int column = 0; column < 32; ++column) {
        for (int line = 0; line < 8; ++line) {
          const CellLine want = has[row][column] ? cell(codes[row][column], row, column, line)
                                                 : CellLine{0, past, past};
          for (int bit = 0; bit < 8; ++bit) {
            const uint8_t colour = (want.pattern & (0x80 >> bit)) ? want.ink : want.paper;
            const uint32_t p = kRomPictureTop + (row * 8 + line) * 320 + column * 8 + bit;
            if (frame[p] != colour && ++wrong <= 5) {
              ADD_FAILURE() << "cell " << row << "," << column << " (code " << int(codes[row][column])
                            << ") line " << line << " pixel " << bit << ": " << int(frame[p])
                            << " for " << int(colour);
            }
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  uint8_t ink() { return static_cast<uint8_t>(machine().state.inkColour); }
  // The picture of a character set drawn in ink on paper: pattern(code, line) as stored,
  // inverted by the ULA for a code with bit 7 set.
  template <class PatternFn>
  void expectCharacters(PatternFn pattern) {
    const uint8_t i = ink(), p = paper();
    expectPicture(
        [&](uint8_t code, int, int, int line) {
          const uint8_t stored = pattern(code, line);
          return CellLine{static_cast<uint8_t>((code & 0x80) ? ~stored : stored), i, p};
        },
        p);
  }
  uint8_t paper() { return static_cast<uint8_t>(machine().state.paperColour); }
  // The ROM's own pattern, the oracle for pictures in its set.
  uint8_t romPattern(uint8_t code, int line) {
    const uint8_t p = peek(0x1E00 + (code & 0x3F) * 8 + line);
    return (code & 0x80) ? static_cast<uint8_t>(~p) : p;
  }

  std::unique_ptr<MachineRunner> runner;
};

// ---- RAM at 8-16K and the character set there ----

TEST_F(AddOnDisplayTest, TheDefaultMachineHasRamAt8KAndAbove32K) {
  ZX81_REQUIRE_ROM();
  boot({});
  runProgram("fillcheck", 0x4C00, 0x4C00);
  EXPECT_EQ(peekWord(kSeed), 1) << "first address that did not hold what was written";
}

TEST_F(AddOnDisplayTest, AFourKilobyteMachineHasNoRamAt32K) {
  // The same check fails where the ROM's echo takes no writes: the program sees a fault.
  ZX81_REQUIRE_ROM();
  boot({}, 4);
  runProgram("fillcheck", 0x4C00, 0x4C00);
  EXPECT_EQ(peekWord(kSeed), 0x8000);
}

TEST_F(AddOnDisplayTest, ACharacterSetAt8KWithIAt20ShowsItsPatterns) {
  ZX81_REQUIRE_ROM();
  boot({});
  runner->type("1e the quick brown fox 0123456789\n");  // a REM line: a listing of most letters
  runner->runFrames(kFramesAfterNewline);
  runProgram("charset", 0x7000, 0x7000);
  ASSERT_EQ(machine().cpu.regs.I, 0x20);
  expectCharacters(
      [](uint8_t code, int line) { return static_cast<uint8_t>(((code & 0x3F) * 8 + line) * 7 + 11); });
  // and it is not the ROM's set that shows: the K cursor's cell differs from the ROM's K.
  EXPECT_NE(static_cast<uint8_t>(((48 * 8 + 1) * 7 + 11) ^ 0xFF), romPattern(0x80 | 48, 1));
}

// ---- WRX hi-res: patterns from the refresh address, whatever is fitted ----

struct WrxCase {
  const char* what;
  CharacterBoard board;
  bool chroma;
};

class WrxDisplayTest : public AddOnDisplayTest, public ::testing::WithParamInterface<WrxCase> {};

TEST_P(WrxDisplayTest, EachLineShowsTheBitmapAtTheRefreshAddresses) {
  ZX81_REQUIRE_ROM();
  DeviceOptions options;
  options.characterBoard = GetParam().board;
  options.chroma81 = GetParam().chroma;
  boot(options);
  runProgram("wrx", 0x7000, 0x7000);
  runner->runFrames(4);
  const BackBuffer& frame = runner->hooks.lastFrame;
  const uint8_t i = ink(), p = paper();
  int wrong = 0;
  for (int line = 0; line < 64; ++line) {
    for (int column = 0; column < 32; ++column) {
      const uint8_t pattern = static_cast<uint8_t>((line * 32 + column) * 3 + 1);
      for (int bit = 0; bit < 8; ++bit) {
        const uint8_t want = (pattern & (0x80 >> bit)) ? i : p;
        const uint32_t at = kPictureOrigin + line * 320 + column * 8 + bit;
        if (frame[at] != want && ++wrong <= 5) {
          ADD_FAILURE() << "line " << line << " byte " << column << " pixel " << bit;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Boards, WrxDisplayTest,
                         ::testing::Values(WrxCase{"Bare", CharacterBoard::None, false},
                                           WrxCase{"Chr128", CharacterBoard::Chr128, false},
                                           WrxCase{"QuicksilvaCharacters", CharacterBoard::Quicksilva, false},
                                           WrxCase{"ChromaColourOff", CharacterBoard::None, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- the CHR$128 board ----

uint8_t chr128Pattern(uint8_t code, int line) {
  const int number = (code & 0x3F) | ((code & 0x80) ? 64 : 0);
  return static_cast<uint8_t>(number * 2 + line * 37 + 1);
}

// The 8 bytes of a cell of the last frame.
uint64_t cellPixels(const BackBuffer& frame, int row, int column, uint8_t ink) {
  uint64_t bits = 0;
  for (int line = 0; line < 8; ++line) {
    for (int bit = 0; bit < 8; ++bit) {
      const uint32_t p = kRomPictureTop + (row * 8 + line) * 320 + column * 8 + bit;
      bits = (bits << 1) | (frame[p] == ink);
    }
  }
  return bits;
}

TEST_F(AddOnDisplayTest, Chr128ShowsAHundredAndTwentyEightCharactersOnOneScreen) {
  ZX81_REQUIRE_ROM();
  DeviceOptions options;
  options.characterBoard = CharacterBoard::Chr128;
  boot(options);
  runProgram("chr128", 0x7000, 0x7000);
  ASSERT_EQ(machine().cpu.regs.I, 0x21);
  std::set<uint64_t> distinct;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 32; ++column) {
      distinct.insert(cellPixels(runner->hooks.lastFrame, row, column, ink()));
    }
  }
  EXPECT_EQ(distinct.size(), 128u);
  // The second 64 are shown inverted, as the ULA inverts every code with bit 7 set.
  expectCharacters(chr128Pattern);
}

TEST_F(AddOnDisplayTest, WithoutTheBoardBit7OfTheCodeInvertsTheFirst64) {
  ZX81_REQUIRE_ROM();
  boot({});
  runProgram("chr128", 0x7000, 0x7000);
  expectCharacters([](uint8_t code, int line) { return chr128Pattern(code & 0x3F, line); });
}

// ---- the Quicksilva character board ----

// The ROM's own display, its set replaced by the board's 128 patterns at 0x8400: the K
// cursor and the spaces, drawn through the text-row trap.
TEST_F(AddOnDisplayTest, TheQuicksilvaBoardsPatternsStandInForTheRomsSet) {
  ZX81_REQUIRE_ROM();
  DeviceOptions options;
  options.characterBoard = CharacterBoard::Quicksilva;
  boot(options);
  for (int number = 0; number < 128; ++number) {
    for (int line = 0; line < 8; ++line) {
      const uint8_t code = static_cast<uint8_t>((number & 0x3F) | (number & 0x40 ? 0x80 : 0));
      machine().cpu.memory.bytes[0x8400 + number * 8 + line] = chr128Pattern(code, line);
    }
  }
  runner->type("1e the quick brown fox\n");  // a REM line: letters, both kinds of K
  runner->runFrames(kFramesAfterNewline);
  expectCharacters(chr128Pattern);
}

// ---- the Chroma 81 ----

// The colour the PNG must show for IGRB: each of R, G, B off, two thirds or full.
Rgb chromaRgb(uint8_t igrb) {
  const uint8_t on = (igrb & 8) ? 255 : 170;
  return {static_cast<uint8_t>((igrb & 2) ? on : 0), static_cast<uint8_t>((igrb & 4) ? on : 0),
          static_cast<uint8_t>((igrb & 1) ? on : 0)};
}

class ChromaDisplayTest : public AddOnDisplayTest {
 protected:
  void SetUp() override {
    ZX81_REQUIRE_ROM();
    DeviceOptions options;
    options.chroma81 = true;
    boot(options);
    const std::vector<uint8_t> code = fixture("chroma");
    ASSERT_FALSE(code.empty());
    for (std::size_t k = 0; k < code.size(); ++k) machine().cpu.memory.bytes[0x7000 + k] = code[k];
  }
  // The last frame through the PNG encoder and back.
  testing::RgbPicture png() {
    TempDir dir;
    FrameMemory frame;
    std::copy(runner->hooks.lastFrame.begin(), runner->hooks.lastFrame.end(), frame.begin());
    std::string error;
    EXPECT_TRUE(writePng(dir.file("shot.png"), frame, error)) << error;
    return testing::readPng(dir.file("shot.png"));
  }
  // Every pixel of the picture in the PNG against colours(code, row, column, line), IGRB
  // ink in the low half and paper in the high; past the lines' ends and all around the
  // picture, the border.
  template <class ColourFn>
  void expectColours(ColourFn colours, uint8_t border) {
    const testing::RgbPicture picture = png();
    ASSERT_TRUE(picture.error.empty()) << picture.error;
    uint8_t codes[24][32];
    bool has[24][32];
    readDisplayFile(codes, has);
    int wrong = 0;
    auto check = [&](int x, int y, Rgb want, const char* what) {
      const Rgb got = picture.at(x, y);
      if (!(got == want) && ++wrong <= 5) {
        ADD_FAILURE() << what << " at " << x << "," << y << ": " << int(got.r) << " " << int(got.g) << " "
                      << int(got.b) << " for " << int(want.r) << " " << int(want.g) << " " << int(want.b);
      }
    };
    for (int row = 0; row < 24; ++row) {
      for (int column = 0; column < 32; ++column) {
        for (int line = 0; line < 8; ++line) {
          const uint8_t code = codes[row][column];
          const uint8_t c = has[row][column] ? colours(code, row, column, line) : uint8_t(border * 0x11);
          const uint8_t pattern = has[row][column] ? romPattern(code, line) : 0;
          for (int bit = 0; bit < 8; ++bit) {
            const uint8_t igrb = (pattern & (0x80 >> bit)) ? (c & 0x0F) : (c >> 4);
            check(32 + column * 8 + bit, 4 + row * 8 + line, chromaRgb(igrb), "picture");
          }
        }
      }
    }
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (y >= 4 && y < 196 && x >= 32 && x < 288) continue;
        check(x, y, chromaRgb(border), "border");
      }
    }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(ChromaDisplayTest, ModeZeroColoursEachCharacterFromTheTableAtC000) {
  ZX81_REQUIRE_ROM();
  call(0x7000);
  EXPECT_EQ(machine().devices().find<Chroma81>()->control(), 0x26);
  expectColours(
      [](uint8_t code, int, int, int) {
        const uint8_t c = static_cast<uint8_t>((code & 0x3F) * 3 + 1);
        return static_cast<uint8_t>((code & 0x80) ? c ^ 0xFF : c);
      },
      6);
}

TEST_F(ChromaDisplayTest, ModeOneColoursEachCellFromItsAttribute) {
  ZX81_REQUIRE_ROM();
  call(0x7000);
  call(0x7100);
  const uint16_t dFile = peekWord(kDFile);
  // Each line of the expanded display file is 32 codes and its NEWLINE.
  expectColours(
      [&](uint8_t, int row, int column, int) { return static_cast<uint8_t>((dFile + 1 + row * 33 + column) & 0xFF); },
      0x0C);
}

TEST_F(ChromaDisplayTest, ColourOffGivesThePictureOfTheBareMachine) {
  ZX81_REQUIRE_ROM();
  call(0x7000);
  call(0x7200);
  EXPECT_EQ(machine().devices().find<Chroma81>()->control(), 0x09);
  const uint8_t i = ink(), p = paper();
  expectPicture([&](uint8_t code, int, int, int line) { return CellLine{romPattern(code, line), i, p}; }, p);
  // the border as the bare machine has it unpaced: red all round
  const BackBuffer& frame = runner->hooks.lastFrame;
  for (uint32_t k = 0; k < 3 * 320; ++k) ASSERT_EQ(frame[k], kUnpacedBorderColour) << k;
  for (uint32_t y = 3; y < 196; ++y) {
    ASSERT_EQ(frame[y * 320], kUnpacedBorderColour) << y;
    ASSERT_EQ(frame[y * 320 + 319], kUnpacedBorderColour) << y;
  }
}

TEST_F(ChromaDisplayTest, ColourSwitchedOffFrameIsTheBareMachinesByteForByte) {
  // The same keys and programs on a machine without the interface (its OUTs reach nothing).
  AddOnDisplayTest bare;
  bare.boot({});
  const std::vector<uint8_t> code = fixture("chroma");
  for (std::size_t k = 0; k < code.size(); ++k) bare.machine().cpu.memory.bytes[0x7000 + k] = code[k];
  for (const uint16_t entry : {0x7000, 0x7100, 0x7200}) {
    call(entry);
    bare.call(entry);
  }
  EXPECT_TRUE(runner->hooks.lastFrame == bare.runner->hooks.lastFrame);
  EXPECT_EQ(runner->hooks.framesPresented, bare.runner->hooks.framesPresented);
}

TEST_F(ChromaDisplayTest, ThePortReadsBit6LowWithTheInterface) {
  ZX81_REQUIRE_ROM();
  call(0x7300);
  EXPECT_EQ(peek(kSeed) & 0x40, 0);
}

TEST_F(AddOnDisplayTest, ThePortReadsBit6HighWithoutTheInterface) {
  ZX81_REQUIRE_ROM();
  boot({});
  runProgram("chroma", 0x7000, 0x7300);
  EXPECT_EQ(peek(kSeed) & 0x40, 0x40);
}

}  // namespace
}  // namespace zx81::test
