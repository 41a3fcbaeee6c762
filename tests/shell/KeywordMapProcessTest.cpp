// The README's --type examples for typing ZX81 keywords, run as the README shows them:
// build/zx81 types each one, and its screenshot shows the line listed.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PngRead.h"
#include "ProcessSupport.h"
#include "support/ReadmeTables.h"

namespace zx81::testing {
namespace {

// The listing line as the screenshot reads back (see ScreenReader): the README's block
// glyphs read as '#', and the space after the line number shows the marker '>' of the
// current line.
std::string asRead(const std::string& listing) {
  std::string out;
  for (std::size_t i = 0; i < listing.size();) {
    const unsigned char lead = static_cast<unsigned char>(listing[i]);
    if (lead < 0x80) {
      out += listing[i++];
      continue;
    }
    out += '#';
    i += lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  const auto space = out.find(' ');
  if (space != std::string::npos) out[space] = '>';
  return out;
}

TEST(KeywordMapProcess, EachReadmeExampleTypedByTheEmulatorListsItsLine) {
  ZX81_REQUIRE_ROM();
  const auto rows = zx81::test::readmeTable(std::string(ZX81_SOURCE_DIR) + "/README.md",
                                            "Typing ZX81 keywords", "| mode | `--type` |");
  ASSERT_GE(rows.size(), 4u) << "the README's examples";
  int example = 0;
  for (const auto& cells : rows) {
    ASSERT_EQ(cells.size(), 3u);
    const auto typed = zx81::test::codeSpan(cells[1]);
    const auto listed = zx81::test::codeSpan(cells[2]);
    ASSERT_TRUE(typed && listed) << cells[1] << " | " << cells[2];
    SCOPED_TRACE(*typed);
    const std::string shot = tempPath("keyword-example-" + std::to_string(++example) + ".png");
    // Long enough for a line of 40 keys however the keys are timed.
    const ProcessRun run = runEmulator("--headless --rom " + quote(sharedRom()) + " --type " +
                                       quote(*typed) + " --run-for 30 --screenshot " + quote(shot));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const RgbPicture picture = readPng(shot);
    ASSERT_EQ(picture.error, "");
    const std::string screen = screenText(picture);
    const std::string first = screen.substr(0, screen.find('\n'));
    EXPECT_EQ(zx81::test::trimSpaces(first), asRead(*listed)) << screen;
  }
}

}  // namespace
}  // namespace zx81::testing
