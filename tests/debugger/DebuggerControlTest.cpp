/*
 * Drives the debugger with scripted key events and checks what each key does to the run mode, the
 * edited addresses and the emulated CPU. A test loads code and registers, queues presses and
 * releases on the fake host, and then calls runDebugger for one opening of the debugger or
 * runSession when the machine must also run and the debugger reopen. The queue must be complete
 * before that call, and it normally ends with Escape, which returns to normal running. A script
 * that runs dry while the debugger waits raises ProgramExit, and some tests use that on purpose to
 * stop at a known point.
 */
#include <gtest/gtest.h>

#include <string>

#include "DebuggerTestRig.h"
#include "support/DebuggerScreenReader.h"

namespace zx81 {
namespace {

using namespace scan;

// GoogleTest builds a new fixture for each test, so no key state or memory carries over between
// them.
class DebuggerControlTest : public ::testing::Test {
 protected:
  Z80Registers& regs() { return rig.machine.cpu.regs; }
  MachineState& state() { return rig.machine.state; }
  // The little-endian word at SP, which is the return address right after an interrupt entry. The
  // cast makes the high byte of a word at 0xFFFF come from 0x0000.
  uint16_t stackTop() const {
    const auto& m = rig.machine.cpu.memory.bytes;
    const uint16_t sp = rig.machine.cpu.regs.SP;
    return static_cast<uint16_t>(m[sp] | (m[static_cast<uint16_t>(sp + 1)] << 8));
  }

  // The tests count on its initial state: PC 0x4000, SP 0x7000, memory full of NOPs and the view
  // at PC.
  DebuggerTestRig rig;
};

// The order of the list decides, not the order of pressing. The keys stay down through the whole
// test, so each new one competes with those before it.
TEST_F(DebuggerControlTest, FindHeldKeyGivesThePlaceOfTheFirstHeldKeyInTheList) {
  EXPECT_EQ(rig.debugger.findHeldKey(DebuggerKeyList), debugkey::None);
  rig.host.keyStates[Q] = 0x80;  // not a debugger key
  EXPECT_EQ(rig.debugger.findHeldKey(DebuggerKeyList), debugkey::None);
  rig.host.keyStates[F9] = 0x80;
  EXPECT_EQ(rig.debugger.findHeldKey(DebuggerKeyList), debugkey::RunToBreakpoint);
  rig.host.keyStates[Digit1 + 2] = 0x80;  // digit 3 comes earlier in the list
  EXPECT_EQ(rig.debugger.findHeldKey(DebuggerKeyList), 3);
  rig.host.keyStates[Digit0] = 0x80;
  // Place 0 is a real key, so a caller must compare with debugkey::None and not test for zero.
  EXPECT_EQ(rig.debugger.findHeldKey(DebuggerKeyList), 0);
}

// The sixteen hex digits have their own value as code, so it can go into an address as it is; the
// commands follow from 0x10.
TEST_F(DebuggerControlTest, EveryListedKeyHasItsCode) {
  const std::pair<uint8_t, uint8_t> keys[] = {
      {Digit0, 0x00}, {Digit1, 0x01}, {Digit1 + 8, 0x09}, {A, 0x0A},      {B, 0x0B},
      {C, 0x0C},      {D, 0x0D},      {E, 0x0E},          {F, 0x0F},      {F5, 0x10},
      {F7, 0x11},     {F8, 0x12},     {F9, 0x13},         {Escape, 0x14}, {F1, 0x15},
      {Keypad8, 0x16}, {Keypad2, 0x17}, {Keypad9, 0x18},  {Keypad3, 0x19}, {Keypad7, 0x1A},
  };
  for (const auto& [scanCode, code] : keys) {
    // Without this the Digit0 of the first pass would stay down and be found in each later pass.
    rig.host.keyStates.fill(0);
    rig.host.keyStates[scanCode] = 0x80;
    EXPECT_EQ(rig.debugger.findHeldKey(DebuggerKeyList), code) << "scan code " << int(scanCode);
  }
}

// Leaving runs no instruction, and the key's release is consumed as well, so the emulated machine
// does not start with Escape held.
TEST_F(DebuggerControlTest, EscapeGoesBackToNormalRunning) {
  rig.host.tap(Escape);
  rig.debugger.runDebugger();
  EXPECT_EQ(state().runMode, RunMode::Normal);
  EXPECT_EQ(rig.host.keyStates[Escape], 0) << "Escape is up before the machine runs";
  EXPECT_EQ(regs().PC, 0x4000);
  EXPECT_EQ(rig.machine.cpu.tStateCounter, 0);
}

// The breakpoint is tested before the first instruction. The empty script shows that the debugger
// opened a second time and took the Escape.
TEST_F(DebuggerControlTest, RunToBreakpointAtPcComesStraightBack) {
  state().breakpointAddress = 0x4000;
  rig.host.tapAll({F9, Escape});
  rig.runSession();
  EXPECT_TRUE(rig.host.steps.empty()) << "the debugger opened again for the Escape";
  EXPECT_EQ(regs().PC, 0x4000);
  EXPECT_EQ(rig.machine.cpu.tStateCounter, 0);
  EXPECT_EQ(regs().refreshCounter, 0) << "no instruction was fetched";
}

// Five NOPs of 4 T-states run, and the instruction at the breakpoint itself does not.
TEST_F(DebuggerControlTest, RunToBreakpointRunsUntilPcReachesIt) {
  state().breakpointAddress = 0x4005;  // NOPs up to there
  rig.host.tapAll({F9, Escape});
  rig.runSession();
  EXPECT_EQ(regs().PC, 0x4005);
  EXPECT_EQ(rig.machine.cpu.tStateCounter, 5 * 4);
}

// F9 alone would stop at once here. F8 runs the NOP first, then F9 runs the JR at 0x4001, whose
// target is 0x4003 - 3 = 0x4000.
TEST_F(DebuggerControlTest, SingleStepMovesPastTheBreakpointFirst) {
  rig.load(0x4000, {0x00,          // NOP
                    0x18, 0xFD});  // JR -03H, back to 0x4000
  state().breakpointAddress = 0x4000;
  rig.host.tapAll({F8, F9, Escape});
  rig.runSession();
  EXPECT_EQ(regs().PC, 0x4000);
  EXPECT_EQ(rig.machine.cpu.tStateCounter, 4 + 12) << "NOP, then JR back";
}

// The step lasts until SP is back at its starting value. SP goes 6FFE, 6FFC, 6FFA and back up
// through 6FFC and 6FFE, so the inner RET does not end it; the outer RET restores 7000.
TEST_F(DebuggerControlTest, StepOverRunsAWholeSubroutine) {
  rig.load(0x4000, {0xCD, 0x10, 0x40,  // CALL 4010H
                    0x00});
  rig.load(0x4010, {0xC5,              // PUSH BC
                    0xCD, 0x20, 0x40,  // CALL 4020H
                    0xC1,              // POP BC
                    0xC9});            // RET
  rig.load(0x4020, {0x00, 0xC9});      // NOP, RET
  rig.host.tapAll({F7, Escape});
  rig.runSession();
  EXPECT_EQ(regs().PC, 0x4003);
  EXPECT_EQ(regs().SP, 0x7000);
  // The SP noted when F7 was given, which the running SP is compared with.
  EXPECT_EQ(rig.debugger.savedStackPointer, 0x7000);
}

// The same rule applied to a push: POP HL brings SP to 6FFE only, and POP BC brings it to 7000, so
// the step ends at 0x4005.
TEST_F(DebuggerControlTest, StepOverAPushStopsAfterTheMatchingPop) {
  rig.load(0x4000, {0xC5,        // PUSH BC
                    0xE5,        // PUSH HL
                    0xE1,        // POP HL
                    0x00,        // NOP
                    0xC1,        // POP BC
                    0x00});
  rig.host.tapAll({F7, Escape});
  rig.runSession();
  EXPECT_EQ(regs().PC, 0x4005);
  EXPECT_EQ(regs().SP, 0x7000);
}

// SP already equals the saved value after the first instruction, so the step ends there.
TEST_F(DebuggerControlTest, StepOverAnInstructionThatLeavesSpAloneIsASingleStep) {
  rig.load(0x4000, {0x3E, 0x42, 0x00});  // LD A,42H
  rig.host.tapAll({F7, Escape});
  rig.runSession();
  EXPECT_EQ(regs().PC, 0x4002);
  EXPECT_EQ(regs().A, 0x42);
}

// SP rises to 0x7002 and the NOPs from 0x4020 on do not change it, so the breakpoint is what ends
// this step.
TEST_F(DebuggerControlTest, StepOverARetStopsAtTheBreakpoint) {
  rig.load(0x4000, {0xC9});  // RET to 4020H: SP never comes back
  rig.load(0x7000, {0x20, 0x40});
  state().breakpointAddress = 0x4023;
  rig.host.tapAll({F7, Escape});
  rig.runSession();
  EXPECT_EQ(regs().PC, 0x4023);
  EXPECT_EQ(regs().SP, 0x7002);
}

// The ZX81 executes its display file through addresses with bit 15 set. The view clears that bit
// to list the bytes where they are stored, while PC keeps it.
TEST_F(DebuggerControlTest, EntryFromTheDisplayFileListsTheCodeBelow0x8000) {
  regs().PC = 0xC123;
  rig.host.tap(Escape);
  rig.debugger.runDebugger();
  EXPECT_EQ(rig.debugger.viewAddress, 0x4123);
  EXPECT_EQ(regs().PC, 0xC123);
}

TEST_F(DebuggerControlTest, SingleStepInTheDisplayFileGeneratesAWholeLine) {
  // Four character codes and the closing HALT; the refresh counter's bit 6 drops when
  // the HALT is fetched, and the interrupt it triggers leaves the display file.
  rig.load(0x4000, {0x00, 0x00, 0x00, 0x00, 0x76});
  regs().PC = 0xC000;
  regs().IFF1 = 1;
  regs().IFF2 = 1;
  regs().interruptMode = 1;
  // Four characters raise the counter to 0x7F, and the HALT's fetch makes it 0x80, which is where
  // bit 6 falls. Another start value would move the interrupt away from the HALT.
  regs().refreshCounter = 0x7B;
  rig.host.tapAll({F8, Escape});
  rig.runSession();
  EXPECT_EQ(regs().PC, 0x0038);
  // The address after the HALT at 0xC004, still with bit 15 set.
  EXPECT_EQ(stackTop(), 0xC005);
  EXPECT_EQ(state().displayLine, 1u);
  EXPECT_EQ(rig.debugger.viewAddress, 0x0038);
}

// The keys are tapped in order, starting from the view that the given PC opens with.
struct AddressKeys {
  const char* name;
  uint16_t pc;
  std::vector<uint8_t> keys;
  uint16_t view;
};

// A digit shifts the address left by four bits and fills the low end, keeping 16 bits: 0x1234 and
// then 5 gives 0x2345. Cursor keys move by 1 and page keys by 16, both wrapping, so 0x0005 - 0x10
// is 0xFFF5. Home copies PC unmasked, unlike the opening view, which would be 0x4123 for 0xC123.
TEST_F(DebuggerControlTest, DigitsAndCursorKeysMoveTheViewAddress) {
  const AddressKeys cases[] = {
      {"four digits", 0x4000, {Digit1, Digit1 + 1, Digit1 + 2, Digit1 + 3}, 0x1234},
      {"five digits keep the last four", 0x4000,
       {Digit1, Digit1 + 1, Digit1 + 2, Digit1 + 3, Digit1 + 4}, 0x2345},
      {"letters", 0x4000, {A, B, C, D}, 0xABCD},
      {"digits shift the old address out", 0x4000, {E, F}, 0x00EF},
      {"zero digits", 0x4000, {Digit0, Digit0, Digit0, Digit0}, 0x0000},
      {"up from zero wraps", 0x0000, {Keypad8}, 0xFFFF},
      {"down from the top wraps", 0x0000, {Keypad8, Keypad2, Keypad2}, 0x0001},
      {"page up", 0x0005, {Keypad9}, 0xFFF5},
      {"page down", 0x4000, {Keypad3, Keypad3}, 0x4020},
      {"home takes all 16 bits of PC", 0xC123, {Digit0, Keypad7}, 0xC123},
  };
  for (const AddressKeys& c : cases) {
    DebuggerTestRig r;
    r.machine.cpu.regs.PC = c.pc;
    for (uint8_t key : c.keys) r.host.tap(key);
    r.host.tap(Escape);
    r.debugger.runDebugger();
    EXPECT_EQ(r.debugger.viewAddress, c.view) << c.name;
    // Without a modifier the other two addresses must not move.
    EXPECT_EQ(r.machine.state.dumpAddress, 0) << c.name;
    EXPECT_EQ(r.machine.state.breakpointAddress, 0) << c.name;
  }
}

// The same four digits go to a different address depending on the modifier, and the view keeps its
// 0x4000.
TEST_F(DebuggerControlTest, CtrlEditsTheDumpAndAltTheBreakpoint) {
  struct Case {
    const char* name;
    std::vector<uint8_t> modifiers;
    uint16_t view, dump, breakpoint;
  };
  const Case cases[] = {
      {"Ctrl", {Ctrl}, 0x4000, 0x1234, 0x0000},
      {"Alt", {Alt}, 0x4000, 0x0000, 0x1234},
      {"Alt wins over Ctrl", {Ctrl, Alt}, 0x4000, 0x0000, 0x1234},
  };
  for (const Case& c : cases) {
    DebuggerTestRig r;
    // The modifiers go down before the first digit and up after the last, so they are held at each
    // digit's release.
    for (uint8_t m : c.modifiers) r.host.press(m);
    r.host.tapAll({Digit1, Digit1 + 1, Digit1 + 2, Digit1 + 3});
    for (uint8_t m : c.modifiers) r.host.release(m);
    r.host.tap(Escape);
    r.debugger.runDebugger();
    EXPECT_EQ(r.debugger.viewAddress, c.view) << c.name;
    EXPECT_EQ(r.machine.state.dumpAddress, c.dump) << c.name;
    EXPECT_EQ(r.machine.state.breakpointAddress, c.breakpoint) << c.name;
  }
}

// The 7 is released with Ctrl down and goes to the dump address; the 8 is released without it and
// goes to the view, although Ctrl was down when it was pressed.
TEST_F(DebuggerControlTest, ModifierCountsAtTheKeysRelease) {
  // Ctrl goes down only while the digit is held, and is still down at its release.
  rig.host.press(Digit1 + 6);  // 7
  rig.host.press(Ctrl);
  rig.host.release(Digit1 + 6);
  rig.host.release(Ctrl);
  // Ctrl is let go before the digit's release.
  rig.host.press(Ctrl);
  rig.host.press(Digit1 + 7);  // 8
  rig.host.release(Ctrl);
  rig.host.release(Digit1 + 7);
  rig.host.tap(Escape);
  rig.debugger.runDebugger();
  EXPECT_EQ(state().dumpAddress, 0x0007);
  EXPECT_EQ(rig.debugger.viewAddress, 0x0008);  // 0x4000 shifted out
}

TEST_F(DebuggerControlTest, CursorKeysWithModifiers) {
  rig.host.tapWith(Ctrl, Keypad8);  // dump 0 - 1
  rig.host.tapWith(Alt, Keypad7);   // breakpoint := PC
  rig.host.tap(Escape);
  // The queued keys are not handled until runDebugger, so Alt with Keypad7 picks up this PC.
  regs().PC = 0x4321;
  rig.debugger.runDebugger();
  EXPECT_EQ(state().dumpAddress, 0xFFFF);
  EXPECT_EQ(state().breakpointAddress, 0x4321);
  EXPECT_EQ(rig.debugger.viewAddress, 0x4321);
}

// F1 has a fixed source and target: Ctrl does not redirect it to the dump address.
TEST_F(DebuggerControlTest, F1CopiesTheViewAddressWhateverModifierIsHeld) {
  rig.host.tapAll({Digit1 + 3, Digit1 + 2, Digit1 + 1, Digit1});  // view 4321
  rig.host.tapWith(Ctrl, F1);
  rig.host.tap(Escape);
  rig.debugger.runDebugger();
  EXPECT_EQ(state().breakpointAddress, 0x4321);
  EXPECT_EQ(state().dumpAddress, 0x0000);
}

// Had the 7 also been taken as a digit, the view would be 0x0007 instead of 0x4000.
TEST_F(DebuggerControlTest, F5ShowsTheEmulatedScreenUntilTheNextKey) {
  rig.host.tap(F5);
  rig.host.tap(Digit1 + 6);  // only ends the view
  rig.host.tap(Escape);
  rig.debugger.runDebugger();
  EXPECT_EQ(rig.framesShown, 1u);
  EXPECT_EQ(rig.debugger.viewAddress, 0x4000);
  EXPECT_EQ(state().runMode, RunMode::Normal);
}

// Keys outside the debugger's list end the view too, and the key that ends it does
// nothing else: the Escape after it still leaves the debugger.
TEST_F(DebuggerControlTest, AnyKeyEndsTheF5ViewAndOnlyEndsIt) {
  // The list mixes keys unknown to the debugger with ones that have a strong effect elsewhere: F12
  // takes a screenshot, F8 steps and Escape leaves.
  for (const uint8_t key : std::initializer_list<uint8_t>{Space, Enter, Q, RightShift, Ctrl, F12, F10,
                                                          uint8_t(Digit1 + 6), F8, Escape}) {
    DebuggerTestRig fresh;
    int screenshots = 0;
    fresh.debugger.onScreenshot = [&] { ++screenshots; };
    fresh.host.tap(F5);
    fresh.host.tap(key);
    fresh.host.tap(Escape);
    ::testing::internal::CaptureStderr();
    // A key that failed to end the view would leave the Escape to do it, and the script would then
    // run dry. Catching the exit reports the key and lets the loop go on to the next one.
    try {
      fresh.runSession();
    } catch (const ProgramExit& e) {
      ADD_FAILURE() << "scan code " << int(key) << ": the view swallowed the Escape after it ("
                    << e.code << ")";
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(fresh.framesShown, 1u) << int(key);
    // For Escape itself this shows that two were needed, one for the view and one for the
    // debugger.
    EXPECT_TRUE(fresh.host.steps.empty()) << int(key);
    EXPECT_EQ(fresh.debugger.viewAddress, 0x4000) << int(key);
    EXPECT_EQ(fresh.machine.cpu.regs.PC, 0x4000) << int(key) << ": nothing ran";
    EXPECT_EQ(fresh.machine.state.runMode, RunMode::Normal) << int(key);
    EXPECT_EQ(screenshots, 0) << int(key);
  }
}

// The final 0x0001 shows that the view was over by the time Digit1 came; otherwise that key would
// have been spent on ending it and the address would still be 0x4000.
TEST_F(DebuggerControlTest, AKeyHeldWhenTheF5ViewBeginsEndsItOnlyWhenPressedAgain) {
  rig.host.press(Ctrl);
  rig.host.tap(F5);
  rig.host.release(Ctrl);  // held since before the view: its release is not a key press
  rig.host.idle();
  rig.host.tap(Space);     // ends the view
  rig.host.tap(Digit1);    // a command again: listing address 0001
  rig.host.tap(Escape);
  rig.debugger.runDebugger();
  EXPECT_EQ(rig.framesShown, 1u);
  EXPECT_EQ(rig.debugger.viewAddress, 0x0001);
  EXPECT_EQ(state().runMode, RunMode::Normal);
}

TEST_F(DebuggerControlTest, F12WritesAScreenshotAndIsNoDebuggerCommand) {
  int screenshots = 0;
  // A value the frame count does not reach here, so the 0 expected below can come only from the
  // callback.
  unsigned presentedAtShot = 99;
  rig.debugger.onScreenshot = [&] {
    ++screenshots;
    presentedAtShot = rig.framesShown;
  };
  rig.host.press(F12);
  rig.host.idle();
  EXPECT_EQ(screenshots, 0);
  rig.host.release(F12);  // the file is written on the release
  rig.host.tap(Digit1 + 1);
  rig.host.tap(F12);
  rig.host.tap(Escape);
  rig.debugger.runDebugger();
  EXPECT_EQ(screenshots, 2);
  EXPECT_EQ(presentedAtShot, 0u) << "the debugger screen, not the ZX81's";
  EXPECT_EQ(rig.debugger.viewAddress, 0x0002) << "F12 shifted no digit in";
  EXPECT_EQ(state().runMode, RunMode::Normal);
}

// Three polls pass with F8 down. The script has no Escape, so the session must end in ProgramExit,
// and PC then tells how many steps were made.
TEST_F(DebuggerControlTest, HoldingF8DoesNotRepeat) {
  rig.host.press(F8);
  rig.host.idle();
  rig.host.idle();
  rig.host.idle();
  rig.host.release(F8);
  testing::internal::CaptureStderr();
  try {
    rig.runSession();
    // Reached only if the session returns normally, which it must not do without an Escape.
    ADD_FAILURE() << "the debugger returned with no key left";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
  }
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_EQ(regs().PC, 0x4001) << "exactly one step";
  EXPECT_NE(message.find("debugger: no key left to wait for at PC 4001"), std::string::npos)
      << message;
}

// The key state is set directly, without a press event, so F8 is already down when the debugger
// opens. Its release must not count as a step, and the Escape is the first key to act.
TEST_F(DebuggerControlTest, KeyHeldWhenTheDebuggerOpensIsIgnoredUntilReleased) {
  rig.host.keyStates[F8] = 0x80;  // still down from before
  rig.host.release(F8);
  rig.host.tap(Escape);
  rig.debugger.runDebugger();
  EXPECT_EQ(state().runMode, RunMode::Normal);
  EXPECT_TRUE(rig.host.steps.empty());
}

// An empty script would otherwise leave the debugger waiting forever. The message gives PC in
// hexadecimal.
TEST_F(DebuggerControlTest, NoKeyLeftEndsTheProgram) {
  regs().PC = 0x1234;
  testing::internal::CaptureStderr();
  EXPECT_THROW(rig.debugger.runDebugger(), ProgramExit);
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("debugger: no key left to wait for at PC 1234"), std::string::npos)
      << message;
}

TEST_F(DebuggerControlTest, ScreenIsDrawnAgainAfterEveryKey) {
  rig.host.tapAll({Digit1 + 7, Digit0, Digit0, Digit0});  // view 8000
  rig.host.tapWith(Ctrl, Digit1 + 8);                      // dump 0009
  testing::internal::CaptureStderr();
  // With no Escape the debugger stops while waiting for a key, so the frame memory still holds the
  // screen drawn after the last one.
  EXPECT_THROW(rig.debugger.runDebugger(), ProgramExit);
  testing::internal::GetCapturedStderr();
  DebuggerScreenReader reader(rig.host.frameMemory);
  // 8, 0, 0, 0 shifted into 0x4000 push the old digits out and leave 0x8000.
  EXPECT_EQ(reader.text(2, 18, 4), "8000");
  EXPECT_EQ(reader.text(19, 4, 5), "0009:");
  EXPECT_EQ(reader.text(0, 14, 12), "Z80 DEBUGGER");
}

}  // namespace
}  // namespace zx81
