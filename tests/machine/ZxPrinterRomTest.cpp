// The ROM's own printer commands (COPY, LPRINT, LLIST) driving the ZX Printer in
// emulated time: what lands on the paper, the text recovered from the printer buffer, and
// how long a line takes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "host/ScanCodes.h"
#include "machine/devices/printer/ZxPrinter.h"
#include "support/MachineRunner.h"
#include "support/ScreenReader.h"

namespace zx81::test {
namespace {

// One pass of a stylus at full speed and at slow speed, in T-states: 384 encoder periods.
constexpr uint64_t kPass = 384 * ZxPrinter::kFastPulseTStates;
constexpr uint64_t kSlowPass = 384 * ZxPrinter::kSlowPulseTStates;

constexpr uint64_t kMaxFrames = 3000;

ZxPrinter* fitPrinter(Zx81Machine& machine) {
  DeviceOptions options;
  options.zxPrinter = true;
  machine.fitAddOns(options);
  return machine.devices().find<ZxPrinter>();
}

bool dot(const ZxPrinter::DotLine& line, int x) { return (line[x / 8] >> (7 - x % 8)) & 1; }

// The screen's report line (bottom left) once the ROM has finished a command.
bool reportShown(MachineRunner& runner, const std::string& report) {
  const std::vector<std::string> lines = runner.screenText();
  return !lines.empty() && lines.back().rfind(report, 0) == 0;
}

// The eight dot lines the ROM's character set gives for text (ZX81 codes).
std::vector<ZxPrinter::DotLine> fontLines(const Zx81Machine& machine, const std::vector<int>& codes) {
  std::vector<ZxPrinter::DotLine> lines(8);
  for (int row = 0; row < 8; ++row) {
    for (std::size_t column = 0; column < codes.size(); ++column) {
      uint8_t pattern = machine.cpu.memory.bytes[0x1E00 + (codes[column] & 0x3F) * 8 + row];
      if (codes[column] & 0x80) pattern = static_cast<uint8_t>(~pattern);
      lines[static_cast<std::size_t>(row)][column] = pattern;
    }
  }
  return lines;
}

// Presses NEWLINE on what was typed and runs, a scan line at a time, until the report
// shows; returns the length of each run of the printer's motor, to a scan line.
std::vector<uint64_t> runLoggingTheMotor(MachineRunner& runner, const ZxPrinter& printer,
                                         const std::string& report) {
  std::vector<uint64_t> runs;
  runner.press(scan::Enter);
  uint64_t started = 0;
  bool running = printer.motorRunning();
  for (uint64_t line = 0; line < kMaxFrames * kScanLinesPerFrame; ++line) {
    runner.runScanLines(1);
    if (line == kKeyHoldLines) runner.release(scan::Enter);
    if (printer.motorRunning() != running) {
      running = !running;
      if (running) started = runner.machine.deviceClock();
      else runs.push_back(runner.machine.deviceClock() - started);
    }
    if (line > kKeyHoldLines && line % kScanLinesPerFrame == 0 && reportShown(runner, report)) break;
  }
  EXPECT_TRUE(reportShown(runner, report)) << runner.screen();
  return runs;
}

class ZxPrinterRom : public ::testing::Test {
 protected:
  MachineRunner runner;
  ZxPrinter* printer = nullptr;

  void SetUp() override {
    printer = fitPrinter(runner.machine);
    ASSERT_NE(printer, nullptr);
    runner.runFrames(150);  // the ROM's start-up
  }
  // Types a command and runs until the report shows; false when it never does.
  bool command(const std::string& keys, const std::string& report = "0/0") {
    runner.type(keys);
    return runner.runUntil([&] { return reportShown(runner, report); }, kMaxFrames);
  }
};

TEST_F(ZxPrinterRom, CopyPrintsTheScreenDotForDot) {
  // Every character, normal and inverse (the graphics among them), then a line of text.
  runner.type("10FI=0^463\n");
  runner.type("20P^\nUI;^\nU(I+128);\n");  // PRINT CHR$ I;CHR$ (I+128);
  runner.type("30NI\n");
  runner.type("40P\"HELLO 123\"\n");
  runner.type("50Z\n");  // COPY
  runner.type("R");
  const std::vector<uint64_t> runs = runLoggingTheMotor(runner, *printer, "0/50");
  // One run of the motor: 21 lines at full speed and the last with its two slow passes,
  // 176 passes of 155,904 T-states less the slow ones' 311,808: 27.6 million (8.5 s).
  ASSERT_EQ(runs.size(), 1u);
  std::printf("COPY: %llu T-states\n", static_cast<unsigned long long>(runs[0]));
  EXPECT_GT(runs[0], 174 * kPass + kSlowPass + kSlowPass * 2 / 3);
  EXPECT_LT(runs[0], 175 * kPass + 2 * kSlowPass);
  const std::vector<std::string> screen = runner.screenText();
  ASSERT_EQ(screen[4], "HELLO 123") << runner.screen();

  const std::vector<ZxPrinter::DotLine>& sheet = printer->sheet();
  ASSERT_EQ(sheet.size(), 22u * 8) << "COPY prints the 22 lines above the report";
  const BackBuffer& frame = runner.hooks.lastFrame;
  const uint8_t ink = colourSchemeTable[runner.machine.state.colourScheme].ink;
  int inked = 0;
  for (int y = 0; y < 176; ++y) {
    for (int x = 0; x < 256; ++x) {
      const bool onScreen = frame[static_cast<std::size_t>((4 + y) * 320 + 32 + x)] == ink;
      inked += onScreen;
      ASSERT_EQ(dot(sheet[static_cast<std::size_t>(y)], x), onScreen) << "dot " << x << " of line " << y;
    }
  }
  EXPECT_GT(inked, 3000) << "the screen holds the character set, half of it inverse";
  EXPECT_FALSE(printer->motorRunning());
  EXPECT_TRUE(printer->textLines().empty()) << "COPY prints dots only";
}

TEST_F(ZxPrinterRom, LprintGivesTheFontsEightLinesAndTheText) {
  ASSERT_TRUE(command("^S\"HELLO\"\n"));  // LPRINT "HELLO"
  const std::vector<ZxPrinter::DotLine> expected = fontLines(runner.machine, {45, 42, 49, 49, 52});
  ASSERT_EQ(printer->sheet().size(), 8u);
  for (std::size_t row = 0; row < 8; ++row) {
    EXPECT_EQ(printer->sheet()[row], expected[row]) << "dot line " << row;
  }
  EXPECT_NE(expected[1], ZxPrinter::DotLine{}) << "the letters have dots";
  EXPECT_EQ(printer->textLines(), std::vector<std::string>{"HELLO"});
}

TEST_F(ZxPrinterRom, LlistPrintsTheListingThatListShows) {
  runner.type("10P\"ONE\"\n");
  runner.type("20FI=1^43\n");
  runner.type("30PI*2;\"X\"\n");
  runner.type("40NI\n");
  ASSERT_TRUE(command("^G\n"));  // LLIST
  ASSERT_TRUE(command("K\n"));   // LIST
  std::vector<std::string> listed;
  for (const std::string& line : runner.screenText()) {
    if (line.empty() || line.rfind("0/0", 0) == 0) continue;
    std::string plain;
    // The screen reader shows the current line's inverse cursor in lower case.
    for (char c : line) plain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    listed.push_back(plain);
  }
  ASSERT_EQ(listed.size(), 4u) << runner.screen();
  EXPECT_EQ(printer->textLines(), listed);
  EXPECT_EQ(printer->sheet().size(), 4u * 8) << "one text line of dots for each program line";
}

// The paper and the emulated time of the same LPRINTs in FAST and in SLOW mode.
struct PrintRun {
  std::vector<ZxPrinter::DotLine> sheet;
  std::vector<std::string> text;
  std::vector<uint64_t> runTStates;  // each run of the motor, to a scan line
};

PrintRun printThreeLines(bool fast) {
  MachineRunner runner;
  PrintRun run;
  ZxPrinter* printer = fitPrinter(runner.machine);
  runner.runFrames(150);
  if (fast) {
    runner.type("^F\n");
    runner.runFrames(50);
  }
  runner.type("10^S\"AB\";\n20^S\"C\"\n30^S\"12345678901234567890123456789012345\"\n");
  runner.type("R");
  run.runTStates = runLoggingTheMotor(runner, *printer, "0/30");
  run.sheet = printer->sheet();
  run.text = printer->textLines();
  return run;
}

TEST(ZxPrinterTiming, FastAndSlowModesPrintTheSamePaperInTheSameTime) {
  ZX81_REQUIRE_ROM();
  const PrintRun fast = printThreeLines(true);
  const PrintRun slow = printThreeLines(false);
  // "AB"; then "C" on the same line, then 35 characters that fold into two lines.
  EXPECT_EQ(fast.text, (std::vector<std::string>{"ABC", "12345678901234567890123456789012", "345"}));
  EXPECT_EQ(slow.text, fast.text);
  ASSERT_EQ(fast.sheet.size(), 3u * 8);
  EXPECT_EQ(slow.sheet, fast.sheet);
  ASSERT_EQ(fast.runTStates.size(), 3u) << "the motor stops after each line";
  ASSERT_EQ(slow.runTStates.size(), 3u);
  // A line: the wait for the next stylus to reach the paper (at most a pass), five passes
  // at full speed (155,904 T-states each), then the sixth, the seventh at slow speed (311,808)
  // and the eighth, slow, up to its 257th pulse: about 1.5 million T-states (0.47 s), and
  // the same in SLOW mode, where the ROM prints in FAST mode.
  for (std::size_t i = 0; i < 3; ++i) {
    std::printf("LPRINT line %zu: %llu T-states in FAST mode, %llu in SLOW mode\n", i + 1,
                static_cast<unsigned long long>(fast.runTStates[i]),
                static_cast<unsigned long long>(slow.runTStates[i]));
    EXPECT_GT(fast.runTStates[i], 6 * kPass + kSlowPass + kSlowPass * 2 / 3);
    EXPECT_LT(fast.runTStates[i], 7 * kPass + 2 * kSlowPass);
    EXPECT_NEAR(static_cast<double>(slow.runTStates[i]), static_cast<double>(fast.runTStates[i]), 2 * kScanLineTStates);
  }
}

// Frames from pressing NEWLINE on a typed command to its report.
uint64_t framesToReport(MachineRunner& runner, const std::string& keys) {
  runner.type(keys);
  runner.press(scan::Enter);
  uint64_t frames = 0;
  for (; frames < 400; ++frames) {
    runner.runFrames(1);
    if (frames == kKeyHoldLines / kScanLinesPerFrame) runner.release(scan::Enter);
    if (frames > kKeyHoldLines / kScanLinesPerFrame && reportShown(runner, "0/0")) break;
  }
  runner.runFrames(20);
  return frames;
}

TEST(ZxPrinterAbsent, RomCommandsReturnAtOnceWithoutAPrinter) {
  ZX81_REQUIRE_ROM();  // the runner's own skip cannot end this body
  MachineRunner runner;
  runner.runFrames(150);
  ASSERT_TRUE(runner.machine.devices().empty());
  EXPECT_EQ(runner.machine.readPort(0x00FB) & 0x40, 0x40) << "bit 6 high: no printer";
  runner.type("10P\"ONE\"\n");
  // The same commands without the printer's: a printed line would take 15 frames more.
  const uint64_t print = framesToReport(runner, "P\"HELLO\"");
  const uint64_t list = framesToReport(runner, "K");
  const uint64_t lprint = framesToReport(runner, "^S\"HELLO\"");
  const uint64_t llist = framesToReport(runner, "^G");
  const uint64_t copy = framesToReport(runner, "Z");
  std::printf("frames to the report: PRINT %llu, LIST %llu, LPRINT %llu, LLIST %llu, COPY %llu\n",
              (unsigned long long)print, (unsigned long long)list, (unsigned long long)lprint,
              (unsigned long long)llist, (unsigned long long)copy);
  EXPECT_LT(print, 400u);
  EXPECT_LT(list, 400u);
  EXPECT_LE(lprint, print + 2);
  EXPECT_LE(llist, list + 2);
  EXPECT_LE(copy, print + 2);
}

}  // namespace
}  // namespace zx81::test
