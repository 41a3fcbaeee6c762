// ZX81 programs of our own playing through each sound maker, recorded as --record-sound
// records them, and the recording measured: the notes in order, at their pitch and length.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/HeadlessHost.h"
#include "machine/devices/sound/AyBoard.h"
#include "machine/devices/sound/SyncSound.h"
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

  // Runs the code from its address for the given emulated seconds, block by block as the
  // main loop does, and returns the recording.
  std::vector<int32_t> play(const std::vector<uint8_t>& code, uint16_t address, double seconds) {
    Zx81Machine& m = runner.machine;
    std::memcpy(m.cpu.memory.bytes + address, code.data(), code.size());
    m.mirrorFittedRam();
    m.cpu.regs.PC = address;
    const auto blocks = static_cast<uint64_t>(seconds * 15625 / 256) + 1;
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
  SoundRun run(SoundBoards{true, false, false}, 16);
  const auto s = run.play(fixture("zonxscale.bin"), 0x7000, 2.0);
  expectScale(s, ZonxBoard::kClockHz);
}

TEST(SoundPrograms, AScaleOnTheQuicksilvaAddressesIsRecordedNoteByNote) {
  ZX81_REQUIRE_ROM();
  SoundRun run(SoundBoards{false, true, false}, 16);
  const auto s = run.play(fixture("qsscale.bin"), 0x7000, 2.0);
  // Its own 1.6 MHz clock: every note a little flatter than on the ZonX.
  expectScale(s, QuicksilvaBoard::kClockHz);
}

TEST(SoundPrograms, TheZonxProgramIsSilentOnAQuicksilvaBoardAndTheOtherWayRound) {
  ZX81_REQUIRE_ROM();
  for (const bool zonx : {true, false}) {
    SoundRun run(SoundBoards{!zonx, zonx, false}, 16);
    const auto s = run.play(fixture(zonx ? "zonxscale.bin" : "qsscale.bin"), 0x7000, 1.0);
    const auto range = std::minmax_element(s.begin(), s.end());
    EXPECT_EQ(*range.first, *range.second) << (zonx ? "zonx program" : "quicksilva program");
  }
}

TEST(SoundPrograms, AOneBitToneOnTheSyncSignalOfA1kMachineInFastModeHasItsPitch) {
  ZX81_REQUIRE_ROM();
  SoundRun run(SoundBoards{false, false, true}, 1);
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
  SoundRun run(SoundBoards{false, false, true}, 16);
  // A program that only returns to the ROM's idle loop: wait where the ROM is.
  Zx81Machine& m = run.runner.machine;
  const std::vector<uint8_t> nothing{m.cpu.memory.bytes[m.cpu.regs.PC]};
  const auto s = run.play(nothing, m.cpu.regs.PC, 2.0);
  // A frame of 310 scan lines of 208 T-states.
  const double frameRate = 3250000.0 / (310 * 208);
  EXPECT_NEAR(measuredFrequency(s, kRate, 0, 88200), frameRate, frameRate * 0.005);
}

}  // namespace
}  // namespace zx81
