// ROMs other than the ZX81's: the short cuts through the ZX81 ROM are taken only where its
// bytes are, and a ROM of other code runs as the hardware runs it.

#include <fstream>
#include <iterator>

#include "machine/RomShortCuts.h"
#include "machine/Snapshot.h"
#include "machine/SnapshotFormat.h"
#include "MachineTestSupport.h"
#include "support/SharedInputs.h"

namespace zx81::test {
namespace {

std::string fixture(const std::string& name) {
  return std::string(ZX81_MACHINE_FIXTURE_DIR) + "/" + name + ".bin";
}

class OtherRomTest : public ::testing::Test {
 protected:
  void boot(const std::string& romPath) {
    m.romPath = romPath;
    m.resetMachine();
    m.rebuildKeyboardRows();
  }
  void runScanLines(int count) {
    for (int i = 0; i < count; ++i) {
      while (m.cpu.tStateCounter < kScanLineTStates) m.cpu.runInstruction();
      m.finishScanLine();
    }
  }
  uint8_t mem(uint32_t address) const { return m.cpu.memory.bytes[address]; }
  uint16_t word(uint16_t address) const { return static_cast<uint16_t>(mem(address) | (mem(address + 1) << 8)); }
  uint8_t pixel(uint32_t row, uint32_t column) const {
    return m.backBuffer[kPictureOrigin + row * 320 + column];
  }

  KeyStateTable keys{};
  CountingHooks hooks;
  Zx81Machine m{keys, hooks};
};

TEST_F(OtherRomTest, ACountingDownNmiRoutineWithItsOwnDisplayCodeShowsItsPicture) {
  boot(fixture("countdown-rom"));
  EXPECT_FALSE(m.romShortCuts.nmiShortCut);
  EXPECT_FALSE(m.romShortCuts.textRowTrap);
  EXPECT_EQ(mem(0x0043), 0xED) << "its own LD R,A, not a trap";
  EXPECT_EQ(mem(0x0044), 0x4F);

  m.keyboardRows[1] = 0xFE;  // A held
  runScanLines(50 * 310);
  // 56 + 192 + 56 lines and the sync between: a frame every 310 lines or so, each shown.
  const int frames = static_cast<uint16_t>(-word(0x4010));
  EXPECT_NEAR(frames, 50, 2);
  EXPECT_NEAR(hooks.framesPresented, frames / 4, 2) << "unpaced, one frame in four is drawn";
  EXPECT_GT(word(0x4014), 1000) << "the program between the NMIs runs";
  EXPECT_EQ(mem(0x4012), 0x7E) << "the keyboard read of each frame sees A";

  // A checkerboard of ink and paper cells, every pixel row of every cell.
  const uint8_t ink = static_cast<uint8_t>(m.state.inkColour);
  const uint8_t paper = static_cast<uint8_t>(m.state.paperColour);
  ASSERT_NE(ink, paper);
  int wrong = 0;
  for (uint32_t row = 0; row < 192; ++row) {
    for (uint32_t column = 0; column < 256; ++column) {
      const bool inkCell = ((row / 8) + (column / 8)) % 2 == 1;
      wrong += pixel(row, column) != (inkCell ? ink : paper);
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(OtherRomTest, OtherBytesAtTheTrapAddressesRunUnpatched) {
  boot(fixture("other-traps-rom"));
  std::ifstream in(fixture("other-traps-rom"), std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), kRomImageBytes);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), m.cpu.memory.bytes)) << "no byte patched";
  EXPECT_EQ(m.romShortCuts, shortCutsFromBits(0));
  runScanLines(10);
  for (uint16_t step = 0; step < 5; ++step) EXPECT_EQ(mem(0x4000 + step), 1) << "step " << step;
  const std::string off = describeShortCutsOff(m.romShortCuts);
  for (const char* name : {"0x0043", "0x0343", "0x0316", "0x02FC", "0x02AD", "NMI"}) {
    EXPECT_NE(off.find(name), std::string::npos) << name << " in: " << off;
  }
}

TEST_F(OtherRomTest, ASnapshotKeepsTheShortCutsItsRomAllowed) {
  boot(fixture("countdown-rom"));
  runScanLines(1000);
  SnapshotFile file;
  saveMachineSections(m, file.sections);
  const std::vector<uint8_t> bytes = encodeSnapshot(file);

  KeyStateTable otherKeys{};
  CountingHooks otherHooks;
  Zx81Machine other{otherKeys, otherHooks};
  other.romPath = "/nonexistent/zx81-test-no-rom";
  other.resetMachine();
  ASSERT_TRUE(other.romShortCuts.all());
  SnapshotFile decoded;
  std::string error;
  ASSERT_TRUE(decodeSnapshot(bytes.data(), bytes.size(), decoded, error)) << error;
  const TapeOpener noTape = [](const std::string&, std::string& why) -> std::shared_ptr<const Tape> {
    why = "no tapes here";
    return nullptr;
  };
  ASSERT_TRUE(restoreMachine(other, decoded, noTape).ok);
  EXPECT_EQ(other.romShortCuts, m.romShortCuts);
  EXPECT_FALSE(other.romShortCuts.nmiShortCut);
}

TEST_F(OtherRomTest, WithoutARomFileTheTrapsStayInTheEmptyMemory) {
  boot("/nonexistent/zx81-test-no-rom");
  EXPECT_TRUE(m.romShortCuts.all());
  EXPECT_EQ(mem(0x0043), 0xED);
  EXPECT_EQ(mem(0x0044), 0xFD);
  EXPECT_EQ(describeShortCutsOff(m.romShortCuts), "");
}

struct ZxRomCase {
  const char* file;  // under the shared folder's roms/
};

class ZxRomShortCutsTest : public OtherRomTest, public ::testing::WithParamInterface<ZxRomCase> {};

TEST_P(ZxRomShortCutsTest, BothEditionsKeepEveryShortCut) {
  const std::string path = sharedDirectory() + "/roms/" + GetParam().file;
  ZX81_REQUIRE_SHARED_INPUT(path);
  boot(path);
  EXPECT_TRUE(m.romShortCuts.all()) << describeShortCutsOff(m.romShortCuts);
  EXPECT_EQ(mem(0x0043), 0xED);
  EXPECT_EQ(mem(0x0044), 0xFD);
  EXPECT_EQ(mem(0x02AD), 0xED);
  EXPECT_EQ(mem(0x02AE), 0xF9);
}

INSTANTIATE_TEST_SUITE_P(Editions, ZxRomShortCutsTest,
                         ::testing::Values(ZxRomCase{"Zx81.Rom"}, ZxRomCase{"zx81-first-edition.rom"}));

// The ZX81 ROM with one byte changed beside one short cut: that one alone goes.
struct ChangedByteCase {
  uint16_t address;
  bool RomShortCuts::*lost;
};

class ChangedRomTest : public OtherRomTest, public ::testing::WithParamInterface<ChangedByteCase> {};

TEST_P(ChangedRomTest, OnlyTheShortCutBesideTheChangedByteIsOff) {
  ZX81_REQUIRE_ROM();
  std::ifstream in(sharedRomPath(), std::ios::binary);
  std::vector<uint8_t> rom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  rom[GetParam().address] ^= 0xFF;
  TempDir dir;
  const std::string path = dir.file("changed.rom");
  writeWholeFile(path, rom);
  boot(path);
  RomShortCuts expected;
  expected.*GetParam().lost = false;
  EXPECT_EQ(m.romShortCuts, expected) << describeShortCutsOff(m.romShortCuts);
  EXPECT_FALSE(m.romShortCuts.all());
}

INSTANTIATE_TEST_SUITE_P(
    Sites, ChangedRomTest,
    ::testing::Values(ChangedByteCase{0x0046, &RomShortCuts::textRowTrap},
                      ChangedByteCase{0x0345, &RomShortCuts::loadTrap},
                      ChangedByteCase{0x0313, &RomShortCuts::saveTrap},
                      ChangedByteCase{0x02FB, &RomShortCuts::saveNameTrap},
                      ChangedByteCase{0x02B1, &RomShortCuts::marginTrap},
                      ChangedByteCase{0x006B, &RomShortCuts::nmiShortCut}));

}  // namespace
}  // namespace zx81::test
