// The printer's paper files: when they are written, what a failed write does, the names of
// later sheets, and the text file.

#include "shell/PrinterPaper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>

#include "PngRead.h"
#include "support/ProcessTempDir.h"

namespace zx81 {
namespace {

namespace fs = std::filesystem;
using testing::readPng;

constexpr uint16_t kPort = 0xFB;

// Prints count dot lines through the port, dot x of each dark when x % period == 0, the
// motor stopping after the last as the ROM's does.
void printLines(ZxPrinter& printer, TState& t, int count, int period) {
  for (int line = 0; line < count; ++line) {
    printer.writePort(kPort, 0x00, ++t);
    uint8_t value = 0xFF;
    do {
      value = 0xFF;
      printer.readPort(kPort, value, ++t);
    } while (!(value & 0x80));
    printer.writePort(kPort, 0x00, ++t);
    for (int k = 0; k <= 256; ++k) {
      do {
        value = 0xFF;
        printer.readPort(kPort, value, ++t);
      } while (!(value & 0x01));
      const bool on = k < 256 && k % period == 0;
      printer.writePort(kPort, on ? 0x80 : 0x00, t += 20);
    }
  }
  printer.writePort(kPort, 0x04, ++t);
}

fs::path freshDir(const std::string& name) {
  const fs::path dir = fs::path(zx81::test::processTempDir()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The PNG's height, and whether its dots are the period's.
int sheetHeight(const fs::path& path, int period) {
  const testing::RgbPicture picture = readPng(path.string());
  EXPECT_TRUE(picture.error.empty()) << path << ": " << picture.error;
  EXPECT_EQ(picture.width, 256);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const Rgb expected = x % period == 0 ? Rgb{0x20, 0x20, 0x28} : Rgb{0xD8, 0xD8, 0xD4};
      const Rgb seen = picture.at(x, y);
      if (seen.r != expected.r || seen.g != expected.g || seen.b != expected.b) {
        ADD_FAILURE() << path << ": pixel " << x << "," << y;
        return -1;
      }
    }
  }
  return picture.height;
}

struct Printed {
  ZxPrinter printer;
  TState t = 0;
  Printed() { printer.reset(0); }
};

TEST(PrinterPaper, WritesAfterALineIsFedAtMostFourTimesASecondAndAtTheEnd) {
  const fs::path dir = freshDir("paper-writes");
  Printed p;
  PrinterPaper paper({true, (dir / "sheet.png").string(), ""});
  paper.update(p.printer, 0);
  EXPECT_FALSE(fs::exists(dir / "sheet.png")) << "nothing printed, nothing written";
  printLines(p.printer, p.t, 8, 4);
  paper.update(p.printer, 1000000);
  EXPECT_EQ(sheetHeight(dir / "sheet.png", 4), 8);
  printLines(p.printer, p.t, 8, 4);
  paper.update(p.printer, 1100000);
  EXPECT_EQ(sheetHeight(dir / "sheet.png", 4), 8) << "a tenth of a second later: not yet";
  paper.update(p.printer, 1300000);
  EXPECT_EQ(sheetHeight(dir / "sheet.png", 4), 16);
  printLines(p.printer, p.t, 3, 4);
  EXPECT_TRUE(paper.finish(p.printer));
  EXPECT_EQ(sheetHeight(dir / "sheet.png", 4), 19);
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename(), "sheet.png") << "no temporary file is left";
  }
}

TEST(PrinterPaper, AFailedWriteIsToldOnceKeepsThePaperAndIsTriedAgain) {
  const fs::path dir = freshDir("paper-fails");
  Printed p;
  PrinterPaper paper({true, (dir / "sheet.png").string(), ""});
  printLines(p.printer, p.t, 2, 3);
  paper.update(p.printer, 1000000);
  ASSERT_EQ(sheetHeight(dir / "sheet.png", 3), 2);
  // Something takes the name away from the emulator: a directory stands there now.
  fs::remove(dir / "sheet.png");
  fs::create_directory(dir / "sheet.png");
  printLines(p.printer, p.t, 2, 3);
  ::testing::internal::CaptureStderr();
  paper.update(p.printer, 2000000);
  paper.update(p.printer, 3000000);
  const bool finished = paper.finish(p.printer);
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(finished);
  EXPECT_NE(told.find("cannot write " + (dir / "sheet.png").string()), std::string::npos) << told;
  EXPECT_EQ(told.find("cannot write"), told.rfind("cannot write")) << "told once:\n" << told;
  fs::remove(dir / "sheet.png");
  paper.update(p.printer, 4000000);
  EXPECT_EQ(sheetHeight(dir / "sheet.png", 3), 4) << "nothing printed meanwhile is lost";
}

TEST(PrinterPaper, F4WritesTheSheetAndLaterSheetsTakeFreeNumberedNames) {
  const fs::path dir = freshDir("paper-sheets");
  std::ofstream(dir / "sheet-3.png") << "someone else's";
  Printed p;
  PrinterPaper paper({true, (dir / "sheet.png").string(), ""});
  ::testing::internal::CaptureStderr();
  paper.tearOff(p.printer);
  printLines(p.printer, p.t, 5, 2);
  paper.tearOff(p.printer);
  printLines(p.printer, p.t, 6, 5);
  paper.tearOff(p.printer);
  printLines(p.printer, p.t, 7, 7);
  paper.tearOff(p.printer);
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("nothing printed on this sheet yet"), std::string::npos) << told;
  EXPECT_NE(told.find("written to " + (dir / "sheet-2.png").string()), std::string::npos) << told;
  EXPECT_EQ(sheetHeight(dir / "sheet.png", 2), 5);
  EXPECT_EQ(sheetHeight(dir / "sheet-2.png", 5), 6);
  EXPECT_EQ(sheetHeight(dir / "sheet-4.png", 7), 7);
  std::ifstream kept(dir / "sheet-3.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
  EXPECT_TRUE(p.printer.sheet().empty());
}

TEST(PrinterPaper, WithoutANameEachSheetGetsANewTimeStampedFile) {
  const fs::path dir = freshDir("paper-names");
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  Printed p;
  PrinterPaper paper({true, "", ""});
  printLines(p.printer, p.t, 2, 2);
  paper.update(p.printer, 1000000);
  const std::string first = paper.sheetPath();
  ::testing::internal::CaptureStderr();
  paper.tearOff(p.printer);
  printLines(p.printer, p.t, 3, 3);
  paper.tearOff(p.printer);
  ::testing::internal::GetCapturedStderr();
  fs::current_path(before);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  ASSERT_EQ(names.size(), 2u);
  ASSERT_TRUE(names[0] == first || names[1] == first) << first;
  const std::string second = names[0] == first ? names[1] : names[0];
  for (const std::string& name : names) {
    EXPECT_EQ(name.rfind("zx81-print-", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".png") << name;
  }
  EXPECT_EQ(sheetHeight(dir / first, 2), 2);
  EXPECT_EQ(sheetHeight(dir / second, 3), 3);
}

TEST(PrinterPaper, TheTextFileHoldsEveryLineTheRomPrintedFromItsBuffer) {
  // The printer reads its buffer and character set from memory: a machine's 64K with an
  // 8 x 8 "font" whose character 38 (A) is a full block.
  std::vector<uint8_t> memory(0x10000);
  for (int row = 0; row < 8; ++row) memory[0x1E00 + 38 * 8 + row] = 0xFF;
  const uint8_t buffer[] = {38, 0, 38, 0x76};  // "A A"
  std::copy(std::begin(buffer), std::end(buffer), memory.begin() + 0x403C);
  const fs::path dir = freshDir("paper-text");
  Printed p;
  p.printer.seeMemory(memory.data());
  PrinterPaper paper({false, "", (dir / "out.txt").string()});
  // The dots of "A A": columns 0-7 and 16-23; printed as one run of eight lines.
  for (int line = 0; line < 8; ++line) {
    if (line == 0) p.printer.writePort(kPort, 0x00, ++p.t);
    uint8_t value;
    do {
      value = 0xFF;
      p.printer.readPort(kPort, value, ++p.t);
    } while (!(value & 0x80));
    p.printer.writePort(kPort, 0x00, ++p.t);
    for (int k = 0; k <= 256; ++k) {
      do {
        value = 0xFF;
        p.printer.readPort(kPort, value, ++p.t);
      } while (!(value & 0x01));
      const bool on = k < 8 || (k >= 16 && k < 24);
      p.printer.writePort(kPort, on ? 0x80 : 0x00, p.t += 20);
    }
  }
  p.printer.writePort(kPort, 0x04, ++p.t);
  // Dots that are not the buffer's characters are no text.
  printLines(p.printer, p.t, 8, 9);
  paper.update(p.printer, 1000000);
  EXPECT_TRUE(paper.finish(p.printer));
  std::ifstream in(dir / "out.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "A A\n");
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename(), "out.txt") << "no PNG without --printer";
  }
}

// A motor left running makes a dot line each pass for ever: past a full sheet the next
// begins by itself, as F4 would start it, and no line is lost.
TEST(PrinterPaper, AFullSheetIsWrittenAndTheNextBeginsByItself) {
  const fs::path dir = freshDir("paper-full");
  Printed p;
  PrinterPaper paper({true, (dir / "sheet.png").string(), ""});
  p.printer.writePort(kPort, 0x00, ++p.t);  // motor on, full speed, stylus off
  const std::size_t lines = ZxPrinter::kMaxDotLines + 5000;
  uint64_t host = 0;
  ::testing::internal::CaptureStderr();
  std::size_t torn = 0;
  // Bounded by the time those lines take, so that a sheet that stops growing fails.
  const TState end = p.t + static_cast<TState>(lines + 100) * ZxPrinter::kPassUnits / 2;
  while (torn + p.printer.sheet().size() < lines && p.t < end) {
    // About a block point's worth of T-states at a time, as the emulator updates.
    p.printer.catchUp(p.t += 256 * 207);
    const std::size_t before = p.printer.sheet().size();
    paper.update(p.printer, ++host);  // host time barely moves: no write but the sheet's end
    if (p.printer.sheet().size() < before) torn += before;
  }
  p.printer.writePort(kPort, 0x04, ++p.t);
  EXPECT_TRUE(paper.finish(p.printer));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(p.printer.droppedDotLines(), 0u) << said;
  EXPECT_NE(said.find("the sheet is full"), std::string::npos) << said;
  const testing::RgbPicture first = readPng((dir / "sheet.png").string());
  const testing::RgbPicture second = readPng((dir / "sheet-2.png").string());
  ASSERT_TRUE(first.error.empty() && second.error.empty()) << first.error << second.error;
  // Full, less the line under way when it was torn off, which goes on on the next.
  EXPECT_GE(static_cast<std::size_t>(first.height), ZxPrinter::kMaxDotLines - 1);
  EXPECT_GE(static_cast<std::size_t>(first.height + second.height), lines - 1);
}

}  // namespace
}  // namespace zx81
