// Emulated time against the real ZX81's, with the ROM: FRAMES (0x4034) counts down once a
// frame, 50 times a second on a PAL machine; PAUSE.

#include <memory>

#include <gtest/gtest.h>

#include "host/ScanCodes.h"
#include "support/MachineRunner.h"

namespace zx81::test {
namespace {

constexpr double kLinesPerSecond = 3'250'000.0 / kScanLineTStates;
constexpr uint16_t kFrames = 0x4034;
constexpr uint16_t kPpc = 0x4007;          // the line the program is running
constexpr uint16_t kCommandDone = 0x04CC;  // where the ROM goes once a command has ended

// The ROM's machine, with the text-row trap on or off.
struct TimedMachine {
  explicit TimedMachine(bool trap) : runner(std::make_unique<MachineRunner>()), m(runner->machine) {
    m.textRowTrapEnabled = trap;
  }

  // Start-up until the K cursor shows; false when the ROM is missing or never gets there.
  bool boot() {
    return m.romBytesRead == 8192 &&
           runner->runUntil([&] { return runner->screenText()[23] == "k"; }, 300);
  }
  uint16_t word(uint16_t address) const {
    return static_cast<uint16_t>(m.cpu.memory.bytes[address] | (m.cpu.memory.bytes[address + 1] << 8));
  }
  // FRAMES counted down per emulated second over the next seconds (enough of them that a
  // frame more or less is within 0.1 a second).
  double framesPerSecond(double seconds = 20) {
    const auto lines = static_cast<uint64_t>(seconds * kLinesPerSecond);
    uint16_t last = word(kFrames);
    uint64_t counted = 0;
    for (uint64_t i = 0; i < lines; ++i) {
      runner->runScanLines(1);
      const uint16_t now = word(kFrames);
      if (now != last) ++counted;
      last = now;
    }
    return static_cast<double>(counted) / seconds;
  }
  // Types RUN and its NEWLINE and times the program as a stopwatch would, from the start
  // of its first line to the end of the command, in emulated seconds; -1 when it does not
  // end within the limit.
  double runAndTime(uint16_t firstLine, double limitSeconds = 100) {
    runner->tapKeys({scan::R});
    runner->press(scan::Enter);
    const auto limit = static_cast<uint64_t>(limitSeconds * kLinesPerSecond);
    uint64_t started = 0;
    bool running = false;
    for (uint64_t lines = 0; lines < limit; ++lines) {
      while (m.cpu.tStateCounter < kScanLineTStates) {
        if (running && m.cpu.regs.PC == kCommandDone) {
          return static_cast<double>(lines - started) / kLinesPerSecond;
        }
        m.cpu.runInstruction();
      }
      m.finishScanLine();
      if (m.state.scanLineCounter % 256 == 0) m.rebuildKeyboardRows();
      if (lines == kKeyHoldLines) runner->release(scan::Enter);
      if (!running && word(kPpc) == firstLine) {
        running = true;
        started = lines;
      }
    }
    return -1;
  }
  // The screen a few frames later, when the report has been drawn.
  std::string screenAfterAWhile() {
    runner->runFrames(10);
    return runner->screen();
  }

  std::unique_ptr<MachineRunner> runner;
  Zx81Machine& m;
};

// The cases of a ZX81 drawing frames: at the prompt in either mode, running BASIC in
// SLOW mode, and waiting in PAUSE (which draws through the FAST-mode display loop).
struct RateCase {
  const char* name;
  const char* typed;
  bool run;
};

void PrintTo(const RateCase& c, std::ostream* out) { *out << c.name; }

const RateCase kRateCases[] = {
    {"SlowPrompt", "", false},
    {"FastPrompt", "^F\n", false},
    {"SlowBasicLoop", "10LA=A+1\n20G10\n", true},  // 10 LET A=A+1 / 20 GOTO 10
    {"Pause", "10M4000\n", true},                  // PAUSE 4000: 80 s
};

class FrameRateTest : public ::testing::TestWithParam<RateCase> {};

// A frame is 310 scan lines of 207 T-states, as on a real PAL ZX81: 50.65 a second (measured
// on the hardware), with the text-row trap and without it.
TEST_P(FrameRateTest, FramesCountFiftyAnEmulatedSecondWithAndWithoutTheTrap) {
  ZX81_REQUIRE_ROM();
  const RateCase& c = GetParam();
  double rates[2] = {};
  for (const bool trap : {true, false}) {
    SCOPED_TRACE(trap ? "with the trap" : "line by line");
    TimedMachine t(trap);
    ASSERT_TRUE(t.boot());
    t.runner->type(c.typed);
    if (c.run) {
      t.runner->type("R\n");
      t.runner->runFrames(10);
    }
    rates[trap] = t.framesPerSecond();
    EXPECT_NEAR(rates[trap], 50.0, 1.0) << t.runner->screen();
  }
  EXPECT_NEAR(rates[true], rates[false], 0.01 * rates[false]);
  EXPECT_NEAR(rates[true], 50.65, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameRateTest, ::testing::ValuesIn(kRateCases),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(EmulatedTime, PauseTwoHundredFiftyLastsFiveSecondsWithAndWithoutTheTrap) {
  ZX81_REQUIRE_ROM();
  for (const bool trap : {true, false}) {
    SCOPED_TRACE(trap ? "with the trap" : "line by line");
    TimedMachine t(trap);
    ASSERT_TRUE(t.boot());
    t.runner->type("10M250\n20^A\n");  // 10 PAUSE 250 / 20 STOP
    EXPECT_NEAR(t.runAndTime(10), 5.0, 0.1);
    const std::string screen = t.screenAfterAWhile();
    EXPECT_NE(screen.find("9/20"), std::string::npos) << screen;
  }
}

}  // namespace
}  // namespace zx81::test
