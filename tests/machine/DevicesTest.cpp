// The way add-ons reach the machine: ports, watched memory writes and the clock they run
// on, with a device of the test's own; and the bare machine, which pays nothing for them.

#include "MachineTestSupport.h"

namespace zx81::test {
namespace {

// Answers port 0x1F with its low bits pulled down, watches 0x7FFE-0x7FFF, and records.
class RecordingDevice : public Device {
 public:
  const char* name() const override { return "recording"; }
  bool readsPorts() const override { return true; }
  bool writesPorts() const override { return true; }
  std::vector<AddressWindow> writeWindows() const override { return {{0x7FFE, 0x7FFF}}; }
  void reset(TState now) override { resets.push_back(now); }
  void readPort(uint16_t port, uint8_t& value, TState now) override {
    if ((port & 0xFF) == 0x1F) value &= 0xF0;
    lastRead = now;
  }
  void writePort(uint16_t port, uint8_t value, TState) override { portWrites.push_back({port, value}); }
  void writeMemory(uint16_t address, uint8_t value, TState) override { memoryWrites.push_back({address, value}); }

  std::vector<TState> resets;
  TState lastRead = 0;
  std::vector<std::pair<uint16_t, uint8_t>> portWrites;
  std::vector<std::pair<uint16_t, uint8_t>> memoryWrites;
};

class DevicesTest : public BareMachineTest {
 protected:
  RecordingDevice* fit() {
    auto device = std::make_unique<RecordingDevice>();
    RecordingDevice* d = device.get();
    m.fitDevice(std::move(device));
    return d;
  }
  // Runs one instruction from 0x4000.
  void run(const std::vector<uint8_t>& code) {
    poke(0x4000, code);
    m.cpu.regs.PC = 0x4000;
    m.cpu.runInstruction();
  }
};

TEST_F(DevicesTest, TheBareMachineStoresEveryWriteDirectly) {
  EXPECT_EQ(m.cpu.directWriteSpan, 0xE000u);
  EXPECT_TRUE(m.devices().empty());
}

TEST_F(DevicesTest, ADeviceAnswersOddPortsAndSeesEvenOnesAfterTheZx81) {
  RecordingDevice* d = fit();
  EXPECT_EQ(m.readPort(0x001F), 0xF0);
  EXPECT_EQ(m.readPort(0x003F), 0xFF);  // a port it does not decode
  m.keyboardRows.fill(0xFF);
  EXPECT_EQ(m.readPort(0xFEFE), 0x7F);  // the keyboard as before
  m.writePort(0x12CF, 0x07);
  ASSERT_EQ(d->portWrites.size(), 1u);
  EXPECT_EQ(d->portWrites[0], (std::pair<uint16_t, uint8_t>{0x12CF, 0x07}));
}

TEST_F(DevicesTest, WritesInAWatchedWindowReachTheDeviceAndStillLandInRam) {
  RecordingDevice* d = fit();
  m.cpu.regs.A = 0x42;
  m.cpu.regs.HL = 0xABCD;
  run({0x32, 0xFE, 0x7F});  // LD (0x7FFE),A
  run({0x22, 0xFD, 0x7F});  // LD (0x7FFD),HL: 0x7FFD outside, 0x7FFE inside
  run({0x32, 0x00, 0x60});  // LD (0x6000),A: below the window, stored directly
  run({0x32, 0x00, 0x90});  // LD (0x9000),A: above it, through the device path
  const std::vector<std::pair<uint16_t, uint8_t>> expected = {{0x7FFE, 0x42}, {0x7FFE, 0xAB}};
  EXPECT_EQ(d->memoryWrites, expected);
  EXPECT_EQ(mem(0x7FFD), 0xCD);
  EXPECT_EQ(mem(0x7FFE), 0xAB);
  EXPECT_EQ(mem(0x6000), 0x42);
  EXPECT_EQ(mem(0x9000), 0x42);
  run({0x32, 0x00, 0x10});  // LD (0x1000),A: the ROM stays unwritten
  EXPECT_NE(mem(0x1000), 0x42);
}

// A register read back at a memory address: the processor's own reads see it, after the
// write that stored the data there and after a reset.
TEST_F(DevicesTest, TheQuicksilvaBoardsRegisterReadsBackAt7ffe) {
  DeviceOptions options;
  options.sound.zonx = false;
  options.sound.quicksilva = true;
  m.fitAddOns(options);
  m.cpu.regs.A = 0x01;
  run({0x32, 0xFF, 0x7F});  // LD (0x7FFF),A: select register 1, the coarse tune of A
  m.cpu.regs.A = 0xF3;
  run({0x32, 0xFE, 0x7F});  // LD (0x7FFE),A: four bits of it kept
  m.cpu.regs.A = 0;
  run({0x3A, 0xFE, 0x7F});  // LD A,(0x7FFE)
  EXPECT_EQ(m.cpu.regs.A, 0x03);
  m.cpu.regs.A = 0x55;
  run({0x32, 0xFF, 0x7F});  // LD (0x7FFF),A: no register selected; 0x7FFF itself is RAM
  run({0x3A, 0xFE, 0x7F});
  EXPECT_EQ(m.cpu.regs.A, 0xFF);
  EXPECT_EQ(mem(0x7FFF), 0x55);
  m.resetMachine();
  EXPECT_EQ(mem(0x7FFE), 0x00) << "register 0 of the reset chip";
}

TEST_F(DevicesTest, WithLittleRamAWatchedWriteStillReachesEveryCopy) {
  m.setRamSize(1);
  m.resetMachine();
  RecordingDevice* d = fit();
  m.cpu.regs.A = 0x5A;
  run({0x32, 0xFF, 0x7F});  // LD (0x7FFF),A: the last byte of the 1K, seen 16 times
  EXPECT_EQ(d->memoryWrites.size(), 1u);
  EXPECT_EQ(mem(0x43FF), 0x5A);
  EXPECT_EQ(mem(0xFFFF), 0x5A);
}

TEST_F(DevicesTest, TheDeviceClockGoesOnThroughResets) {
  RecordingDevice* d = fit();
  runScanLines(100);
  const TState before = m.deviceClock();
  EXPECT_GE(before, 100u * kScanLineTStates);
  m.resetMachine();
  ASSERT_EQ(d->resets.size(), 2u);  // fitted, then the reset
  EXPECT_GE(d->resets[1], before);
  runScanLines(10);
  m.readPort(0x001F);
  EXPECT_GE(d->lastRead, before + 10 * kScanLineTStates);
}

}  // namespace
}  // namespace zx81::test
