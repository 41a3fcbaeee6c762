// --ram: how much RAM answers from 0x4000, what the copies of a small RAM show, and what
// the ROM's own memory test makes of it.

#include <filesystem>
#include <fstream>

#include "MachineTestSupport.h"
#include "support/MachineRunner.h"

namespace zx81::test {
namespace {

class SmallRamTest : public BareMachineTest, public ::testing::WithParamInterface<int> {
 protected:
  SmallRamTest() {
    m.setRamSize(GetParam());
    m.resetMachine();
  }
  uint32_t size() const { return static_cast<uint32_t>(GetParam()) * 1024; }
};

TEST_P(SmallRamTest, AWriteShowsInEveryCopyThroughTheRamAreaAndItsEcho) {
  const uint16_t address = static_cast<uint16_t>(0x4000 + size() + 0x123);  // in the 2nd copy
  m.cpu.writeByte(address, 0x5A);
  for (uint32_t copy = 0x4000; copy < 0x8000; copy += size()) {
    EXPECT_EQ(m.cpu.readByte(static_cast<uint16_t>(copy + 0x123)), 0x5A) << std::hex << copy;
    EXPECT_EQ(m.cpu.readByte(static_cast<uint16_t>(copy + 0x8123)), 0x5A) << std::hex << copy;
  }
  EXPECT_EQ(m.cpu.readByte(0x4124), 0x00);
}

TEST_P(SmallRamTest, AWordAcrossACopysEndWrapsToItsStart) {
  const uint16_t last = static_cast<uint16_t>(0x4000 + size() - 1);
  m.cpu.writeWord(last, 0xBEEF);
  EXPECT_EQ(m.cpu.readByte(last), 0xEF);
  EXPECT_EQ(m.cpu.readByte(0x4000), 0xBE);
  EXPECT_EQ(m.cpu.readByte(0xFFFF), 0xEF);  // the last byte of the echo's last copy
}

TEST_P(SmallRamTest, TheRomEchoAboveTheRamTakesNoWrites) {
  const uint8_t before = m.cpu.readByte(0x8100);
  m.cpu.writeByte(0x8100, static_cast<uint8_t>(before ^ 0xFF));
  m.cpu.writeWord(0xBFFF, 0x1234);
  EXPECT_EQ(m.cpu.readByte(0x8100), before);
  EXPECT_EQ(m.cpu.readByte(0xBFFF), m.cpu.readByte(0x3FFF));
  // The word's high byte lands in the RAM echo, and so in the RAM.
  EXPECT_EQ(m.cpu.readByte(0xC000), 0x12);
  EXPECT_EQ(m.cpu.readByte(0x4000), 0x12);
}

TEST_P(SmallRamTest, TheUnpatchedRomMirrorStaysWritableAndTheRomProtected) {
  m.cpu.writeByte(0x2000, 0x77);
  m.cpu.writeByte(0x0100, 0x77);
  EXPECT_EQ(m.cpu.readByte(0x2000), 0x77);
  EXPECT_NE(m.cpu.readByte(0x0100), 0x77);
}

TEST_P(SmallRamTest, AFileLoadedHostSideFillsOnlyTheRamAndIsMirrored) {
  TempDir dir;
  const std::string path = dir.file("BIG.P");
  std::vector<char> bytes(6000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251 + 1);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::size_t count = m.readFileToMemory(path, 0x4009);
  EXPECT_EQ(count, size() - 9);
  EXPECT_EQ(mem(0x4009), 1);
  EXPECT_EQ(mem(0x4009 + size()), 1) << "the second copy";
  EXPECT_EQ(mem(0xC009), 1) << "the echo";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallRamTest, ::testing::Values(1, 2, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "K";
                         });

class LargeRamTest : public BareMachineTest, public ::testing::WithParamInterface<int> {};

TEST_P(LargeRamTest, EveryAddressFromTheMirrorUpIsItsOwnRam) {
  m.setRamSize(GetParam());
  m.resetMachine();
  m.cpu.writeByte(0x4005, 0x11);
  m.cpu.writeByte(0xC005, 0x22);
  m.cpu.writeWord(0x8000, 0x3344);
  m.cpu.writeWord(0xFFFF, 0x5566);
  EXPECT_EQ(mem(0x4005), 0x11);
  EXPECT_EQ(mem(0xC005), 0x22);
  EXPECT_EQ(peekWord(0x8000), 0x3344);
  EXPECT_EQ(mem(0xFFFF), 0x66);
  EXPECT_EQ(mem(0x0000), 0x00) << "the word at 0xFFFF does not wrap into the ROM";
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeRamTest, ::testing::Values(16, 32, 48),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "K";
                         });

// The ROM's memory test from 0x4000 to 0x7FFF, and the display file it then builds.
class RomRamTest : public ::testing::TestWithParam<std::pair<int, uint16_t>> {};

TEST_P(RomRamTest, TheRomFindsTheFittedRam) {
  ZX81_REQUIRE_ROM();
  MachineRunner runner;
  runner.machine.setRamSize(GetParam().first);
  runner.reset();
  ASSERT_TRUE(runner.runUntil([&] { return runner.screenText()[23] == "k"; }, 300))
      << runner.screen();
  const uint8_t* bytes = runner.machine.cpu.memory.bytes;
  const uint16_t ramTop = static_cast<uint16_t>(bytes[0x4004] | (bytes[0x4005] << 8));
  EXPECT_EQ(ramTop, GetParam().second) << "RAMTOP";
  // Below 3.25K the ROM collapses the empty display lines to their NEWLINE alone.
  const uint16_t dFile = static_cast<uint16_t>(bytes[0x400C] | (bytes[0x400D] << 8));
  EXPECT_EQ(bytes[dFile + 1] == 0x76, GetParam().first < 4) << std::hex << dFile;
}

INSTANTIATE_TEST_SUITE_P(Sizes, RomRamTest,
                         ::testing::Values(std::pair{1, uint16_t{0x4400}},
                                           std::pair{2, uint16_t{0x4800}},
                                           std::pair{4, uint16_t{0x5000}},
                                           std::pair{16, uint16_t{0x8000}},
                                           std::pair{48, uint16_t{0x8000}}),
                         [](const auto& info) { return std::to_string(info.param.first) + "K"; });

TEST(RomRamTest1K, CollapsesTheDisplayFileAndRunsAProgramInTheKilobyte) {
  ZX81_REQUIRE_ROM();
  MachineRunner runner;
  runner.machine.setRamSize(1);
  runner.reset();
  ASSERT_TRUE(runner.runUntil([&] { return runner.screenText()[23] == "k"; }, 300));
  const uint8_t* bytes = runner.machine.cpu.memory.bytes;
  const uint16_t dFile = static_cast<uint16_t>(bytes[0x400C] | (bytes[0x400D] << 8));
  // Collapsed: the opening NEWLINE and one NEWLINE for each empty line above the K cursor.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(bytes[dFile + i], 0x76) << i;
  EXPECT_EQ(bytes[dFile + 24], 0x80 | 48) << "the inverse K";
  // A loop that fills the screen grows the display file inside the kilobyte.
  runner.type("10FI=1^420\n");  // 10 FOR I=1 TO 20
  runner.type("20PI\n");        // 20 PRINT I
  runner.type("30NI\n");        // 30 NEXT I
  runner.type("R\n");
  ASSERT_TRUE(runner.runUntil([&] { return runner.screen().find("0/30") != std::string::npos; },
                              2000))
      << runner.screen();
  EXPECT_EQ(runner.screenText()[19], "20");
  const uint16_t eLine = static_cast<uint16_t>(bytes[0x4014] | (bytes[0x4015] << 8));
  EXPECT_LT(eLine, 0x4400);
}

using RamSizeRefusalTest = BareMachineTest;

// A size that is no power of two above 0 would make the copies' loop run for ever (an
// empty --ram came here as 0): it is refused, and the machine keeps the size it had.
TEST_F(RamSizeRefusalTest, ASizeThatCannotBeFittedIsRefusedAndChangesNothing) {
  m.setRamSize(2);
  for (const int kilobytes : {0, 3, 8, -16, 64, 1024}) {
    EXPECT_THROW(m.setRamSize(kilobytes), std::invalid_argument) << kilobytes;
    EXPECT_EQ(m.ramKilobytes(), 2) << kilobytes;
  }
  m.resetMachine();
  m.cpu.writeByte(0x4010, 0x77);
  EXPECT_EQ(m.cpu.readByte(0x4810), 0x77) << "still 2K, mirrored";
}

}  // namespace
}  // namespace zx81::test
