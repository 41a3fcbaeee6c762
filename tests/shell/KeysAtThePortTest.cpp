// Keys as long as they are held: a key typed for a program that reads the keyboard itself
// lasts the typed hold, whoever reads it; a loop that switches the NMI generator on and off
// around its reads lets emulated time run on.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>

#include "host/HeadlessHost.h"
#include "host/ScanCodes.h"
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
  const char* program;  // started at 3.5 s, over the ROM's editor waiting at its K cursor
  const char* script;   // typed from 4 s on
  int presses;
};

// Runs the program for 4 s from 3.5 s after start-up, typing the script (or, with none,
// holding Q for exactly the first emulated second); returns the polls that found a key
// down.
unsigned pollsDown(const char* program, const char* text, int& presses) {
  std::unique_ptr<KeyScript> script;
  if (text != nullptr) {
    const KeyScriptParse parse = parseKeyScript(text);
    EXPECT_TRUE(parse.error.empty()) << parse.error;
    script = std::make_unique<KeyScript>(parse.strokes);
  }
  HeadlessHost host;
  Emulator emulator(host, romOptions(), script.get());
  emulator.startUp();
  Zx81Machine& machine = emulator.machine();
  test::runEmulatorFor(emulator, 3.5);
  test::startKeyProgram(machine, program);
  if (text == nullptr) {
    host.keyStates[scan::Q] = 0x80;
    machine.rebuildKeyboardRows();
    test::runEmulatorFor(emulator, 1.0);
    host.keyStates[scan::Q] = 0;
    machine.rebuildKeyboardRows();
  }
  test::runEmulatorFor(emulator, text == nullptr ? 3.0 : 4.0);
  if (script) {
    EXPECT_TRUE(script->finished());
  }
  presses = test::keyPollPresses(machine);
  const uint8_t* m = machine.cpu.memory.bytes;
  return m[test::kKeyPollDown] | (m[test::kKeyPollDown + 1] << 8);
}

class TypedForAPollingProgram : public ::testing::TestWithParam<TypedTap> {};

// A program that polls its own half-row with the display off, or calls the ROM's key scan
// in its own loop, gets each typed key for the six frames of the hold (and two reads), not
// for the seconds a waiting ROM editor would have been given: no more than 0.3 s of tone a
// key. A key held for a second measures how many polls a second of it makes.
TEST_P(TypedForAPollingProgram, HoldsEachKeyForTheTypedHold) {
  ZX81_REQUIRE_ROM();
  const TypedTap& tap = GetParam();
  int presses = 0;
  const unsigned perSecond = pollsDown(tap.program, nullptr, presses);
  ASSERT_EQ(presses, 1);
  ASSERT_GT(perSecond, 1000u);
  const double down = static_cast<double>(pollsDown(tap.program, tap.script, presses)) / perSecond;
  EXPECT_EQ(presses, tap.presses);
  EXPECT_GE(down, tap.presses * 6 * kFrame * 0.95) << tap.script;
  EXPECT_LE(down, tap.presses * 0.3) << tap.script;
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedForAPollingProgram,
                         ::testing::Values(TypedTap{"keypoll", "{wait 4}q", 1},
                                           TypedTap{"keypoll", "{wait 4}{shift+t}", 1},
                                           TypedTap{"keypoll", "{wait 4}qwe", 3},
                                           TypedTap{"keyscan", "{wait 4}q", 1},
                                           TypedTap{"keyscan", "{wait 4}w", 1}));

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
