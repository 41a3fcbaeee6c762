// The ZX Printer as its port shows it: which addresses it answers, its latches, the encoder
// and the paper's edge in emulated time at both speeds, a program of its own driving it, and
// its snapshot section.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "machine/devices/printer/ZxPrinter.h"
#include "support/MachineRunner.h"

namespace zx81::test {
namespace {

constexpr uint16_t kPort = 0x00FB;
constexpr uint8_t kMotorOn = 0x00, kMotorOff = 0x04, kSlow = 0x02, kStylus = 0x80;

uint8_t in(ZxPrinter& printer, TState now, uint16_t port = kPort, uint8_t bus = 0xFF) {
  uint8_t value = bus;
  printer.readPort(port, value, now);
  return value;
}

bool dot(const ZxPrinter::DotLine& line, int x) { return (line[x / 8] >> (7 - x % 8)) & 1; }

// A fresh printer, its clock known from time 0.
struct Bench {
  ZxPrinter printer;
  Bench() { printer.reset(0); }
};

TEST(ZxPrinterPort, AnswersEveryPortWithA2LowAndNoOther) {
  struct Case {
    uint16_t port;
    bool answers;
  };
  const Case cases[] = {{0x00FB, true}, {0xFFFB, true}, {0x00F9, true}, {0x0003, true},
                        {0x7F7B, true}, {0x00FF, false}, {0x00FD, false}, {0x00FE, false},
                        {0x00EF, false}, {0x0004, false}, {0x7FEF, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    Bench b;
    EXPECT_EQ(in(b.printer, 10, c.port) & 0x40, c.answers ? 0 : 0x40) << "bit 6: attached";
    EXPECT_EQ(in(b.printer, 10, c.port) & 0x3E, 0x3E) << "bits 1-5 stay as the bus gave them";
    b.printer.writePort(c.port, kMotorOn, 20);
    EXPECT_EQ(b.printer.motorRunning(), c.answers);
  }
}

TEST(ZxPrinterPort, OnAnEvenPortItsBitsAreAndedWithTheKeyboards) {
  Bench b;
  // The keyboard gives 0x5A (bit 6 and bit 1 high, bit 0 low) on 0xFA; the printer pulls
  // bit 6 down and leaves the low bit 0 and the other bits as they are.
  EXPECT_EQ(in(b.printer, 10, 0x7FFA, 0x5A), 0x1A);
  EXPECT_EQ(in(b.printer, 10, 0x7FFA, 0xFF), 0x3E) << "no latch set: bits 7 and 0 low";
}

TEST(ZxPrinterPort, AnyOutClearsTheLatchesAndAnInDoesNot) {
  Bench b;
  b.printer.writePort(kPort, kMotorOn, 0);
  // Run until both latches are set: the first paper edge comes within a pass.
  TState t = 0;
  while ((in(b.printer, t) & 0x81) != 0x81 && t < 200000) t += 50;
  ASSERT_EQ(in(b.printer, t) & 0x81, 0x81);
  EXPECT_EQ(in(b.printer, t + 1) & 0x81, 0x81) << "reading leaves the latches set";
  b.printer.writePort(0x00F3, kMotorOn, t + 2);  // another port with A2 low
  EXPECT_EQ(in(b.printer, t + 3) & 0x81, 0) << "writing clears both";
  // While the stylus is powered the paper signal reads high even off the paper.
  b.printer.writePort(kPort, kMotorOn | kStylus, t + 4);
  EXPECT_EQ(in(b.printer, t + 5) & 0x80, 0x80);
}

// The times at which the latch bit is seen set, polling every T-state from a motor start at
// 0 and clearing it at once (as a program would with an OUT).
std::vector<TState> latchTimes(uint8_t speed, uint8_t bit, TState until) {
  Bench b;
  b.printer.writePort(kPort, kMotorOn | speed, 0);
  std::vector<TState> times;
  for (TState t = 1; t < until; ++t) {
    if (in(b.printer, t) & bit) {
      times.push_back(t);
      b.printer.writePort(kPort, kMotorOn | speed, t);
    }
  }
  return times;
}

TEST(ZxPrinterTiming, EncoderAndPaperEdgeAtBothSpeeds) {
  struct Case {
    uint8_t speed;
    TState pulse;  // T-states between encoder pulses
    TState pass;   // between paper edges: 384 pulses
  };
  // The manual's "about 32 ms on the paper": 256 periods of 406 T-states; slow, half speed.
  for (const Case& c : {Case{0, 406, 155904}, Case{kSlow, 812, 311808}}) {
    SCOPED_TRACE(c.pulse);
    const std::vector<TState> edges = latchTimes(c.speed, 0x80, 3 * c.pass + 10);
    ASSERT_GE(edges.size(), 3u);
    EXPECT_EQ(edges[1] - edges[0], c.pass);
    EXPECT_EQ(edges[2] - edges[1], c.pass);
    const std::vector<TState> pulses = latchTimes(c.speed, 0x01, c.pass + 10);
    ASSERT_GE(pulses.size(), 384u);
    for (std::size_t i = 1; i < pulses.size(); ++i) EXPECT_EQ(pulses[i] - pulses[i - 1], c.pulse);
  }
}

TEST(ZxPrinterTiming, AStoppedMotorHoldsTheBeltAndGivesNoSignals) {
  Bench b;
  b.printer.writePort(kPort, kMotorOn, 0);
  b.printer.writePort(kPort, kMotorOff | kSlow, 1000);  // slow is ignored while stopped
  const uint32_t parked = b.printer.beltPosition();
  EXPECT_EQ(in(b.printer, 5000000) & 0x81, 0);
  EXPECT_EQ(b.printer.beltPosition(), parked);
  EXPECT_TRUE(b.printer.sheet().empty());
}

// Prints one dot line with the stylus on for exactly the dots in wanted, sending dot k just
// after pulse k as the ROM does; returns the line.
ZxPrinter::DotLine printLine(ZxPrinter& printer, TState& t, uint8_t speed,
                             const std::vector<bool>& wanted) {
  printer.writePort(kPort, kMotorOn | speed, t);
  while (!(in(printer, ++t) & 0x80)) {
  }
  printer.writePort(kPort, kMotorOn | speed, ++t);
  for (int k = 0; k <= 256; ++k) {
    while (!(in(printer, ++t) & 0x01)) {
    }
    t += 30;  // the program's own time to answer
    const bool on = k < 256 && wanted[static_cast<std::size_t>(k)];
    printer.writePort(kPort, static_cast<uint8_t>(kMotorOn | speed | (on ? kStylus : 0)), t);
  }
  printer.writePort(kPort, kMotorOff, ++t);
  return printer.sheet().back();
}

TEST(ZxPrinterPaper, EachPassIsOneDotLineOfTheStylusAtEachPulse) {
  Bench b;
  TState t = 0;
  std::vector<bool> first(256), second(256);
  for (int x = 0; x < 256; ++x) {
    first[static_cast<std::size_t>(x)] = x % 3 == 0 || x == 255;
    second[static_cast<std::size_t>(x)] = x < 128;
  }
  const ZxPrinter::DotLine a = printLine(b.printer, t, 0, first);
  const ZxPrinter::DotLine c = printLine(b.printer, t, kSlow, second);
  ASSERT_EQ(b.printer.sheet().size(), 2u);
  for (int x = 0; x < 256; ++x) {
    EXPECT_EQ(dot(a, x), first[static_cast<std::size_t>(x)]) << "fast, dot " << x;
    EXPECT_EQ(dot(c, x), second[static_cast<std::size_t>(x)]) << "slow, dot " << x;
  }
  EXPECT_TRUE(b.printer.textLines().empty()) << "no memory seen: no text";
}

TEST(ZxPrinterPaper, TakingTheSheetStartsAFreshOne) {
  Bench b;
  TState t = 0;
  printLine(b.printer, t, 0, std::vector<bool>(256, true));
  printLine(b.printer, t, 0, std::vector<bool>(256, false));
  const std::vector<ZxPrinter::DotLine> taken = b.printer.takeSheet();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0][0], 0xFF);
  EXPECT_TRUE(b.printer.sheet().empty());
  printLine(b.printer, t, 0, std::vector<bool>(256, true));
  EXPECT_EQ(b.printer.sheet().size(), 1u);
}

TEST(ZxPrinterPaper, AFullSheetTakesNoMoreLinesUntilAFreshOne) {
  Bench b;
  b.printer.writePort(kPort, kMotorOn, 0);
  const TState pass = 384 * ZxPrinter::kFastPulseTStates;
  b.printer.catchUp(pass * (ZxPrinter::kMaxDotLines + 3));
  EXPECT_EQ(b.printer.sheet().size(), ZxPrinter::kMaxDotLines);
  EXPECT_EQ(b.printer.droppedDotLines(), 3u) << "a pass a line: three more passes than fit";
  EXPECT_EQ(b.printer.takeSheet().size(), ZxPrinter::kMaxDotLines);
  EXPECT_EQ(b.printer.droppedDotLines(), 0u);
  b.printer.catchUp(pass * (ZxPrinter::kMaxDotLines + 4));
  EXPECT_EQ(b.printer.sheet().size(), 1u);
}

TEST(ZxPrinterState, ARoundTripKeepsThePaperAndTheBeltMidLine) {
  Bench original;
  TState t = 0;
  std::vector<bool> stripes(256);
  for (int x = 0; x < 256; ++x) stripes[static_cast<std::size_t>(x)] = (x / 5) % 2;
  printLine(original.printer, t, 0, stripes);
  // Stop half way along the next line, stylus on.
  original.printer.writePort(kPort, kMotorOn, t);
  while (!(in(original.printer, ++t) & 0x80)) {
  }
  original.printer.writePort(kPort, kMotorOn | kStylus, t + 1);
  t += 40000;
  original.printer.catchUp(t);
  std::vector<uint8_t> saved;
  original.printer.saveState(saved);
  const std::vector<ZxPrinter::DotLine> sheetSaved = original.printer.sheet();

  ZxPrinter copy;
  copy.reset(777777);  // another machine's clock
  ASSERT_TRUE(copy.loadState(saved.data(), saved.size(), original.printer.stateVersion()));
  EXPECT_EQ(copy.sheet(), original.printer.sheet());
  EXPECT_EQ(copy.beltPosition(), original.printer.beltPosition());
  copy.catchUp(777777);
  // Both go on the same way: the rest of the line and one more.
  for (TState d = 1; d <= 384 * ZxPrinter::kFastPulseTStates + 4000; d += 7) {
    EXPECT_EQ(in(copy, 777777 + d), in(original.printer, t + d)) << d;
    if (d % 700 == 1) {
      const uint8_t out = static_cast<uint8_t>(kMotorOn | ((d / 700) % 2 ? kStylus : 0));
      copy.writePort(kPort, out, 777777 + d);
      original.printer.writePort(kPort, out, t + d);
    }
  }
  EXPECT_EQ(copy.sheet(), original.printer.sheet());
  EXPECT_EQ(copy.sheet().size(), 3u);

  // Cut short or of an unknown version, a section is refused and changes nothing.
  ZxPrinter untouched;
  untouched.reset(0);
  EXPECT_FALSE(untouched.loadState(saved.data(), saved.size() - 1, 1));
  EXPECT_FALSE(untouched.loadState(saved.data(), saved.size(), 3));
  EXPECT_TRUE(untouched.sheet().empty());

  // A section of version 1, saved at 250 T-states a pulse, comes back at the same point of
  // the pass: pulse 100 and a half there is pulse 100 and a half here.
  std::vector<uint8_t> old = saved;
  const uint32_t oldPosition = 300 + 100 * 500 + 250;
  for (int b = 0; b < 4; ++b) old[1 + b] = static_cast<uint8_t>(oldPosition >> (8 * b));
  ZxPrinter fromOld;
  ASSERT_TRUE(fromOld.loadState(old.data(), old.size(), 1));
  EXPECT_EQ(fromOld.beltPosition(), 300 + 100 * ZxPrinter::kUnitsPerPulse + ZxPrinter::kUnitsPerPulse / 2);
  EXPECT_EQ(fromOld.sheet(), sheetSaved);
}

TEST(ZxPrinterProgram, AProgramOfItsOwnPrintsDiagonalStripes) {
  MachineRunner runner;
  DeviceOptions options;
  options.zxPrinter = true;
  runner.machine.fitAddOns(options);
  ZxPrinter* printer = runner.machine.devices().find<ZxPrinter>();
  ASSERT_NE(printer, nullptr);
  runner.runFrames(150);
  std::ifstream file(ZX81_PRINTER_STRIPES, std::ios::binary);
  const std::vector<char> code((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(code.empty()) << ZX81_PRINTER_STRIPES;
  std::copy(code.begin(), code.end(), runner.machine.cpu.memory.bytes + 0x7000);
  runner.machine.cpu.regs.PC = 0x7000;
  // Sixteen passes at full speed: 2.5 million T-states, 38 frames.
  ASSERT_TRUE(runner.runUntil([&] { return printer->sheet().size() == 16 && !printer->motorRunning(); }, 60));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 256; ++x) {
      ASSERT_EQ(dot(printer->sheet()[static_cast<std::size_t>(y)], x), ((x + y) & 8) != 0)
          << "dot " << x << " of line " << y;
    }
  }
}

}  // namespace
}  // namespace zx81::test
