// A run restored from a snapshot taken at a block point goes on exactly as the run that
// never stopped: same picture, same memory, same FRAMES, same whole state.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestHost.h"
#include "machine/Snapshot.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/TapeFiles.h"
#include "shell/Autoload.h"
#include "shell/Emulator.h"
#include "shell/SnapshotFiles.h"
#include "support/ProcessTempDir.h"
#include "support/SharedInputs.h"
#include "tape/TapeTestSupport.h"

namespace zx81::testing {
namespace {

constexpr uint64_t kBlocksPerSecond = (kTStatesPerSecond / kScanLineTStates) / 256;  // 61 blocks: 0.999 s
constexpr uint16_t kFrames = 0x4034;

struct Leg {
  int code = -1;
  std::vector<uint8_t> snapshot;  // written by --snapshot-save at the end
  FrameMemory screen{};
  std::vector<uint8_t> memory;
  uint16_t frames = 0;
  bool tapePlaying = false;
  uint64_t tapePosition = 0;
};

std::string tempPath(const std::string& name) { return zx81::test::processTempDir() + name; }

// Runs an emulator for blocks 256-line blocks, typing keys, from a snapshot when one is given.
Leg runLeg(EmulatorOptions options, uint64_t blocks, const std::vector<KeyStroke>& keys,
           const std::vector<uint8_t>* from, const std::string& name) {
  TestHost host;
  host.idlesPerTick = 1;  // paced runs wait for a tick that comes at once
  options.runForLines = blocks * 256;
  options.snapshot.savePath = tempPath(name + ".z81snap");
  std::filesystem::remove(options.snapshot.savePath);
  if (from != nullptr) {
    auto file = std::make_shared<SnapshotFile>();
    std::string error;
    EXPECT_TRUE(decodeSnapshot(from->data(), from->size(), *file, error)) << error;
    options.snapshot.loaded = file;
  }
  std::unique_ptr<KeyScript> script;
  if (!keys.empty()) script = std::make_unique<KeyScript>(keys);
  Emulator emulator(host, options, script.get());
  Leg leg;
  leg.code = emulator.run();
  leg.snapshot = test::readBytes(options.snapshot.savePath);
  leg.screen = host.frameMemory;
  const uint8_t* m = emulator.machine().cpu.memory.bytes;
  leg.memory.assign(m, m + AddressSpace::kSize);
  leg.frames = static_cast<uint16_t>(m[kFrames] | (m[kFrames + 1] << 8));
  leg.tapePlaying = emulator.machine().tapeDeck.playing();
  leg.tapePosition = emulator.machine().tapeDeck.position();
  return leg;
}

struct Scenario {
  const char* name;
  const char* sample;      // needed from ../shared/programs, or ""
  uint64_t takenAtBlocks;  // T
  uint64_t furtherBlocks;  // S
};

// 5 LET A=0 / 10 LET A=A+1 / 20 SCROLL / 30 PRINT A / 40 GOTO 10, RUN: SLOW mode, the
// picture changing all the time.
const char* kSlowCounter = "5la=0\\n10la=a+1\\n20b\\n30pa\\n40g10\\nr\\n";

const Scenario kScenarios[] = {
    {"DignutRunning", "dignut.p", 12 * kBlocksPerSecond, 4 * kBlocksPerSecond},
    {"SlowBasic", "", 30 * kBlocksPerSecond, 3 * kBlocksPerSecond + 17},
    {"RealTimeTapeHalfway", "frogging.p", 14 * kBlocksPerSecond, 16 * kBlocksPerSecond},
    {"SlowBasicOn1K", "", 30 * kBlocksPerSecond, 3 * kBlocksPerSecond},
};

struct Case {
  Scenario scenario;
  CpuMode cpu;
  bool paced;
};

class SnapshotRoundTrip : public ::testing::TestWithParam<Case> {
 protected:
  EmulatorOptions options;
  std::vector<KeyStroke> keys;

  void SetUp() override {
    ZX81_REQUIRE_ROM();
    const Case& c = GetParam();
    if (*c.scenario.sample != '\0') ZX81_REQUIRE_SAMPLE(c.scenario.sample);
    options.romPath = test::sharedRomPath();
    options.cpuMode = c.cpu;
    options.paced = c.paced;
    const std::string name = c.scenario.name;
    if (name == "DignutRunning") {
      options.programName = test::sampleProgramPath("dignut.p");
      keys = autoloadStrokes();
    } else if (name == "RealTimeTapeHalfway") {
      // The sample recorded onto a tape, loaded through the ROM at the cassette's speed.
      const std::string tape = tempPath("snapshot-frogging.tzx");
      std::filesystem::remove(tape);
      std::string error;
      auto recorder = openTapeRecorder(tape, error);
      const std::vector<uint8_t> bytes = test::readBytes(test::sampleProgramPath("frogging.p"));
      ASSERT_TRUE(recorder && recorder->record(zx81NameOf("FROGGING"), bytes.data(), bytes.size(), error))
          << error;
      options.programName = tape;
      options.realTimeTape = true;
      keys = autoloadStrokes();
    } else {
      if (name == "SlowBasicOn1K") options.ramKilobytes = 1;
      keys = parseKeyScript(kSlowCounter).strokes;
    }
  }
};

TEST_P(SnapshotRoundTrip, RestoredRunEqualsTheRunThatWentOn) {
  const Case& c = GetParam();
  const Scenario& s = c.scenario;
  const std::string tag = std::string(s.name) + (c.cpu == CpuMode::Full ? "-full" : "-strict") +
                          (c.paced ? "-paced" : "");
  const Leg whole = runLeg(options, s.takenAtBlocks + s.furtherBlocks, keys, nullptr, tag + "-whole");
  const Leg first = runLeg(options, s.takenAtBlocks, keys, nullptr, tag + "-first");
  ASSERT_EQ(first.code, 0);
  ASSERT_FALSE(first.snapshot.empty());
  // A fresh emulator, told nothing of the program, the tape or the typing.
  EmulatorOptions bare;
  bare.romPath = options.romPath;
  bare.cpuMode = c.cpu;
  bare.paced = c.paced;
  bare.ramKilobytes = options.ramKilobytes;
  bare.realTimeTape = options.realTimeTape;
  const Leg second = runLeg(bare, s.furtherBlocks, {}, &first.snapshot, tag + "-second");
  ASSERT_EQ(second.code, 0);

  // The runs part: the picture or the memory changed between T and T + S.
  EXPECT_TRUE(first.screen != whole.screen || first.memory != whole.memory);
  EXPECT_EQ(second.frames, whole.frames);
  EXPECT_TRUE(second.screen == whole.screen) << "the pictures differ";
  EXPECT_EQ(second.memory, whole.memory);
  EXPECT_TRUE(second.snapshot == whole.snapshot) << "the whole states differ";
  if (std::string(s.name) == "RealTimeTapeHalfway") {
    EXPECT_TRUE(first.tapePlaying) << "the snapshot was not taken while the tape played";
    EXPECT_GT(first.tapePosition, 5 * kTapeTStatesPerSecond);
    EXPECT_EQ(second.tapePosition, whole.tapePosition);
  }
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (const Scenario& s : kScenarios) {
    for (const CpuMode cpu : {CpuMode::Strict, CpuMode::Full}) {
      for (const bool paced : {false, true}) cases.push_back({s, cpu, paced});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Machines, SnapshotRoundTrip, ::testing::ValuesIn(allCases()),
                         [](const auto& info) {
                           return std::string(info.param.scenario.name) +
                                  (info.param.cpu == CpuMode::Full ? "_Full" : "_Strict") +
                                  (info.param.paced ? "_Paced" : "_Unpaced");
                         });

}  // namespace
}  // namespace zx81::testing
