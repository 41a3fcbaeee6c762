// ZX81 programs of our own playing through each sound maker, recorded as --record-sound
// records them, and the recording measured: the notes in order, at their pitch and length.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "host/HeadlessHost.h"
#include "machine/devices/sound/AyBoard.h"
#include "machine/devices/sound/SyncSound.h"
#include "machine/devices/sound/TapeSound.h"
#include "machine/tape/Zx81TapeEncoding.h"
#include "shell/SoundOutput.h"
#include "sound/SoundMeasures.h"
#include "sound/WavRead.h"
#include "support/MachineRunner.h"
#include "support/TempDir.h"

namespace zx81 {
namespace {

using test::measuredFrequency;

std::vector<uint8_t> fixture(const std::string& name) {
  std::ifstream in(std::string(ZX81_SOUND_FIXTURE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

constexpr double kRate = kSoundSampleRate;

// A booted ZX81 with the given sound makers, recording from the moment its program starts.
struct SoundRun {
  test::MachineRunner runner;
  HeadlessHost host;
  SoundOutput sound;
  test::TempDir dir;
  std::string path = dir.file("out.wav");
  uint64_t firstSample = 0;

  SoundRun(const SoundBoards& boards, int ramKilobytes) {
    runner.machine.setRamSize(ramKilobytes);
    DeviceOptions options;
    options.sound = boards;
    runner.machine.fitAddOns(options);
    runner.reset();
    runner.runFrames(200);  // the ROM has cleared the memory and shows its cursor
    sound.start(runner.machine, host, path);
    firstSample = soundUnits(runner.machine.deviceClock()) / kSoundUnitsPerSample;
  }

  // Runs the code (if any) from its address for the given emulated seconds, block by block as the
  // main loop does, and returns the recording.
  std::vector<int32_t> play(const std::vector<uint8_t>& code, uint16_t address, double seconds) {
    Zx81Machine& m = runner.machine;
    if (!code.empty()) {
      std::memcpy(m.cpu.memory.bytes + address, code.data(), code.size());
      m.mirrorFittedRam();
      m.cpu.regs.PC = address;
    }
    const auto blocks = static_cast<uint64_t>(seconds * (kTStatesPerSecond / kScanLineTStates) / 256) + 1;
    for (uint64_t b = 0; b < blocks; ++b) {
      runner.runScanLines(256);
      m.catchUpDevices();
      sound.atBlockPoint(m.deviceClock(), false, 0, 0);
    }
    sound.finish(m);
    const test::WavContents wav = test::readWav(path);
    EXPECT_TRUE(wav.ok);
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    return wav.samples;
  }
};

constexpr uint16_t kScalePeriods[8] = {194, 173, 154, 145, 130, 115, 103, 97};
constexpr double kNoteSeconds = 0.2;

void expectScale(const std::vector<int32_t>& s, double chipClock) {
  const double note = kNoteSeconds * kRate;
  ASSERT_GT(s.size(), 10 * note);
  for (int k = 0; k < 8; ++k) {
    const auto from = static_cast<std::size_t>((k + 0.2) * note);
    const auto to = static_cast<std::size_t>((k + 0.8) * note);
    const double expected = chipClock / (16.0 * kScalePeriods[k]);
    EXPECT_NEAR(measuredFrequency(s, kRate, from, to), expected, expected * 0.005) << "note " << k;
  }
  // Each note lasts its 0.2 s: the last one still sounds just before 1.6 s, and all is
  // quiet just after.
  const auto lastEnd = static_cast<std::size_t>(8 * note);
  EXPECT_GT(measuredFrequency(s, kRate, lastEnd - 500, lastEnd - 20), 0);
  const auto quiet = std::minmax_element(s.begin() + static_cast<std::ptrdiff_t>(lastEnd + 100),
                                         s.begin() + static_cast<std::ptrdiff_t>(9 * note));
  EXPECT_EQ(*quiet.first, *quiet.second);
}

TEST(SoundPrograms, AScaleOnTheZonxPortsIsRecordedNoteByNote) {
  ZX81_REQUIRE_ROM();
  SoundRun run(SoundBoards{true, false, false, false}, 16);
  const auto s = run.play(fixture("zonxscale.bin"), 0x7000, 2.0);
  expectScale(s, ZonxBoard::kClockHz);
}

TEST(SoundPrograms, TwoBoardsAreMixedSampleBySampleAndEverySampleIsRecordedOnce) {
  ZX81_REQUIRE_ROM();
  // The same machine each time, the boards change nothing the processor sees: the ROM's
  // SLOW-mode picture (the sync's buzz) with a tone and noise set on the chip beforehand.
  const auto record = [](const SoundBoards& boards, uint64_t* expected) {
    SoundRun run(boards, 16);
    Zx81Machine& m = run.runner.machine;
    for (const auto& [reg, value] : {std::pair<uint8_t, uint8_t>{0, 90}, {6, 7}, {7, 0x36}, {8, 13}}) {
      m.writePort(0xCF, reg);
      m.writePort(0x0F, value);
    }
    const std::vector<uint8_t> nothing{m.cpu.memory.bytes[m.cpu.regs.PC]};
    auto samples = run.play(nothing, m.cpu.regs.PC, 1.0);
    if (expected != nullptr) {
      *expected = soundUnits(run.runner.machine.deviceClock()) / kSoundUnitsPerSample - run.firstSample;
    }
    return samples;
  };
  uint64_t expected = 0;
  const auto both = record(SoundBoards{true, false, true, false}, &expected);
  const auto zonx = record(SoundBoards{true, false, false, false}, nullptr);
  const auto sync = record(SoundBoards{false, false, true, false}, nullptr);
  // The run ends at a block point whose samples were already taken: none comes twice.
  EXPECT_EQ(both.size(), expected);
  ASSERT_EQ(zonx.size(), both.size());
  ASSERT_EQ(sync.size(), both.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < both.size(); ++i) {
    if (both[i] != std::clamp(zonx[i] + sync[i], -32768, 32767)) ++differing;
  }
  EXPECT_EQ(differing, 0u);
  // Both boards were heard.
  EXPECT_NE(*std::min_element(zonx.begin(), zonx.end()), *std::max_element(zonx.begin(), zonx.end()));
  EXPECT_NE(*std::min_element(sync.begin(), sync.end()), *std::max_element(sync.begin(), sync.end()));
}

TEST(SoundPrograms, AScaleOnTheQuicksilvaAddressesIsRecordedNoteByNote) {
  ZX81_REQUIRE_ROM();
  SoundRun run(SoundBoards{false, true, false, false}, 16);
  const auto s = run.play(fixture("qsscale.bin"), 0x7000, 2.0);
  // Its own 1.6 MHz clock: every note a little flatter than on the ZonX.
  expectScale(s, QuicksilvaBoard::kClockHz);
}

TEST(SoundPrograms, TheZonxProgramIsSilentOnAQuicksilvaBoardAndTheOtherWayRound) {
  ZX81_REQUIRE_ROM();
  for (const bool zonx : {true, false}) {
    SoundRun run(SoundBoards{!zonx, zonx, false, false}, 16);
    const auto s = run.play(fixture(zonx ? "zonxscale.bin" : "qsscale.bin"), 0x7000, 1.0);
    const auto range = std::minmax_element(s.begin(), s.end());
    EXPECT_EQ(*range.first, *range.second) << (zonx ? "zonx program" : "quicksilva program");
  }
}

TEST(SoundPrograms, AOneBitToneOnTheSyncSignalOfA1kMachineInFastModeHasItsPitch) {
  ZX81_REQUIRE_ROM();
  SoundRun run(SoundBoards{false, false, true, false}, 1);
  const auto s = run.play(fixture("synctone.bin"), 0x4200, 1.5);
  const double expected = 3250000.0 / 3221;
  EXPECT_NEAR(measuredFrequency(s, kRate, 4410, 4410 + 44100), expected, expected * 0.005);
  // On for 13 + 13 × 123 of the 3,221 T-states.
  double mean = 0;
  for (std::size_t i = 4410; i < 4410 + 44100; ++i) mean += s[i];
  mean /= 44100;
  EXPECT_NEAR(mean / SyncSound::kOnLevel, (13.0 + 13 * 123) / 3221, 0.01);
}

TEST(SoundPrograms, TheSyncSignalOfTheRomsOwnPictureIsA50HzBuzz) {
  ZX81_REQUIRE_ROM();
  SoundRun run(SoundBoards{false, false, true, false}, 16);
  // A program that only returns to the ROM's idle loop: wait where the ROM is.
  Zx81Machine& m = run.runner.machine;
  const std::vector<uint8_t> nothing{m.cpu.memory.bytes[m.cpu.regs.PC]};
  const auto s = run.play(nothing, m.cpu.regs.PC, 2.0);
  // A frame of 310 scan lines of 207 T-states.
  const double frameRate = 3250000.0 / (310 * kScanLineTStates);
  EXPECT_NEAR(measuredFrequency(s, kRate, 0, 88200), frameRate, frameRate * 0.005);
}

// The machine's own empty program as SAVE would send it, loaded back through the ROM in
// real time: the sound holds the tape's pulses (about 150 us on, 150 us off) while the
// ROM reads them, and nothing when the tape is not among the sound makers.
TEST(SoundPrograms, ARealTimeLoadIsHeardWithTheTapeBoard) {
  ZX81_REQUIRE_ROM();
  for (const bool tapeBoard : {true, false}) {
    SoundRun run(SoundBoards{false, false, false, tapeBoard}, 16);
    Zx81Machine& m = run.runner.machine;
    const uint16_t eLine = static_cast<uint16_t>(m.cpu.memory.bytes[0x4014] | m.cpu.memory.bytes[0x4015] << 8);
    Tape tape;
    const std::vector<uint8_t> name{57, 56 | 0x80};  // "TS"
    appendZx81Recording(tape, name, m.cpu.memory.bytes + 0x4009, eLine - 0x4009u);
    m.tapeDeck.insert(std::make_shared<Tape>(std::move(tape)), "ts.tape");
    m.realTimeTape = true;
    run.runner.type("J^P^P\n");  // LOAD ""
    const std::vector<int32_t> s = run.play({}, 0, 8.0);
    std::vector<std::size_t> edges;
    for (std::size_t i = 1; i < s.size(); ++i) {
      if (s[i - 1] < TapeSound::kSignalLevel / 2 && s[i] >= TapeSound::kSignalLevel / 2) edges.push_back(i);
    }
    if (!tapeBoard) {
      EXPECT_TRUE(edges.empty());
      continue;
    }
    ASSERT_GT(edges.size(), 1000u);
    std::size_t withinBurst = 0;
    for (std::size_t k = 1; k < edges.size(); ++k) {
      const std::size_t gap = edges[k] - edges[k - 1];
      withinBurst += gap >= 12 && gap <= 15;  // 300 us: 13.2 samples
    }
    EXPECT_GT(static_cast<double>(withinBurst) / static_cast<double>(edges.size() - 1), 0.6);
  }
}

}  // namespace
}  // namespace zx81
