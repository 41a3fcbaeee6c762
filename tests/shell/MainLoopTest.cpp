#include <gtest/gtest.h>

#include <algorithm>

#include "support/ProcessTempDir.h"
#include "host/HeadlessHost.h"
#include "host/ScanCodes.h"
#include "shell/KeyScript.h"
#include "ShellFixture.h"

namespace zx81::testing {
namespace {

bool allBytes(const auto& buffer, uint8_t value) {
  return std::all_of(buffer.begin(), buffer.end(), [value](uint8_t b) { return b == value; });
}

// ---- start-up ----

TEST_F(ShellTest, StartUpClearsKeysBeforeTheGraphicsModeAndFrameAfterIt) {
  host.press(scan::A);
  host.frameMemory.fill(0x55);
  create();
  machine().state.runMode = RunMode::StepOver;
  machine().keyboardRows.fill(0);
  emulator->startUp();

  ASSERT_GE(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[0], "installKeyboardHandler");
  EXPECT_EQ(host.calls[1], "setGraphicsMode");
  EXPECT_TRUE(allBytes(host.keyStates, 0));
  EXPECT_TRUE(allBytes(host.frameMemory, 0));
  // The rows were built after the reset from the cleared key states.
  EXPECT_TRUE(allBytes(machine().keyboardRows, 0xFF));
  EXPECT_EQ(state().runMode, RunMode::Normal);
}

TEST_F(ShellTest, SpeedIsSetBeforeTheResetSoItsFillShowsIt) {
  start();
  EXPECT_EQ(state().speedSetting, kSpeedUnpaced);
  EXPECT_TRUE(allBytes(machine().backBuffer, 4)) << "unpaced: red everywhere";

  host = TestHost{};
  options.paced = true;
  start();
  EXPECT_EQ(state().speedSetting, kSpeedPaced);
  EXPECT_TRUE(allBytes(machine().backBuffer, 15)) << "paced: the paper of scheme 0";
}

TEST_F(ShellTest, StartUpTakesTheProgramNameAndRomPath) {
  options.programName = "DEMO";
  start();
  EXPECT_EQ(machine().programName(), "DEMO");
  EXPECT_EQ(machine().romPath, zeroRomPath());
  EXPECT_EQ(machine().romBytesRead, 8192u);
  EXPECT_EQ(host.title, "zx81 - DEMO - unpaced");
}

TEST_F(ShellTest, MissingRomIsReportedOnStandardErrorAndInTheTitle) {
  options.romPath = zx81::test::processTempDir() + "/no-such-dir/Zx81.Rom";
  ::testing::internal::CaptureStderr();
  start();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(options.romPath), std::string::npos) << err;
  EXPECT_NE(err.find("--rom FILE"), std::string::npos) << err;
  EXPECT_NE(host.title.find(options.romPath), std::string::npos) << host.title;
  EXPECT_NE(host.title.find("--rom"), std::string::npos) << host.title;
  // The machine still runs and Escape still ends it.
  for (int i = 0; i < 300; ++i) emulator->runScanLine();
  host.press(scan::Escape);
  EXPECT_THROW(emulator->atBlockPoint(), ProgramExit);
}

// ---- scan lines ----

TEST_F(ShellTest, ALineIsFiftyTwoNopsAndTheExcessCarriesOver) {
  start();
  machine().cpu.regs.PC = 0x1000;
  machine().cpu.tStateCounter = 0;
  const uint32_t lines = state().scanLineCounter;
  emulator->runScanLine();
  EXPECT_EQ(machine().cpu.regs.PC, 0x1000 + 52);
  EXPECT_EQ(machine().cpu.tStateCounter, 52 * 4 - kScanLineTStates);
  EXPECT_EQ(state().scanLineCounter, lines + 1);
}

TEST_F(ShellTest, AnInstructionLeavingTheCounterFarAboveALineEndsExactlyOneLine) {
  for (RunMode mode : {RunMode::Normal, RunMode::ToBreakpoint}) {
    start();
    state().runMode = mode;  // the second goes through the debugger's step routine
    state().breakpointAddress = 0x7000;
    machine().cpu.regs.PC = 0x1000;
    machine().cpu.tStateCounter = 1000;
    const uint32_t lines = state().scanLineCounter;
    emulator->runScanLine();
    EXPECT_EQ(machine().cpu.regs.PC, 0x1001) << "one NOP";
    EXPECT_EQ(machine().cpu.tStateCounter, 1000 + 4 - kScanLineTStates);
    EXPECT_EQ(state().scanLineCounter, lines + 1);
    emulator->runScanLine();
    EXPECT_EQ(machine().cpu.regs.PC, 0x1002);
    EXPECT_EQ(state().scanLineCounter, lines + 2);
  }
}

TEST_F(ShellTest, MainLoopStopsAfterTheRunForLinesAtA256LinePoint) {
  options.runForLines = 3 * 256;
  start();
  EXPECT_THROW(emulator->mainLoop(), ProgramExit);
  EXPECT_EQ(emulator->linesRun(), 3u * 256);
  EXPECT_EQ(host.polls, 2) << "the third point ends the run before anything else";
  EXPECT_EQ(state().scanLineCounter, 3u * 256);
}

// ---- pacing and the blank-screen rule ----

// Runs 256-line points and lists those at which a pacing step happened (it clears
// framesSeen).
std::vector<int> pacingSteps(Emulator& emulator, int points) {
  std::vector<int> steps;
  for (int i = 1; i <= points; ++i) {
    emulator.machine().state.framesSeen = 7;
    emulator.atBlockPoint();
    if (emulator.machine().state.framesSeen == 0) steps.push_back(i);
  }
  return steps;
}

TEST_F(ShellTest, UnpacedStepsEveryNinthPointWithoutReadingTheTick) {
  start();
  EXPECT_EQ(pacingSteps(*emulator, 20), (std::vector<int>{1, 10, 19}));
  EXPECT_EQ(host.readTickCalls, 0);
  EXPECT_EQ(host.idleCalls, 0);
}

TEST_F(ShellTest, PacedStepsEveryThirdPointEachOnANewTick) {
  options.paced = true;
  start();
  std::vector<uint16_t> ticks;
  std::vector<int> steps;
  for (int i = 1; i <= 10; ++i) {
    state().framesSeen = 7;
    emulator->atBlockPoint();
    if (state().framesSeen == 0) {
      steps.push_back(i);
      ticks.push_back(state().lastTick);
      EXPECT_EQ(host.tick, state().lastTick) << "the step waited for the tick it stored";
    }
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 4, 7, 10}));
  for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i], ticks[i - 1]);
  EXPECT_EQ(host.idleCalls, 4 * host.idlesPerTick) << "each step waited one whole tick";
}

TEST_F(ShellTest, PacedStepDoesNotWaitWhenTheHostIsBehind) {
  options.paced = true;
  start();
  host.tick = 500;  // many ticks have passed since lastTick
  emulator->atBlockPoint();
  EXPECT_EQ(host.idleCalls, 0);
  EXPECT_EQ(state().lastTick, 500);
  EXPECT_EQ(state().pacingCounter, 3);
}

TEST_F(ShellTest, PacingBlanksTheScreenOnceWhenNoFrameHasEnded) {
  start();
  state().inkColour = 0x0A0A0A0A;
  machine().video.screenBlanked = false;
  host.frameMemory.fill(1);
  state().framesSeen = 2;
  emulator->atBlockPoint();  // a step with frames seen: no blanking
  EXPECT_TRUE(allBytes(host.frameMemory, 1));
  EXPECT_FALSE(machine().video.screenBlanked);

  for (int i = 0; i < 9; ++i) emulator->atBlockPoint();  // the next step, no frames
  EXPECT_TRUE(allBytes(host.frameMemory, 10));
  EXPECT_TRUE(machine().video.screenBlanked);

  host.frameMemory.fill(2);
  for (int i = 0; i < 9; ++i) emulator->atBlockPoint();  // still none: filled only once
  EXPECT_TRUE(allBytes(host.frameMemory, 2));
}

// ---- hot keys ----

TEST_F(ShellTest, F10WinsOverEscapeAndSelectsSingleStep) {
  start();
  host.press(scan::F10);
  host.press(scan::Escape);
  EXPECT_NO_THROW(emulator->atBlockPoint());
  EXPECT_EQ(state().runMode, RunMode::SingleStep);
}

TEST_F(ShellTest, EscapeEndsTheProgramThroughTheExitSequence) {
  create();
  host.onPoll = [](TestHost& h) {
    if (h.polls == 2) h.press(scan::Escape);
  };
  EXPECT_EQ(emulator->run(), 0);
  EXPECT_EQ(host.polls, 2);
  ASSERT_GE(host.calls.size(), 3u);
  const std::vector<std::string> tail(host.calls.end() - 3, host.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"setTextMode", "restoreKeyboardHandler", "printText"}));
  EXPECT_NE(host.printed.find("zx81"), std::string::npos);
}

TEST_F(ShellTest, HeldF1ResetsAtEveryPointUntilReleased) {
  start();
  host.press(scan::F1);
  for (int i = 0; i < 3; ++i) {
    state().breakpointAddress = 0x1234;
    state().colourScheme = 2;
    state().runMode = RunMode::ToBreakpoint;
    state().speedSetting = kSpeedPaced;
    machine().keyboardRows.fill(0);
    emulator->atBlockPoint();
    EXPECT_EQ(state().breakpointAddress, 0) << "reset at point " << i;
    EXPECT_EQ(state().colourScheme, 0);
    EXPECT_EQ(state().runMode, RunMode::Normal);
    EXPECT_EQ(state().speedSetting, kSpeedPaced) << "the speed survives a reset";
    EXPECT_TRUE(allBytes(machine().keyboardRows, 0xFF));
  }
  host.release(scan::F1);
  state().breakpointAddress = 0x1234;
  emulator->atBlockPoint();
  EXPECT_EQ(state().breakpointAddress, 0x1234);
}

TEST_F(ShellTest, F2ActsOnceAfterTheReleaseAndFourPressesComeBack) {
  start();
  const uint32_t inks[4] = {0, 0x0F0F0F0F, 0x0A0A0A0A, 0};  // by scheme
  std::vector<uint8_t> schemesDuringWait;
  host.onWait = [&](TestHost& h) {
    schemesDuringWait.push_back(state().colourScheme);
    if (h.waits % 3 == 0) h.release(scan::F2);  // let go at the third wait
    return true;
  };
  for (int press = 1; press <= 4; ++press) {
    schemesDuringWait.clear();
    const uint8_t before = state().colourScheme;
    host.press(scan::F2);
    emulator->atBlockPoint();
    EXPECT_EQ(schemesDuringWait, std::vector<uint8_t>(3, before)) << "nothing changes until the release";
    EXPECT_EQ(state().colourScheme, press % 4);
    EXPECT_EQ(state().inkColour, inks[press % 4]);
    emulator->atBlockPoint();  // released: no further change
    EXPECT_EQ(state().colourScheme, press % 4);
  }
  EXPECT_EQ(state().paperColour, 0x0F0F0F0Fu) << "scheme 0 again: black on white";
}

TEST_F(ShellTest, KeypadPlusTogglesTheSpeedAndRepaintsTheBorder) {
  start();
  host.onWait = [](TestHost& h) {
    h.release(scan::KeypadPlus);
    return true;
  };
  host.press(scan::KeypadPlus);
  emulator->atBlockPoint();
  EXPECT_EQ(host.waits, 1);
  EXPECT_EQ(state().speedSetting, kSpeedPaced);
  EXPECT_TRUE(allBytes(machine().backBuffer, 15)) << "the paper colour";

  host.press(scan::KeypadPlus);
  emulator->atBlockPoint();
  EXPECT_EQ(state().speedSetting, kSpeedUnpaced);
  EXPECT_TRUE(allBytes(machine().backBuffer, 4)) << "red again";
}

TEST_F(ShellTest, ReleaseWaitThatCanNeverEndCountsTheKeyAsReleased) {
  start();
  host.press(scan::F2);  // no onWait: waitForInput reports that nothing will come
  emulator->atBlockPoint();
  EXPECT_EQ(host.waits, 1);
  EXPECT_EQ(state().colourScheme, 1);
}

TEST_F(ShellTest, OnlyTheFirstHeldHotKeyActs) {
  start();
  host.press(scan::F1);
  host.press(scan::F2);
  host.press(scan::KeypadPlus);
  state().colourScheme = 1;
  emulator->atBlockPoint();
  EXPECT_EQ(host.waits, 0) << "F2 and keypad + were not looked at";
  EXPECT_EQ(state().colourScheme, 0) << "F1 reset it";
  EXPECT_EQ(state().speedSetting, kSpeedUnpaced);
}

TEST(ScriptedHotKeys, ReleaseWaitsTakeTheScriptsReleaseAtOnce) {
  HeadlessHost host;
  KeyScript script(parseKeyScript("{f2}{f2}{kp-plus}").strokes);
  EmulatorOptions options;
  options.romPath = zeroRomPath();
  // The last press comes after the start delay and two presses whose releases are taken
  // at once, a release gap apart; stop soon after it, since paced running takes real time.
  const KeyScriptTiming timing;
  options.runForLines = timing.startLines + 2 * timing.releaseLines + 4 * 256;
  Emulator emulator(host, options, &script);
  EXPECT_EQ(emulator.run(), 0);
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(emulator.machine().state.colourScheme, 2);
  EXPECT_EQ(emulator.machine().state.speedSetting, kSpeedPaced);
}

// The debugger reads Ctrl when the digit goes up: {ctrl+4} must still hold it then, so the
// digits go into the memory dump's address, and those with Alt into the breakpoint.
TEST(ScriptedHotKeys, ModifiersWithADigitReachTheDebugger) {
  HeadlessHost host;
  KeyScript script(parseKeyScript("{f10}{ctrl+4}{ctrl+2}{alt+7}{escape}").strokes);
  EmulatorOptions options;
  options.romPath = zeroRomPath();
  options.runForLines = KeyScriptTiming{}.startLines + 8 * 256;
  Emulator emulator(host, options, &script);
  EXPECT_EQ(emulator.run(), 0);
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(emulator.machine().state.dumpAddress, 0x42);
  EXPECT_EQ(emulator.machine().state.breakpointAddress, 0x7);
}

// ---- video output ----

TEST_F(ShellTest, PresentFrameCopiesTheBackBufferAndBlankScreenKeepsIt) {
  start();
  for (std::size_t i = 0; i < machine().backBuffer.size(); ++i) {
    machine().backBuffer[i] = static_cast<uint8_t>(i * 7);
  }
  emulator->presentFrame();
  EXPECT_TRUE(std::equal(host.frameMemory.begin(), host.frameMemory.end(),
                         machine().backBuffer.begin()));
  machine().video.screenBlanked = false;
  state().inkColour = 0x03030303;
  emulator->blankScreen();
  EXPECT_TRUE(allBytes(host.frameMemory, 3));
  EXPECT_EQ(machine().backBuffer[1], 7) << "the BackBuffer is left alone";
}

// ---- the illegal-instruction path ----

TEST_F(ShellTest, IllegalInstructionReportsThePcAndEndsTheProgram) {
  start();
  machine().cpu.regs.PC = 0x1234;
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(emulator->illegalInstruction(), ProgramExit);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("1234"), std::string::npos) << err;
}

}  // namespace
}  // namespace zx81::testing
