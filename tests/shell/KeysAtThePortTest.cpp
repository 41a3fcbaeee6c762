// Keys as long as they are held: a key typed for a program that reads the keyboard itself
// lasts the typed hold, whoever reads it; a loop that switches the NMI generator on and off
// around its reads lets emulated time run on.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "host/HeadlessHost.h"
#include "shell/Emulator.h"
#include "support/KeyPrograms.h"
#include "support/SharedInputs.h"

namespace zx81 {
namespace {

constexpr double kFrame = 310.0 / kScanLinesPerSecond;

EmulatorOptions romOptions() {
  EmulatorOptions options;
  options.romPath = test::sharedRomPath();
  options.cpuMode = CpuMode::Strict;
  options.paced = false;
  return options;
}

struct TypedTap {
  const char* script;  // typed from 4 s on; keypoll starts at 3.5 s
  int presses;
};

class TypedForAPollingProgram : public ::testing::TestWithParam<TypedTap> {};

// A program that polls its own half-row with the display off gets each typed key for the
// six frames of the hold (and two reads), not for the seconds a waiting ROM editor would
// have been given: no more than 0.3 s of tone a key.
TEST_P(TypedForAPollingProgram, HoldsEachKeyForTheTypedHold) {
  ZX81_REQUIRE_ROM();
  const TypedTap& tap = GetParam();
  const KeyScriptParse parse = parseKeyScript(tap.script);
  ASSERT_TRUE(parse.error.empty()) << parse.error;
  KeyScript script(parse.strokes);
  HeadlessHost host;
  Emulator emulator(host, romOptions(), &script);
  emulator.startUp();
  test::runEmulatorFor(emulator, 3.5);  // the ROM's editor waits at its K cursor
  test::startKeyProgram(emulator.machine(), "keypoll");
  test::runEmulatorFor(emulator, 4.0);
  const double down = test::keyPollSecondsDown(emulator.machine());
  EXPECT_EQ(test::keyPollPresses(emulator.machine()), tap.presses);
  EXPECT_GE(down, tap.presses * 6 * kFrame * 0.95) << tap.script;
  EXPECT_LE(down, tap.presses * 0.3) << tap.script;
  EXPECT_TRUE(script.finished());
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedForAPollingProgram,
                         ::testing::Values(TypedTap{"{wait 4}q", 1},
                                           TypedTap{"{wait 4}{shift+t}", 1},
                                           TypedTap{"{wait 4}qwe", 3}));

// OUT (FE) / OUT (FD) / IN (FE) waiting for a key: the generator's restarts never let a
// scan line end by its T-states, yet --run-for ends, after the emulated time it names, and
// the restarted lines deliver no NMI (A' stays as it was).
TEST(NmiGeneratorLoop, RunForEndsAndEmulatedTimeMovesOn) {
  ZX81_REQUIRE_ROM();
  EmulatorOptions options = romOptions();
  options.runForLines = 5 * kScanLinesPerSecond;
  HeadlessHost host;
  Emulator emulator(host, options);
  emulator.startUp();
  test::runEmulatorFor(emulator, 3.0);
  Zx81Machine& machine = emulator.machine();
  test::startKeyProgram(machine, "outinloop");
  machine.cpu.regs.A_ = 0x12;
  const uint64_t before = machine.emulatedTStates();
  auto run = std::async(std::launch::async, [&emulator] {
    try {
      emulator.mainLoop();
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    return -1;
  });
  if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the loop holds emulated time still: --run-for never ends";
    std::quick_exit(1);
  }
  EXPECT_EQ(run.get(), 0);
  const double seconds = static_cast<double>(machine.emulatedTStates() - before) / test::kZx81ClockHz;
  EXPECT_NEAR(seconds, 2.0, 0.05);
  EXPECT_EQ(machine.cpu.regs.A_, 0x12);
  EXPECT_GE(machine.cpu.regs.PC, test::kKeyProgramStart);
  EXPECT_LT(machine.cpu.regs.PC, test::kKeyProgramStart + 12);  // still waiting in the loop
}

}  // namespace
}  // namespace zx81
