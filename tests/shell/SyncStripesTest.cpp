#include "shell/SyncStripes.h"

#include <gtest/gtest.h>

#include "ShellFixture.h"

namespace zx81::testing {
namespace {

constexpr uint32_t kWidth = 320;

TEST_F(ShellTest, ASyncThatComesAndGoesShowsAsStripesOfInkAndPaper) {
  start();
  Zx81Machine& m = machine();
  state().scanLineCounter = 1000;
  // Sync on for lines 800-849 and 900-909 of the last 200 (800-999).
  for (uint32_t line = 800; line < 1000; ++line) {
    m.video.syncAtLineEnd[line & 255] = (line < 850 || (line >= 900 && line < 910)) ? 1 : 0;
  }
  m.backBuffer.fill(7);
  emulator->presentSyncOnlyFrame();
  const uint8_t ink = m.state.inkColour & 0xFF, paper = m.state.paperColour & 0xFF;
  EXPECT_EQ(host.frameMemory[0], ink);
  EXPECT_EQ(host.frameMemory[49 * kWidth + 319], ink);
  EXPECT_EQ(host.frameMemory[50 * kWidth], paper);
  EXPECT_EQ(host.frameMemory[100 * kWidth + 5], ink);
  EXPECT_EQ(host.frameMemory[110 * kWidth], paper);
  EXPECT_EQ(host.frameMemory[199 * kWidth + 319], paper);
}

TEST_F(ShellTest, ASteadySyncShowsThePictureOrTheBlankScreenAsBefore) {
  start();
  Zx81Machine& m = machine();
  state().scanLineCounter = 1000;
  m.video.syncAtLineEnd.fill(1);
  m.backBuffer.fill(7);
  emulator->presentSyncOnlyFrame();
  EXPECT_EQ(host.frameMemory[12345], 7) << "the BackBuffer, as any frame";
  m.video.screenBlanked = false;
  emulator->blankScreen();
  EXPECT_EQ(host.frameMemory[12345], m.state.inkColour & 0xFF);
}

struct FrameCounts : MachineHooks {
  int pictures = 0, syncOnly = 0;
  void presentFrame() override { ++pictures; }
  void presentSyncOnlyFrame() override { ++syncOnly; }
  void illegalInstruction() override {}
};

TEST(SyncOnlyFrames, AFrameWithoutDisplayLinesIsShownAsSyncOnly) {
  KeyStateTable keys{};
  FrameCounts hooks;
  Zx81Machine m(keys, hooks);
  const auto frame = [&](uint32_t displayLines) {
    m.state.displayLine = displayLines;
    m.readPort(0xFEFE);
    m.state.scanLineCounter += 3;
    m.writePort(0xFF, 0);
  };
  frame(0);  // frameCounter 0: shown
  EXPECT_EQ(hooks.syncOnly, 1);
  for (int i = 0; i < 3; ++i) frame(0);  // not shown
  frame(192);
  EXPECT_EQ(hooks.pictures, 1);
  EXPECT_EQ(hooks.syncOnly, 1);
}

}  // namespace
}  // namespace zx81::testing
