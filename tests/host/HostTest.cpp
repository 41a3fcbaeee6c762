#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/HostileFiles.h"
#include "support/ProcessTempDir.h"
#include "host/HeadlessHost.h"
#include "host/PngWriter.h"
#include "host/VgaPalette.h"
#include "../shell/PngRead.h"

namespace zx81 {
namespace {

class CountingScript : public InputScript {
 public:
  int left;
  explicit CountingScript(int events) : left(events) {}
  bool skipToNextEvent(KeyStateTable& keys) override {
    if (left == 0) return false;
    keys[0x1E] ^= 0x80;
    --left;
    return true;
  }
};

TEST(HeadlessHost, KeyWaitsEndOnlyThroughTheScript) {
  HeadlessHost host;
  EXPECT_FALSE(host.waitForInput()) << "no script: the wait can never end";
  CountingScript script(2);
  host.inputScript = &script;
  EXPECT_TRUE(host.waitForInput());
  EXPECT_EQ(host.keyStates[0x1E], 0x80);
  EXPECT_TRUE(host.waitForInput());
  EXPECT_EQ(host.keyStates[0x1E], 0);
  EXPECT_FALSE(host.waitForInput());
}

TEST(HeadlessHost, InstallingTheKeyboardHandlerReleasesEveryKey) {
  HeadlessHost host;
  host.keyStates.fill(0x80);
  host.installKeyboardHandler();
  for (uint8_t k : host.keyStates) EXPECT_EQ(k, 0);
}

std::string tempFile(const std::string& name) {
  return (std::filesystem::path(zx81::test::processTempDir()) / name).string();
}

TEST(PngWriter, WritesEveryIndexInItsPaletteColour) {
  FrameMemory frame{};
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) frame[y * kFrameWidth + x] = static_cast<uint8_t>(x + y);
  }
  const std::string path = tempFile("host-frame.png");
  std::string error;
  ASSERT_TRUE(writePng(path, frame, error)) << error;
  const testing::RgbPicture picture = testing::readPng(path);
  ASSERT_EQ(picture.error, "");
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 200);
  for (int y = 0; y < kFrameHeight; y += 7) {
    for (int x = 0; x < kFrameWidth; ++x) {
      ASSERT_EQ(picture.at(x, y), vgaPalette()[static_cast<uint8_t>(x + y)]) << x << "," << y;
    }
  }
}

TEST(PngWriter, AFailedWriteSaysSoAndKeepsTheOldFile) {
  FrameMemory frame{};
  std::string error;
  EXPECT_FALSE(writePng("/nonexistent-dir/x.png", frame, error));
  EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);

  // The picture goes to a temporary file beside the target first; when writing it fails
  // (here at the file size limit), the old file stays as it was.
  const std::string path = tempFile("host-old.png");
  std::ofstream(path) << "old";
  {
    zx81::test::ScopedFileSizeLimit limit(100);
    EXPECT_FALSE(writePng(path, frame, error));
  }
  EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
  std::ifstream in(path);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "old");
}

}  // namespace
// The pacing tick: 768 scan lines of 207 T-states at 3.25 MHz, 48.9157 ms.
TEST(HostTick, TicksEvery48Point916Milliseconds) {
  EXPECT_EQ(tickAt(0), 0);
  EXPECT_EQ(tickAt(48'915'691), 0);
  EXPECT_EQ(tickAt(48'915'692), 1);
  EXPECT_EQ(tickAt(10'000'000'000ull), 204);  // 204.43 in ten seconds
  EXPECT_EQ(tickAt(65536ull * 48'915'692 + 5), 0) << "the low 16 bits wrap";
}

}  // namespace zx81
