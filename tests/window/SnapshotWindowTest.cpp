// Snapshots in the window, on SDL's offscreen driver, through its own key and drop events:
// F5 writes a new file in the current directory, F6 goes back to it, a dropped snapshot is
// restored, F7 rewinds five emulated seconds a press.

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "host/SdlHost.h"
#include "machine/SnapshotFormat.h"
#include "shell/Emulator.h"
#include "support/ProcessTempDir.h"
#include "support/SharedInputs.h"

namespace zx81 {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kFrames = 0x4034;

uint16_t framesOf(const Zx81Machine& m) {
  return static_cast<uint16_t>(m.cpu.memory.bytes[kFrames] | (m.cpu.memory.bytes[kFrames + 1] << 8));
}

void runFor(Emulator& emulator, double seconds) {
  const uint64_t lines = static_cast<uint64_t>(seconds * kScanLinesPerSecond);
  for (uint64_t i = 0; i < lines; ++i) {
    emulator.runScanLine();
    if ((emulator.machine().state.scanLineCounter & 255) == 0) emulator.atBlockPoint();
  }
}

void push(SDL_Scancode code, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = code;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// A hot key down at a block point, as a hand holds it, and let go while the emulator
// waits for its release: the release comes from another thread, later. The window fetches
// its events at its own pace; idle() fetches them now.
void tap(SdlHost& host, Emulator& emulator, SDL_Scancode code) {
  push(code, true);
  host.idle();
  std::thread release([code] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    push(code, false);
  });
  runFor(emulator, 0.02);
  release.join();
}

class SnapshotWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ZX81_REQUIRE_ROM();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    host = SdlHost::create(SdlOptions{}, error);
    ASSERT_NE(host, nullptr) << error;
    // F5 writes into the current directory: one of the test's own.
    dir = fs::path(test::processTempDir()) / ("snapshot-window-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    previous = fs::current_path();
    fs::current_path(dir);
    options.romPath = test::sharedRomPath();
    options.snapshot.rewind = true;  // as the command line sets it for the window
  }
  void TearDown() override {
    if (!previous.empty()) fs::current_path(previous);
  }
  std::vector<fs::path> snapshotsWritten() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() == ".z81snap") found.push_back(entry.path());
    }
    return found;
  }

  std::unique_ptr<SdlHost> host;
  EmulatorOptions options;
  fs::path dir, previous;
};

TEST_F(SnapshotWindow, F5WritesANewFileAndF6GoesBackToIt) {
  Emulator emulator(*host, options);
  emulator.startUp();
  runFor(emulator, 5);
  tap(*host, emulator, SDL_SCANCODE_F5);
  runFor(emulator, 0.1);
  const std::vector<fs::path> written = snapshotsWritten();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].filename().string().rfind("zx81-", 0), 0u) << written[0];
  const uint16_t framesAtF5 = framesOf(emulator.machine());
  const uint64_t clockAtF5 = emulator.machine().deviceClock();
  // A second F5 in the same second takes another name: nothing is replaced.
  tap(*host, emulator, SDL_SCANCODE_F5);
  runFor(emulator, 3);
  EXPECT_EQ(snapshotsWritten().size(), 2u);
  EXPECT_NE(framesOf(emulator.machine()), framesAtF5);
  tap(*host, emulator, SDL_SCANCODE_F6);
  runFor(emulator, 0.02);
  // Back to the second F5's snapshot, a few blocks after the first.
  EXPECT_LT(emulator.machine().deviceClock(), clockAtF5 + kScanLinesPerSecond * kScanLineTStates);
}

TEST_F(SnapshotWindow, ADroppedSnapshotIsRestored) {
  Emulator first(*host, options);
  first.startUp();
  runFor(first, 4);
  ASSERT_TRUE(first.writeSnapshotTo((dir / "dropped.z81snap").string()));
  const uint64_t clock = first.machine().deviceClock();

  Emulator second(*host, options);
  second.startUp();
  runFor(second, 9);
  SDL_Event event{};
  event.type = SDL_DROPFILE;
  event.drop.file = SDL_strdup((dir / "dropped.z81snap").string().c_str());
  ASSERT_EQ(SDL_PushEvent(&event), 1);
  host->idle();
  runFor(second, 0.02);
  EXPECT_LT(second.machine().deviceClock(), clock + kScanLinesPerSecond * kScanLineTStates / 10);
}

TEST_F(SnapshotWindow, ThreeF7PressesGoBackAboutFifteenSeconds) {
  Emulator emulator(*host, options);
  emulator.startUp();
  runFor(emulator, 40);
  const uint16_t before = framesOf(emulator.machine());
  for (int press = 0; press < 3; ++press) {
    tap(*host, emulator, SDL_SCANCODE_F7);
    runFor(emulator, 0.05);
  }
  const uint16_t after = framesOf(emulator.machine());
  const double seconds = (static_cast<uint16_t>(after - before) & 0x7FFF) / ((3250000.0 / kScanLineTStates) / 310);
  std::printf("three F7 presses went back %.2f emulated seconds (FRAMES %u -> %u)\n", seconds, before, after);
  EXPECT_GE(seconds, 14.5);
  EXPECT_LE(seconds, 18.5);
}

}  // namespace
}  // namespace zx81
