// The menu's own letters: lower case and the rest of ASCII drawn in the debugger font's
// manner, every character told from every other, names beyond ASCII as boxes, and the
// browser showing GAME.P and game.p as the two files they are, in the window and in F12's
// picture of it.

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PngRead.h"
#include "ShellFixture.h"
#include "host/ScanCodes.h"
#include "host/VgaPalette.h"
#include "shell/menu/MenuFont.h"
#include "support/DebuggerScreenReader.h"

namespace zx81::testing {
namespace {

namespace fs = std::filesystem;

bool inkInRow(const Glyph& g, int row) { return g[static_cast<std::size_t>(row)] != 0; }

TEST(MenuFont, EveryPrintableCharacterAndTheBoxHaveGlyphsAllDifferent) {
  std::vector<std::pair<char, Glyph>> seen;
  for (int c = 0x20; c <= 0x7F; ++c) {  // 0x7F: the box
    const Glyph& g = menuGlyph(static_cast<char>(c));
    if (c != ' ') {
      EXPECT_NE(g, Glyph{}) << "no glyph for '" << static_cast<char>(c) << "'";
    }
    for (const auto& [other, glyph] : seen) {
      EXPECT_NE(g, glyph) << "'" << static_cast<char>(c) << "' looks like '" << other << "'";
    }
    seen.emplace_back(static_cast<char>(c), g);
  }
}

TEST(MenuFont, WhatTheDebuggerDrawsLooksTheSameButItsFramePieces) {
  for (const char c : std::string_view(FontCharacters)) {
    const Glyph& debuggers = FontGlyphs[fontGlyphIndex(static_cast<uint8_t>(c))];
    if (c == '[' || c == ']' || c == '{') {
      EXPECT_NE(menuGlyph(c), debuggers) << c << " is a bracket in a name, not a line";
    } else {
      EXPECT_EQ(menuGlyph(c), debuggers) << c;
    }
  }
}

TEST(MenuFont, LowerCaseStandsOnTheCapitalsLineWithAscendersAndDescenders) {
  const std::string ascenders = "bdfhijklt";  // i and j: their dots
  const std::string descenders = "gjpqy";
  const Glyph& capital = menuGlyph('H');
  ASSERT_TRUE(inkInRow(capital, 0) && inkInRow(capital, 6) && !inkInRow(capital, 7));
  for (char c = 'a'; c <= 'z'; ++c) {
    const Glyph& g = menuGlyph(c);
    const bool up = ascenders.find(c) != std::string::npos;
    const bool down = descenders.find(c) != std::string::npos;
    EXPECT_NE(g, menuGlyph(static_cast<char>(c - 'a' + 'A'))) << c;
    EXPECT_EQ(inkInRow(g, 0), up) << c << ": up to the capitals' top, or x-height";
    if (!up) {
      EXPECT_FALSE(inkInRow(g, 1)) << c << ": nothing between x-height and the top";
    }
    EXPECT_TRUE(inkInRow(g, 2)) << c << ": x-height is row 2";
    EXPECT_EQ(inkInRow(g, 7), down) << c << ": only a descender goes below the line";
    EXPECT_TRUE(inkInRow(g, 6)) << c << ": on the line, or through it";
    for (int row = 0; row < 8; ++row) EXPECT_EQ(g[static_cast<std::size_t>(row)] & 1, 0) << c << " row " << row;
  }
}

struct CellsCase {
  const char* name;
  std::string text;
  std::string cells;
};

TEST(MenuFont, TextBecomesOneCellACharacterAndABoxForWhatIsNotAscii) {
  const std::string box(1, kUnknownCell);
  const std::vector<CellsCase> cases = {
      {"ascii", "game.p GAME.P ~_{}[]|\\`^<%&", "game.p GAME.P ~_{}[]|\\`^<%&"},
      {"two-byte", "caf\xC3\xA9.p", "caf" + box + ".p"},
      {"three-byte", "\xE2\x82\xAC" "5.p", box + "5.p"},
      {"four-byte", "\xF0\x9F\x98\x80.p", box + ".p"},
      {"lone continuation", "a\x80" "b", "a" + box + "b"},
      {"not utf-8 at all", "a\xFF\xFE" "b", "a" + box + box + "b"},
      {"cut at the end", "ab\xE2\x82", "ab" + box + box},
      {"cut by ascii", "\xC3" "a", box + "a"},
      {"overlong", "\xC0\xAF", box + box},
      {"surrogate", "\xED\xA0\x80", box + box + box},
      {"control characters", "a\tb\nc\x7F", "a" + box + "b" + box + "c" + box},
  };
  for (const CellsCase& c : cases) EXPECT_EQ(menuCells(c.text), c.cells) << c.name;
}

// The list's first row (0) is the browser's "..".
constexpr int kListTop = 3;
constexpr int kPanelLeft = 2;
constexpr uint8_t kPanelPaper = 1;
constexpr uint8_t kSelectedPaper = 14;

std::vector<uint8_t> cellPixels(const FrameMemory& frame, int row, int column) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) pixels.push_back(frame[(row * 8 + y) * kFrameWidth + column * 8 + x]);
  }
  return pixels;
}

// The cell as drawn ink on paper from a glyph.
std::vector<uint8_t> drawnGlyph(char c, uint8_t ink, uint8_t paper) {
  std::vector<uint8_t> pixels;
  const Glyph& g = menuGlyph(c);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) pixels.push_back((g[static_cast<std::size_t>(y)] & (0x80 >> x)) ? ink : paper);
  }
  return pixels;
}

TEST_F(ShellTest, TheBrowserShowsGameAndGAMEAsTwoFilesInTheWindowAndInF12sPicture) {
  const fs::path dir = fs::path(zx81::test::processTempDir()) / "menu-letters";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* name : {"GAME.P", "game.p", "\xC3\xA9t\xC3\xA9.p"}) std::ofstream(dir / name) << "program";
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  start();
  // Into Open..., down to GAME.P, F12, out.
  std::vector<std::pair<uint8_t, bool>> steps = {
      {scan::Enter, true}, {scan::Enter, false}, {scan::Keypad2, true}, {scan::Keypad2, false},
      {scan::F12, true},   {scan::F12, false},   {scan::Escape, true},  {scan::Escape, false},
      {scan::Escape, true}, {scan::Escape, false}};
  std::size_t next = 0;
  FrameMemory atF12{};
  host.onWait = [&](TestHost& h) {
    if (next < steps.size() && steps[next].first == scan::F12 && steps[next].second) atF12 = h.frameMemory;
    if (next == steps.size()) return false;
    h.keyStates[steps[next].first] = steps[next].second ? 0x80 : 0;
    ++next;
    return true;
  };
  emulator->openMenu();
  std::vector<fs::path> pictures;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".png") pictures.push_back(entry.path());
  }
  fs::current_path(here);
  EXPECT_EQ(next, steps.size());

  // Sorted case aside, then by bytes: .., GAME.P (selected), game.p, then the accented one.
  const DebuggerScreenReader selected(atF12, kSelectedPaper);
  EXPECT_EQ(selected.text(kListTop + 1, kPanelLeft + 1, 6), "GAME.P");
  const int lowerRow = kListTop + 2;
  const std::string lower = "game.p";
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const int column = kPanelLeft + 1 + static_cast<int>(i);
    EXPECT_EQ(cellPixels(atF12, lowerRow, column), drawnGlyph(lower[i], colour::White, kPanelPaper)) << lower[i];
    if (lower[i] != '.') {
      EXPECT_NE(cellPixels(atF12, lowerRow, column),
                drawnGlyph(static_cast<char>(lower[i] - 'a' + 'A'), colour::White, kPanelPaper));
    }
  }
  // The accented name: a box for each é, one cell each though two bytes each.
  const int accentedRow = kListTop + 3;
  const std::string accented = std::string(1, kUnknownCell) + "t" + std::string(1, kUnknownCell) + ".p ";
  for (std::size_t i = 0; i < accented.size(); ++i) {
    EXPECT_EQ(cellPixels(atF12, accentedRow, kPanelLeft + 1 + static_cast<int>(i)),
              drawnGlyph(accented[i], colour::White, kPanelPaper))
        << i;
  }

  // F12 wrote the window as it was, the menu with its lower case included.
  ASSERT_EQ(pictures.size(), 1u);
  const RgbPicture png = readPng(pictures[0].string());
  ASSERT_EQ(png.error, "");
  ASSERT_EQ(png.width, kFrameWidth);
  ASSERT_EQ(png.height, kFrameHeight);
  const Palette& palette = vgaPalette();
  int differing = 0;
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const Rgb want = palette[atF12[static_cast<std::size_t>(y * kFrameWidth + x)]];
      const Rgb got = png.at(x, y);
      differing += got.r != want.r || got.g != want.g || got.b != want.b;
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace zx81::testing
