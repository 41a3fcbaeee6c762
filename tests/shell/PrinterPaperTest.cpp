// The printer's paper files: when they are written, what a failed write does, the names of
// later sheets, and the text file.

#include "shell/PrinterPaper.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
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

// A sheet's first write goes through a temporary file like every later one: when it fails
// (here a file size limit, with SIGXFSZ at its default, so that a write straight to the
// file would end the process half-way), no half-written PNG stands under the sheet's name,
// and the name taken for it is given back. The next write, once it can, takes it again.
struct FirstWriteCase {
  const char* name;
  bool automatic;  // no name given: zx81-print-....png; else the second sheet, sheet-2.png
};

void PrintTo(const FirstWriteCase& c, std::ostream* out) { *out << c.name; }

class FirstWriteOfASheet : public ::testing::TestWithParam<FirstWriteCase> {};

TEST_P(FirstWriteOfASheet, LeavesNoHalfWrittenFileWhenItFails) {
  const fs::path dir = freshDir(std::string("paper-first-") + GetParam().name);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) _exit(10);
    Printed p;
    PrinterPaper paper({true, GetParam().automatic ? "" : "sheet.png", ""});
    std::freopen("/dev/null", "w", stderr);
    if (!GetParam().automatic) {
      printLines(p.printer, p.t, 4, 2);
      paper.tearOff(p.printer);  // sheet.png, whole
    }
    printLines(p.printer, p.t, 200, 3);
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64;  // less than the PNG's first chunks
    setrlimit(RLIMIT_FSIZE, &small);
    paper.update(p.printer, 1000000);
    if (!paper.sheetPath().empty()) _exit(11);  // it said it wrote the sheet
    raise(SIGSTOP);  // the parent looks at what stands now, before the next write
    setrlimit(RLIMIT_FSIZE, &saved);
    paper.update(p.printer, 2000000);
    _exit(paper.sheetPath().empty() ? 13 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, GetParam().automatic ? std::vector<std::string>{} : std::vector<std::string>{"sheet.png"});
  ASSERT_TRUE(WIFSTOPPED(status)) << "the child ended at the failed write: status " << status;
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  names.clear();
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), GetParam().automatic ? 1u : 2u);
  const std::string sheet = GetParam().automatic ? names[0] : "sheet-2.png";
  if (GetParam().automatic) {
    EXPECT_EQ(sheet.rfind("zx81-print-", 0), 0u) << sheet;
  }
  EXPECT_EQ(sheetHeight(dir / sheet, 3), 200);
}

INSTANTIATE_TEST_SUITE_P(Names, FirstWriteOfASheet,
                         ::testing::Values(FirstWriteCase{"Automatic", true}, FirstWriteCase{"Numbered", false}),
                         [](const auto& info) { return std::string(info.param.name); });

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
