#include <unistd.h>

#include <cstring>

#include "MachineTestSupport.h"
#include "support/HostileFiles.h"
#include "support/MachineRunner.h"

namespace zx81::test {
namespace {

class ResetTest : public ::testing::Test {
 protected:
  ResetTest() : m(std::make_unique<Zx81Machine>(keys, hooks)) {}
  uint8_t at(uint32_t address) const { return m->cpu.memory.bytes[address]; }
  void resetWithRom(const std::vector<uint8_t>& rom) {
    const std::string path = dir.file("rom.bin");
    writeWholeFile(path, rom);
    m->romPath = path;
    m->resetMachine();
  }
  void expectPatches() {
    EXPECT_EQ(at(0x0043), 0xED);
    EXPECT_EQ(at(0x0044), 0xFD);
    EXPECT_EQ(at(0x0343), 0xED);
    EXPECT_EQ(at(0x0344), 0xFC);
    EXPECT_EQ(at(0x0316), 0xED);
    EXPECT_EQ(at(0x0317), 0xFB);
    EXPECT_EQ(at(0x02FC), 0xED);
    EXPECT_EQ(at(0x02FD), 0xFA);
    EXPECT_EQ(at(0x02FE), 0x00);
    EXPECT_EQ(at(0x02AD), 0xED);  // the FAST-mode margin lines
    EXPECT_EQ(at(0x02AE), 0xF9);
    EXPECT_EQ(at(0x02AF), 0x00);
    EXPECT_EQ(at(0x02B0), 0x00);
  }

  KeyStateTable keys{};
  CountingHooks hooks;
  TempDir dir;
  std::unique_ptr<Zx81Machine> m;
};

std::vector<uint8_t> patternedRom(std::size_t size) {
  std::vector<uint8_t> rom(size);
  for (std::size_t i = 0; i < size; ++i) rom[i] = static_cast<uint8_t>(0x11 + i * 7 + (i >> 8));
  return rom;
}

TEST_F(ResetTest, RealRomIsPatchedWhileItsMirrorKeepsTheFileBytes) {
  ZX81_REQUIRE_ROM();
  m->romPath = sharedRomPath();
  m->resetMachine();
  const std::vector<uint8_t> rom = readWholeFile(sharedRomPath());
  ASSERT_EQ(rom.size(), 8192u);
  EXPECT_EQ(m->romBytesRead, 8192u);
  expectPatches();
  EXPECT_EQ(0, std::memcmp(m->cpu.memory.bytes + 0x2000, rom.data(), 8192));
  // The ROM's own bytes where the patches are not.
  EXPECT_EQ(at(0x0000), rom[0]);
  EXPECT_EQ(at(0x1E00), rom[0x1E00]);
  EXPECT_NE(at(0x0043), rom[0x0043]);
  EXPECT_EQ(at(AddressSpace::kGuard), at(0x0000));
  for (uint32_t a = 0x4000; a < 0x10000; ++a) ASSERT_EQ(at(a), 0) << a;
}

TEST_F(ResetTest, RegistersAndStateComeToTheirPowerOnValues) {
  m->romPath = sharedRomPath();
  m->cpu.regs.PC = 0x1234;
  m->cpu.regs.A_ = 0x55;
  m->cpu.regs.interruptMode = 2;
  m->cpu.regs.I = 0x1E;
  m->cpu.tStateCounter = 100;
  m->state.breakpointAddress = 0x4321;
  m->state.nmiGeneratorOn = true;
  m->state.frameCounter = 2;
  m->state.colourScheme = 2;
  m->state.speedSetting = kSpeedPaced;
  m->state.displayLineInProgress = true;
  m->setProgramName("KEEP.P");
  m->resetMachine();

  const Z80Registers& r = m->cpu.regs;
  EXPECT_EQ(r.PC, 0);
  EXPECT_EQ(r.SP, 0xF000);
  EXPECT_EQ(r.IFF1, 1);
  EXPECT_EQ(r.IFF2, 1);
  EXPECT_EQ(r.interruptMode, 0);
  EXPECT_EQ(r.I, 0);
  EXPECT_EQ(r.AF_, 0);
  EXPECT_EQ(r.refreshCounter, 0);
  EXPECT_EQ(r.refreshBit7, 0x80);
  EXPECT_EQ(m->cpu.tStateCounter, 0);
  EXPECT_EQ(m->state.breakpointAddress, 0);
  EXPECT_FALSE(m->state.nmiGeneratorOn);
  EXPECT_EQ(m->state.frameCounter, 0);
  EXPECT_EQ(m->state.pacingCounter, 1);
  EXPECT_FALSE(m->state.displayLineInProgress);
  EXPECT_EQ(m->state.speedSetting, kSpeedPaced);
  EXPECT_EQ(m->programName(), "KEEP.P");
  // Scheme 0 again, and paced: the whole BackBuffer is paper.
  EXPECT_EQ(m->state.colourScheme, 0);
  EXPECT_EQ(m->state.inkColour, 0x00000000u);
  EXPECT_EQ(m->state.paperColour, 0x0F0F0F0Fu);
  for (uint8_t pixel : m->backBuffer) ASSERT_EQ(pixel, 15);
}

TEST_F(ResetTest, UnpacedResetFillsTheBackBufferWithTheBorderColour) {
  m->romPath = sharedRomPath();
  m->state.speedSetting = kSpeedUnpaced;
  m->resetMachine();
  for (uint8_t pixel : m->backBuffer) ASSERT_EQ(pixel, kUnpacedBorderColour);
}

TEST_F(ResetTest, MissingRomLeavesZeroMemoryApartFromThePatches) {
  m->romPath = dir.file("no-such-rom");
  m->cpu.memory.bytes[0x5000] = 0x99;
  m->resetMachine();
  EXPECT_EQ(m->romBytesRead, 0u);
  expectPatches();
  EXPECT_EQ(at(AddressSpace::kGuard), 0);
  EXPECT_EQ(at(0x0000), 0);
  EXPECT_EQ(at(0x2043), 0);  // the mirror was taken before the patches
  EXPECT_EQ(at(0x5000), 0);
}

TEST_F(ResetTest, RomFilesOfOtherSizes) {
  struct Case {
    std::size_t size;
  };
  for (const Case c : {Case{0}, Case{100}, Case{16384}}) {
    SCOPED_TRACE(c.size);
    const std::vector<uint8_t> rom = patternedRom(c.size);
    resetWithRom(rom);
    EXPECT_EQ(m->romBytesRead, c.size);
    // The patterned bytes are not the ZX81 ROM's: the traps go in only without a file.
    const bool patches = c.size == 0;
    if (patches) expectPatches();
    for (uint32_t a = 0; a < 0x2000; ++a) {
      const bool patched = patches && ((a >= 0x0043 && a <= 0x0044) || (a >= 0x0343 && a <= 0x0344) ||
                                       (a >= 0x0316 && a <= 0x0317) || (a >= 0x02FC && a <= 0x02FE) ||
                                       (a >= 0x02AD && a <= 0x02B0));
      const uint8_t fileByte = a < c.size ? rom[a] : 0;
      if (!patched) {
        ASSERT_EQ(at(a), fileByte) << a;
      }
      // The second half of a 16 KB file is overwritten by the mirror of the first.
      ASSERT_EQ(at(0x2000 + a), fileByte) << a;
    }
    EXPECT_EQ(at(AddressSpace::kGuard), c.size ? rom[0] : 0);
    for (uint32_t a = 0x4000; a < 0x10000; ++a) ASSERT_EQ(at(a), 0) << a;
  }
}

TEST_F(ResetTest, SixteenKilobyteRomWithAnEqualSecondHalfGivesTheSameMemory) {
  std::vector<uint8_t> rom = patternedRom(8192);
  resetWithRom(rom);
  std::vector<uint8_t> eight(m->cpu.memory.bytes, m->cpu.memory.bytes + AddressSpace::kSize + 1);
  rom.insert(rom.end(), rom.begin(), rom.end());
  resetWithRom(rom);
  EXPECT_EQ(0, std::memcmp(eight.data(), m->cpu.memory.bytes, eight.size()));
}

TEST_F(ResetTest, BytesOfALongRomFileBeyondSixteenKilobytesLandAt0x4000) {
  std::vector<uint8_t> rom = patternedRom(16384 + 3);
  resetWithRom(rom);
  EXPECT_EQ(at(0x4000), rom[16384]);
  EXPECT_EQ(at(0x4002), rom[16386]);
  EXPECT_EQ(at(0x4003), 0);
}

TEST_F(ResetTest, ReadFileToMemoryStopsAtTheEndOfTheAddressSpace) {
  m->romPath = dir.file("none");
  m->resetMachine();
  const std::string path = dir.file("big.bin");
  writeWholeFile(path, std::vector<uint8_t>(300, 0x5A));
  EXPECT_EQ(m->readFileToMemory(path, 0xFF00), 256u);
  EXPECT_EQ(at(0xFFFF), 0x5A);
  EXPECT_EQ(at(AddressSpace::kGuard), 0);  // the guard byte is not part of the space
  EXPECT_EQ(m->readFileToMemory(dir.file("missing"), 0x4000), 0u);
}

// A ROM path that names a named pipe or a directory: nothing is read, nothing blocks, and
// the reason is kept for the message at start-up.
TEST_F(ResetTest, ARomPathThatIsNoRegularFileIsRefusedWithItsReason) {
  alarm(20);
  makeFifo(dir.file("pipe.rom"));
  m->romPath = dir.file("pipe.rom");
  m->resetMachine();
  EXPECT_EQ(m->romBytesRead, 0u);
  EXPECT_NE(m->romProblem.find("named pipe"), std::string::npos) << m->romProblem;
  expectPatches();

  m->romPath = dir.path().string();
  m->resetMachine();
  EXPECT_NE(m->romProblem.find("directory"), std::string::npos) << m->romProblem;
  resetWithRom(patternedRom(8192));
  EXPECT_EQ(m->romProblem, "");
  alarm(0);
}

}  // namespace
}  // namespace zx81::test
