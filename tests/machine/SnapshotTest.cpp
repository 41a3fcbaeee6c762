// The machine's snapshot sections: every part of the state goes out and comes back, the
// add-ons' sections through the Device interface alone, and damaged or foreign snapshots
// are refused with the machine left as it was.

#include "machine/Snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/Zx81Machine.h"
#include "support/MachineRunner.h"

namespace zx81 {
namespace {

// An add-on of the test's own: answers port 0x5F with a counter that every write to it
// adds to, and keeps a byte string, so that a state lost or mixed up shows.
class CounterBoard : public Device {
 public:
  explicit CounterBoard(const char* name = "counter") : name_(name) {}
  const char* name() const override { return name_; }
  bool readsPorts() const override { return true; }
  bool writesPorts() const override { return true; }
  void readPort(uint16_t port, uint8_t& value, TState) override {
    if ((port & 0xFF) == 0x5F) value &= count;
  }
  void writePort(uint16_t port, uint8_t value, TState) override {
    if ((port & 0xFF) == 0x5F) count = static_cast<uint8_t>(count + value);
  }
  uint32_t stateVersion() const override { return 2; }
  void saveState(std::vector<uint8_t>& out) const override {
    out.push_back(count);
    out.insert(out.end(), notes.begin(), notes.end());
  }
  bool loadState(const uint8_t* data, std::size_t size, uint32_t version) override {
    if (size == 0 || version != 2 || refuse) return false;
    count = data[0];
    notes.assign(data + 1, data + size);
    return true;
  }
  uint8_t count = 0;
  std::string notes;
  bool refuse = false;

 private:
  const char* name_;
};

struct Rig {
  KeyStateTable keys{};
  test::TestHooks hooks;
  Zx81Machine machine{keys, hooks};
  explicit Rig(int ram = 16) {
    machine.romPath = "/nonexistent/zx81-snapshot-test.rom";
    machine.setRamSize(ram);
    machine.resetMachine();
  }
};

std::vector<uint8_t> encoded(const Zx81Machine& m) {
  SnapshotFile file;
  saveMachineSections(m, file.sections);
  return encodeSnapshot(file);
}

SnapshotFile decoded(const std::vector<uint8_t>& bytes) {
  SnapshotFile file;
  std::string error;
  EXPECT_TRUE(decodeSnapshot(bytes.data(), bytes.size(), file, error)) << error;
  return file;
}

// The tape the test puts in the deck, as the opener finds it again by its name.
std::shared_ptr<const Tape> testTape() {
  static const auto tape = [] {
    auto t = std::make_shared<Tape>();
    for (int i = 0; i < 40; ++i) t->append(i % 2 == 1, 1000 + 37 * i);
    return t;
  }();
  return tape;
}
const TapeOpener kOpener = [](const std::string& name, std::string& error) -> std::shared_ptr<const Tape> {
  if (name == "test.tzx") return testTape();
  error = "No such file or directory";
  return nullptr;
};

// Every field a snapshot holds, set to a value no fresh machine has.
void scramble(Zx81Machine& m) {
  Z80Registers& r = m.cpu.regs;
  uint16_t v = 0x1357;
  for (uint16_t* pair : {&r.AF, &r.BC, &r.DE, &r.HL, &r.IX, &r.IY, &r.SP, &r.PC, &r.AF_, &r.BC_, &r.DE_, &r.HL_}) {
    *pair = v;
    v = static_cast<uint16_t>(v * 3 + 0x0101);
  }
  r.interruptMode = 2;
  r.IFF1 = 0;
  r.IFF2 = 1;
  r.I = 0x1E;
  r.refreshCounter = 0x55;
  r.refreshBit7 = 0x00;
  m.cpu.tStateCounter = 1234;
  m.cpu.indexedAddress = 0xBEEF;
  m.cpu.memptr = 0xCAFE;
  m.cpu.lastFlags = FlagUpdate::FromIff2;
  for (uint32_t a = 0x4000; a < 0x10000; ++a) m.cpu.memory.bytes[a] = static_cast<uint8_t>(a * 7 + (a >> 8));
  m.cpu.memory.bytes[0] = 0x3E;
  m.cpu.memory.bytes[AddressSpace::kGuard] = 0x3E;
  MachineState& s = m.state;
  s.runMode = RunMode::StepOver;
  s.dumpAddress = 0x4321;
  s.breakpointAddress = 0x0777;
  s.pacingCounter = 7;
  s.framesSeen = 77;
  s.nmiGeneratorOn = true;
  s.scanLineCounter = 987654;
  s.displayLine = 55;
  s.lineCounter = 6;
  s.vsyncJustEnded = true;
  s.colourScheme = 2;
  s.paperColour = 0x07070707;
  s.inkColour = 0x0C0C0C0C;
  s.frameCounter = 3;
  s.displayLineInProgress = true;
  s.marginLinesLeft = 31;
  VideoState& video = m.video;
  video.vsyncActive = true;
  for (int i = 0; i < 256; ++i) video.syncAtLineEnd[i] = static_cast<uint8_t>(i % 3 == 0);
  video.vsyncChangeLine = 424242;
  video.screenBlanked = true;
  video.linePosition = 4321;
  video.pixelPosition = 4329;
  video.charactersFetched = 0x123456789ull;
  m.keyboardRows = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F};
  KeyboardReads& k = m.keyboardReads;
  for (int i = 0; i < 8; ++i) k.rowReads[i] = 1000u + i;
  k.romScans = 500;
  k.lastTakenScan = 480;
  k.lastListeningScan = 490;
  k.otherReads = 12;
  k.romHasWaited = true;
  k.debounceIdle = true;
  m.textRowTrapEnabled = false;
  m.setProgramName("games/dignut.p");
  m.tapeProblem = "the last tape was damaged";
  for (int i = 0; i < kBackBufferBytes; ++i) m.backBuffer[i] = static_cast<uint8_t>(i % 251);
  m.tapeDeck.insert(testTape(), "test.tzx");
  m.tapeDeck.seek(7);
  m.tapeDeck.play(5000);
  m.tapeDeck.sample(5000 + 30000);  // through the lead-in and some way into level 7
}

TEST(Snapshot, EveryPartOfTheStateComesBackIntoAFreshMachine) {
  Rig source;
  source.machine.resetMachine();  // the devices' clock has run through a reset
  source.machine.cpu.tStateCounter = 100;
  source.machine.resetMachine();
  scramble(source.machine);
  const std::vector<uint8_t> bytes = encoded(source.machine);

  Rig target;
  const RestoreOutcome outcome = restoreMachine(target.machine, decoded(bytes), kOpener);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_TRUE(outcome.warnings.empty());
  // What went out of the fresh machine is what came in: nothing was left behind.
  EXPECT_TRUE(encoded(target.machine) == bytes);
  const Zx81Machine& m = target.machine;
  EXPECT_EQ(m.cpu.regs.HL, source.machine.cpu.regs.HL);
  EXPECT_EQ(m.cpu.regs.AF_, source.machine.cpu.regs.AF_);
  EXPECT_EQ(m.cpu.memptr, 0xCAFE);
  EXPECT_EQ(m.cpu.lastFlags, FlagUpdate::FromIff2);
  EXPECT_EQ(m.cpu.indexedAddress, 0xBEEF);
  EXPECT_EQ(m.cpu.tStateCounter, 1234);
  EXPECT_EQ(m.cpu.memory.bytes[AddressSpace::kGuard], 0x3E);
  EXPECT_EQ(0, std::memcmp(m.cpu.memory.bytes, source.machine.cpu.memory.bytes, AddressSpace::kSize + 1));
  EXPECT_EQ(m.deviceClock(), source.machine.deviceClock());
  EXPECT_EQ(m.programName(), "games/dignut.p");
  EXPECT_FALSE(m.textRowTrapEnabled);
  EXPECT_TRUE(m.backBuffer == source.machine.backBuffer);
  EXPECT_EQ(m.keyboardReads.lastListeningScan, 490u);
  EXPECT_EQ(m.tapeDeck.name(), "test.tzx");
  EXPECT_EQ(m.tapeDeck.position(), source.machine.tapeDeck.position());
  EXPECT_TRUE(m.tapeDeck.playing());
}

TEST(Snapshot, TheRestoredMachineTakesTheSnapshotsRamProcessorAndLink) {
  Rig source(1);
  source.machine.cpuMode = CpuMode::Full;
  source.machine.tvStandard = TvStandard::Ntsc;
  source.machine.cpu.memory.bytes[0x4010] = 0x99;
  source.machine.mirrorFittedRam();
  const std::vector<uint8_t> bytes = encoded(source.machine);
  Rig target(16);
  ASSERT_TRUE(restoreMachine(target.machine, decoded(bytes), kOpener).ok);
  EXPECT_EQ(target.machine.ramKilobytes(), 1);
  EXPECT_EQ(target.machine.cpuMode, CpuMode::Full);
  EXPECT_EQ(target.machine.tvStandard, TvStandard::Ntsc);
  EXPECT_EQ(target.machine.readPort(0xFEFE) & 0x40, 0);  // the ROM would make 262-line frames
  // 1K repeats through 0x4000-0x7FFF: a write lands in every copy.
  target.machine.cpu.writeByte(0x4011, 0x42);
  EXPECT_EQ(target.machine.cpu.memory.bytes[0x4411], 0x42);
  EXPECT_EQ(target.machine.cpu.memory.bytes[0x4410], 0x99);
}

TEST(Snapshot, TheSpeedStaysTheRunningMachinesOwn) {
  Rig source;
  source.machine.state.speedSetting = kSpeedPaced;
  const std::vector<uint8_t> bytes = encoded(source.machine);
  Rig target;
  target.machine.state.speedSetting = kSpeedUnpaced;
  ASSERT_TRUE(restoreMachine(target.machine, decoded(bytes), kOpener).ok);
  EXPECT_EQ(target.machine.state.speedSetting, kSpeedUnpaced);
  EXPECT_EQ(target.machine.backBuffer[0], kUnpacedBorderColour);  // the border shows it
}

TEST(Snapshot, AGoneTapeLeavesTheDeckEmptyAndSaysSo) {
  Rig source;
  source.machine.tapeDeck.insert(testTape(), "gone.tzx");
  const std::vector<uint8_t> bytes = encoded(source.machine);
  Rig target;
  target.machine.tapeDeck.insert(testTape(), "test.tzx");
  const RestoreOutcome outcome = restoreMachine(target.machine, decoded(bytes), kOpener);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  ASSERT_EQ(outcome.warnings.size(), 1u);
  EXPECT_NE(outcome.warnings[0].find("gone.tzx"), std::string::npos) << outcome.warnings[0];
  EXPECT_NE(outcome.warnings[0].find("No such file"), std::string::npos) << outcome.warnings[0];
  EXPECT_FALSE(target.machine.tapeDeck.loaded());
}

TEST(Snapshot, AnAddOnsStateTravelsInItsOwnSection) {
  Rig source;
  auto board = std::make_unique<CounterBoard>();
  CounterBoard* sourceBoard = board.get();
  source.machine.devices().fit(std::move(board));
  source.machine.writePort(0x005F, 40);
  source.machine.writePort(0x005F, 2);
  sourceBoard->notes = "kept";
  const SnapshotFile file = decoded(encoded(source.machine));
  const SnapshotSection* section = file.find("device.counter");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->version, 2u);

  Rig target;
  auto fresh = std::make_unique<CounterBoard>();
  CounterBoard* targetBoard = fresh.get();
  target.machine.devices().fit(std::move(fresh));
  ASSERT_TRUE(restoreMachine(target.machine, file, kOpener).ok);
  EXPECT_EQ(targetBoard->notes, "kept");
  // The same behaviour after: the port reads what it read in the source machine.
  EXPECT_EQ(target.machine.readPort(0x005F), source.machine.readPort(0x005F));
  EXPECT_EQ(target.machine.readPort(0x005F), 42);
}

TEST(Snapshot, AMachineWithOtherAddOnsIsRefusedAndKeepsItsState) {
  Rig source;
  source.machine.devices().fit(std::make_unique<CounterBoard>("counter"));
  const SnapshotFile file = decoded(encoded(source.machine));

  for (const char* fitted : {"", "other"}) {
    SCOPED_TRACE(fitted);
    Rig target;
    if (*fitted != '\0') target.machine.devices().fit(std::make_unique<CounterBoard>(fitted));
    target.machine.cpu.regs.PC = 0x1234;
    const std::vector<uint8_t> before = encoded(target.machine);
    const RestoreOutcome outcome = restoreMachine(target.machine, file, kOpener);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("counter"), std::string::npos) << outcome.error;
    EXPECT_TRUE(encoded(target.machine) == before);
  }
}

TEST(Snapshot, AnAddOnThatRefusesItsStateLeavesEveryDeviceAsItWas) {
  Rig source;
  source.machine.devices().fit(std::make_unique<CounterBoard>("first"));
  source.machine.devices().fit(std::make_unique<CounterBoard>("second"));
  source.machine.writePort(0x005F, 9);
  const SnapshotFile file = decoded(encoded(source.machine));

  Rig target;
  auto first = std::make_unique<CounterBoard>("first");
  auto second = std::make_unique<CounterBoard>("second");
  CounterBoard* a = first.get();
  second->refuse = true;
  target.machine.devices().fit(std::move(first));
  target.machine.devices().fit(std::move(second));
  a->count = 5;
  target.machine.cpu.regs.PC = 0x0222;
  const std::vector<uint8_t> before = encoded(target.machine);
  const RestoreOutcome outcome = restoreMachine(target.machine, file, kOpener);
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find("second"), std::string::npos) << outcome.error;
  EXPECT_EQ(a->count, 5);
  EXPECT_TRUE(encoded(target.machine) == before);
}

// ---- damaged and foreign snapshots ----

// Rewrites the CRC after a change, so that the damage reaches the check it is for.
void sealed(std::vector<uint8_t>& bytes) {
  const uint32_t length = static_cast<uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) bytes[16 + i] = static_cast<uint8_t>(length >> (8 * i));
  const std::vector<uint8_t> body(bytes.begin(), bytes.end() - 4);
  // The CRC-32 of zlib and of PNG, bit by bit: a second implementation to check it by.
  const uint32_t crc = [&] {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : body) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
  }();
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// The offset of a section's payload in an encoded snapshot.
std::size_t payloadOf(const std::vector<uint8_t>& bytes, const std::string& name) {
  std::size_t at = kSnapshotHeaderBytes;
  while (at < bytes.size() - 4) {
    const std::size_t n = bytes[at];
    const std::string here(bytes.begin() + static_cast<long>(at + 1), bytes.begin() + static_cast<long>(at + 1 + n));
    const std::size_t length = bytes[at + 1 + n + 4] | (bytes[at + 1 + n + 5] << 8) |
                               (bytes[at + 1 + n + 6] << 16) | (static_cast<std::size_t>(bytes[at + 1 + n + 7]) << 24);
    if (here == name) return at + 1 + n + 8;
    at += 1 + n + 8 + length;
  }
  ADD_FAILURE() << "no section " << name;
  return 0;
}

struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> apply;
  const char* said;  // part of the message
};

const Damage kDamages[] = {
    {"Truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }, "truncated"},
    {"CutInsideTheHeader", [](std::vector<uint8_t>& b) { b.resize(12); }, "header"},
    {"WrongCrc", [](std::vector<uint8_t>& b) { b[b.size() / 2] ^= 0x20; }, "CRC-32"},
    {"NewerFormat",
     [](std::vector<uint8_t>& b) {
       b[8] = static_cast<uint8_t>(kSnapshotFormatVersion + 1);
       sealed(b);
     },
     "newer"},
    {"NotASnapshot", [](std::vector<uint8_t>& b) { b[0] = 'P'; }, "not a zx81 snapshot"},
    {"SectionLongerThanTheFile",
     [](std::vector<uint8_t>& b) {
       const std::size_t length = payloadOf(b, "memory") - 4;
       b[length + 3] = 0x7F;
       sealed(b);
     },
     "more than the"},
    {"NewerSection",
     [](std::vector<uint8_t>& b) {
       b[payloadOf(b, "cpu") - 8] = 9;
       sealed(b);
     },
     "newer"},
    {"RenamedSection",
     [](std::vector<uint8_t>& b) {
       b[payloadOf(b, "cpu") - 9] = 'x';  // "cpu" becomes "cpx"
       sealed(b);
     },
     "no \"cpu\""},
    {"LineCounterOutOfRange",
     [](std::vector<uint8_t>& b) {
       // runMode, dump, breakpoint, speed, pacing, framesSeen, nmi, scanLine, displayLine
       b[payloadOf(b, "machine") + 1 + 2 + 2 + 4 + 4 + 4 + 1 + 4 + 4] = 9;
       sealed(b);
     },
     "\"machine\" section is damaged"},
    {"PacingCounterThatWouldNeverRunOut",
     [](std::vector<uint8_t>& b) {
       b[payloadOf(b, "machine") + 1 + 2 + 2 + 4 + 3] = 0x80;  // the counter's sign
       sealed(b);
     },
     "\"machine\" section is damaged"},
    {"MemoryThatDoesNotInflate",
     [](std::vector<uint8_t>& b) {
       b[payloadOf(b, "memory") + 10] ^= 0xFF;
       sealed(b);
     },
     "\"memory\" section is damaged"},
    {"RamSizeOfNoMachine",
     [](std::vector<uint8_t>& b) {
       b[payloadOf(b, "shape")] = 3;
       sealed(b);
     },
     "\"shape\" section is damaged"},
};

class DamagedSnapshot : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedSnapshot, IsRefusedWithAMessageAndChangesNothing) {
  Rig source;
  scramble(source.machine);
  std::vector<uint8_t> bytes = encoded(source.machine);
  GetParam().apply(bytes);

  Rig target;
  target.machine.cpu.regs.PC = 0x0ABC;
  const std::vector<uint8_t> before = encoded(target.machine);
  SnapshotFile file;
  std::string error;
  if (decodeSnapshot(bytes.data(), bytes.size(), file, error)) {
    const RestoreOutcome outcome = restoreMachine(target.machine, file, kOpener);
    ASSERT_FALSE(outcome.ok);
    error = outcome.error;
  }
  EXPECT_NE(error.find(GetParam().said), std::string::npos) << error;
  EXPECT_TRUE(encoded(target.machine) == before);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedSnapshot, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Snapshot, TheSealUsedByTheDamageCasesIsZlibsCrc) {
  Rig rig;
  std::vector<uint8_t> bytes = encoded(rig.machine);
  const std::vector<uint8_t> original = bytes;
  sealed(bytes);
  EXPECT_TRUE(bytes == original);
}

TEST(Snapshot, TheExtensionIsRecognisedInAnyCase) {
  EXPECT_TRUE(isSnapshotPath("game.z81snap"));
  EXPECT_TRUE(isSnapshotPath("dir/GAME.Z81SNAP"));
  EXPECT_FALSE(isSnapshotPath("game.p"));
  EXPECT_FALSE(isSnapshotPath(".z81snap"));
  EXPECT_FALSE(isSnapshotPath("game.z81snap.p"));
}

}  // namespace
}  // namespace zx81
