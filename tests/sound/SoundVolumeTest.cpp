// The volume heard: the samples the audio device is given scale with it, and mute silences
// them.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/AudioOutput.h"
#include "host/HeadlessHost.h"
#include "shell/FramePacing.h"
#include "shell/SoundOutput.h"
#include "support/MachineRunner.h"
#include "support/ProcessTempDir.h"
#include "support/SharedInputs.h"
#include "support/TestAudioDevice.h"

namespace zx81 {
namespace {

class DeviceHost final : public HeadlessHost {
 public:
  int loudest = 0;
  std::unique_ptr<AudioOutput> openAudio(int, std::string&) override {
    return std::make_unique<test::TestAudioDevice>(&loudest);
  }
};

// The loudest sample heard in three seconds of the ROM's start with the sync sound.
int loudestHeard(int volume, bool muted) {
  test::MachineRunner runner;
  DeviceOptions options;
  options.sound = SoundBoards{false, false, true, false};
  runner.machine.fitAddOns(options);
  runner.reset();
  DeviceHost host;
  SoundOutput sound;
  sound.volumePercent = volume;
  sound.muted = muted;
  sound.start(runner.machine, host, "");
  uint64_t now = 1000000;
  // Three seconds of blocks of 256 lines, each due its own time later.
  for (uint32_t block = 0; block < 3 * (kTStatesPerSecond / kScanLineTStates) / 256; ++block) {
    runner.runScanLines(256);
    runner.machine.catchUpDevices();
    now += FramePacing::microsecondsOf(256);
    sound.atBlockPoint(runner.machine.deviceClock(), true, now, now);
  }
  return host.loudest;
}

TEST(SoundVolume, TheSamplesHeardScaleWithTheVolumeAndMuteSilencesThem) {
  ZX81_REQUIRE_ROM();
  const int full = loudestHeard(100, false);
  ASSERT_GT(full, 1000) << "the sync sound is heard";
  EXPECT_NEAR(loudestHeard(50, false), full / 2, 1);
  EXPECT_EQ(loudestHeard(0, false), 0);
  EXPECT_EQ(loudestHeard(100, true), 0);
}

}  // namespace
}  // namespace zx81
