// The emulator as a process with the printer: LLIST and LPRINT onto the PNG and into the
// text file, F4 tearing off the sheet, and nothing written without --printer.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PngRead.h"
#include "ProcessSupport.h"

namespace zx81::testing {
namespace {

// Whether dot line `line` of the picture is the ROM font's row `row` of the codes.
bool showsFontRow(const RgbPicture& picture, int line, const std::vector<uint8_t>& rom,
                  const std::vector<int>& codes, int row) {
  for (int x = 0; x < 256; ++x) {
    const std::size_t column = static_cast<std::size_t>(x / 8);
    const uint8_t pattern = column < codes.size() ? rom[0x1E00 + codes[column] * 8 + row] : 0;
    const bool dark = (pattern >> (7 - x % 8)) & 1;
    if ((picture.at(x, line).r < 0x80) != dark) return false;
  }
  return true;
}

const char* kPrintingKeys =
    "'10 p\"one\"\\n20 p\"two\"\\n{shift+g}\\n{shift+s}\"hello\"\\n{wait 1}{f4}{wait 1}"
    "{shift+s}\"again\"\\n{wait 1}z\\n'";

TEST(PrinterProcess, LlistAndLprintReachThePaperAndTheTextAndF4StartsASheet) {
  ZX81_REQUIRE_ROM();
  const fs::path dir = emptyDir("printer-run");
  const ProcessRun run = runEmulator(
      "--headless --rom " + quote(sharedRom()) + " --printer out.png --printer-text out.txt --type " +
          kPrintingKeys + " --run-for 30",
      "cd " + quote(dir.string()) + " && ");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("printer paper written to out.png (24 dot lines)"), std::string::npos) << run.err;
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"out-2.png", "out.png", "out.txt"}));
  EXPECT_EQ(slurp(dir / "out.txt"), "  10 PRINT \"ONE\"\n  20 PRINT \"TWO\"\nHELLO\nAGAIN\n");

  std::vector<uint8_t> rom(8192);
  std::ifstream(sharedRom(), std::ios::binary).read(reinterpret_cast<char*>(rom.data()), 8192);
  const RgbPicture first = readPng((dir / "out.png").string());
  ASSERT_TRUE(first.error.empty()) << first.error;
  EXPECT_EQ(first.width, 256);
  ASSERT_EQ(first.height, 24) << "two listed lines and HELLO";
  for (int row = 0; row < 8; ++row) {
    EXPECT_TRUE(showsFontRow(first, 16 + row, rom, {45, 42, 49, 49, 52}, row)) << "HELLO, row " << row;
  }
  const RgbPicture second = readPng((dir / "out-2.png").string());
  ASSERT_TRUE(second.error.empty()) << second.error;
  // AGAIN, then COPY's 22 screen lines: dots only.
  ASSERT_EQ(second.height, 8 + 176);
  for (int row = 0; row < 8; ++row) {
    EXPECT_TRUE(showsFontRow(second, row, rom, {38, 44, 38, 46, 51}, row)) << "AGAIN, row " << row;
  }
}

TEST(PrinterProcess, WithoutThePrinterTheCommandsWriteNothing) {
  ZX81_REQUIRE_ROM();
  const fs::path dir = emptyDir("printer-absent");
  const ProcessRun run = runEmulator(
      "--headless --rom " + quote(sharedRom()) + " --type " + kPrintingKeys + " --run-for 30",
      "cd " + quote(dir.string()) + " && ");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(namesIn(dir).empty());
  EXPECT_NE(run.err.find("F4: no printer attached"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace zx81::testing
