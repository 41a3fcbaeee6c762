// The hints for an add-on a program seems to want and the machine lacks: said once, only
// when the program does what that board's software does, and for none of the programs the
// tests hold, each run with the add-ons it was written for.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "MachineTestSupport.h"
#include "machine/devices/AddOnHints.h"
#include "support/MachineRunner.h"
#include "support/SharedInputs.h"

namespace zx81::test {
namespace {

using Hints = std::vector<std::string>;

std::vector<uint8_t> readFixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- on a bare machine, instruction by instruction ----

class AddOnHintsTest : public BareMachineTest {
 protected:
  void SetUp() override { m.fitAddOns(DeviceOptions{}); }
  void run(const std::vector<uint8_t>& code) {
    poke(0x4000, code);
    m.cpu.regs.PC = 0x4000;
    while (m.cpu.regs.PC < 0x4000 + code.size()) m.cpu.runInstruction();
  }
  // LD A,value : LD (address),A
  static void store(std::vector<uint8_t>& code, uint16_t address, uint8_t value) {
    code.insert(code.end(), {0x3E, value, 0x32, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)});
  }
};

TEST_F(AddOnHintsTest, AChromaWriteThatSwitchesColourOnIsHintedOnce) {
  m.cpu.regs.BC = 0x7FEF;
  m.cpu.regs.A = 0x00;
  run({0xED, 0x79});  // OUT (C),A: colour off, which a program may write to be sure
  m.cpu.regs.BC = 0x7FEE;
  m.cpu.regs.A = 0x3F;
  run({0xED, 0x79});  // another port
  EXPECT_TRUE(hooks.hints.empty());
  m.cpu.regs.BC = 0x7FEF;
  for (int i = 0; i < 3; ++i) run({0xED, 0x79});
  EXPECT_EQ(hooks.hints, Hints{AddOnHints::kChroma81Hint});
}

TEST_F(AddOnHintsTest, QuicksilvaRegistersWrittenOneByOneAreHinted) {
  std::vector<uint8_t> code;
  store(code, 0x7FFF, 7);
  store(code, 0x7FFE, 0x3E);  // the mixer: tone A on
  store(code, 0x7FFF, 0);
  store(code, 0x7FFE, 0x50);  // its pitch
  run(code);
  m.catchUpDevices();
  EXPECT_TRUE(hooks.hints.empty()) << "no amplitude yet";
  code.clear();
  store(code, 0x7FFF, 8);
  store(code, 0x7FFE, 15);  // and its volume
  store(code, 0x7FFF, 9);
  store(code, 0x7FFE, 15);
  run(code);
  m.catchUpDevices();  // the last byte is judged once its instruction is over
  EXPECT_EQ(hooks.hints, Hints{AddOnHints::kQuicksilvaHint});
}

// A stack at 0x8000 writes both addresses in one instruction, and so does LD (0x7FFE),HL:
// values such as return addresses into the ROM (0x08xx, 0x09xx, ...) look like register
// numbers, but nobody is playing an AY.
TEST_F(AddOnHintsTest, SixteenBitStoresAtTheTopOfSixteenKAreNoSoundBoard) {
  const uint16_t values[] = {0x0800, 0x0907, 0x0A3E, 0x0012, 0x0705, 0x0B0F, 0x0D0D, 0x0801};
  std::vector<uint8_t> code;
  for (const uint16_t value : values) {
    code.insert(code.end(), {0x31, 0x00, 0x80});  // LD SP,0x8000
    code.insert(code.end(), {0x21, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
    code.push_back(0xE5);  // PUSH HL
  }
  for (const uint16_t value : values) {
    code.insert(code.end(), {0x21, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
    code.insert(code.end(), {0x22, 0xFE, 0x7F});  // LD (0x7FFE),HL
  }
  run(code);
  m.catchUpDevices();
  EXPECT_TRUE(hooks.hints.empty()) << hooks.hints[0];
}

TEST_F(AddOnHintsTest, TheCharacterBoardsModeIsHintedOnlyWhileThePictureRuns) {
  m.cpu.regs.I = 0x21;
  m.catchUpDevices();
  EXPECT_TRUE(hooks.hints.empty()) << "no frame since the last block point";
  m.setVsync(true);
  m.setVsync(false);
  m.cpu.regs.I = 0x20;  // a set of 64 in RAM, as any UDG program has
  m.catchUpDevices();
  EXPECT_TRUE(hooks.hints.empty());
  m.setVsync(true);
  m.setVsync(false);
  m.cpu.regs.I = 0x3F;
  m.catchUpDevices();
  EXPECT_EQ(hooks.hints, Hints{AddOnHints::kChr128Hint});
}

// What is fitted is not watched for; with all three boards there, nothing watches at all and
// the writes go straight to memory again.
TEST_F(AddOnHintsTest, FittedBoardsAreNotWatchedFor) {
  DeviceOptions options;
  options.chroma81 = true;
  options.characterBoard = CharacterBoard::Chr128;
  options.sound.quicksilva = true;
  m.fitAddOns(options);
  EXPECT_TRUE(m.devices().watchers().empty());
  m.cpu.regs.BC = 0x7FEF;
  m.cpu.regs.A = 0x20;
  run({0xED, 0x79});
  m.cpu.regs.I = 0x21;
  m.setVsync(true);
  m.setVsync(false);
  m.catchUpDevices();
  EXPECT_TRUE(hooks.hints.empty());
  options.addOnHints = false;
  options.chroma81 = false;
  m.fitAddOns(options);
  EXPECT_TRUE(m.devices().watchers().empty());
}

// ---- the programs the tests hold, with the ROM ----

struct HeldProgram {
  const char* name;
  std::string file;
  uint16_t address;
  bool returns;  // called with RAND USR; otherwise run from its address for good
  DeviceOptions options;
  int ramKilobytes = 16;
};

DeviceOptions with(void (*set)(DeviceOptions&)) {
  DeviceOptions options;
  set(options);
  return options;
}

std::string machineFixture(const char* name) { return std::string(ZX81_MACHINE_FIXTURE_DIR) + "/" + name + ".bin"; }
std::string soundFixture(const char* name) { return std::string(ZX81_SOUND_FIXTURES) + "/" + name + ".bin"; }

// Boots the ROM with the program's add-ons, runs it for a few seconds, and gives the hints.
Hints hintsFor(const HeldProgram& p, uint64_t frames = 150) {
  MachineRunner runner;
  Zx81Machine& m = runner.machine;
  m.setRamSize(p.ramKilobytes);
  m.fitAddOns(p.options);
  runner.reset();
  runner.runFrames(200);  // to the K cursor
  const std::vector<uint8_t> code = readFixture(p.file);
  EXPECT_FALSE(code.empty()) << p.file;
  std::copy(code.begin(), code.end(), m.cpu.memory.bytes + p.address);
  m.mirrorFittedRam();
  if (p.returns) runner.type("t^\nl" + std::to_string(p.address) + "\n");  // RAND USR address
  else m.cpu.regs.PC = p.address;
  runner.runFrames(frames);
  return runner.hooks.hints;
}

std::vector<HeldProgram> heldPrograms() {
  return {
      {"charset", machineFixture("charset"), 0x7000, true, {}},
      {"chr128", machineFixture("chr128"), 0x7000, true, with([](DeviceOptions& o) { o.characterBoard = CharacterBoard::Chr128; })},
      {"chroma mode 0", machineFixture("chroma"), 0x7000, true, with([](DeviceOptions& o) { o.chroma81 = true; })},
      {"wrx", machineFixture("wrx"), 0x7000, true, {}},
      {"fillcheck", machineFixture("fillcheck"), 0x4C00, true, {}},
      {"kempstonlog", machineFixture("kempstonlog"), 0x4200, false, with([](DeviceOptions& o) { o.kempstonJoystick = true; })},
      {"printer-stripes", machineFixture("printer-stripes"), 0x7000, false, with([](DeviceOptions& o) { o.zxPrinter = true; })},
      {"zonxscale", soundFixture("zonxscale"), 0x7000, false, {}},
      {"qsscale", soundFixture("qsscale"), 0x7000, false, with([](DeviceOptions& o) { o.sound.quicksilva = true; })},
      {"synctone", soundFixture("synctone"), 0x4200, false, with([](DeviceOptions& o) { o.sound.sync = true; }), 1},
  };
}

TEST(AddOnHintsHeldPrograms, NoHeldProgramIsHintedWithTheAddOnsItWasWrittenFor) {
  ZX81_REQUIRE_ROM();
  for (const HeldProgram& p : heldPrograms()) {
    const Hints hints = hintsFor(p);
    EXPECT_TRUE(hints.empty()) << p.name << ": " << hints[0];
  }
}

TEST(AddOnHintsHeldPrograms, TheSampleProgramsAreHintedNothing) {
  ZX81_REQUIRE_ROM();
  for (const char* name : {"frogging.p", "dignut.p"}) {
    ZX81_REQUIRE_SAMPLE(name);
    MachineRunner runner;
    runner.machine.fitAddOns(DeviceOptions{});
    runner.reset();
    runner.runFrames(200);
    runner.machine.setProgramName(sampleProgramPath(name));
    runner.type("j\"\"\n");  // LOAD ""
    runner.runFrames(100);
    runner.type("r\n");  // RUN, for the one that waits
    runner.runFrames(500);
    EXPECT_TRUE(runner.hooks.hints.empty()) << name << ": " << runner.hooks.hints[0];
  }
}

// The same programs without their board: the hint that names it, once however long they run.
TEST(AddOnHintsHeldPrograms, WithoutTheirBoardTheBoardsProgramsAreHintedOnce) {
  ZX81_REQUIRE_ROM();
  struct Case {
    HeldProgram program;
    const char* hint;
  };
  const Case cases[] = {
      {{"chr128", machineFixture("chr128"), 0x7000, true, {}}, AddOnHints::kChr128Hint},
      {{"chroma mode 0", machineFixture("chroma"), 0x7000, true, {}}, AddOnHints::kChroma81Hint},
      {{"qsscale", soundFixture("qsscale"), 0x7000, false, {}}, AddOnHints::kQuicksilvaHint},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hintsFor(c.program, 300), Hints{c.hint}) << c.program.name;
  }
}

}  // namespace
}  // namespace zx81::test
