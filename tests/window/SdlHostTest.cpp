// The window host itself, on SDL's offscreen driver (asked for by name, so that no display
// is needed): the scale it chooses, a file dropped on it, and a dropped program loaded by
// the emulator around it.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "host/SdlHost.h"
#include "shell/Emulator.h"
#include "support/KeyPrograms.h"
#include "support/MachineRunner.h"
#include "support/ProcessTempDir.h"
#include "support/ScreenReader.h"

namespace zx81 {
namespace {

namespace fs = std::filesystem;

struct ScaleCase {
  int requested, width, height, chosen;
  bool noted;
};

class WindowScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(WindowScaleTest, FitsTheUsableArea) {
  const ScaleCase& c = GetParam();
  std::string note;
  EXPECT_EQ(chooseWindowScale(c.requested, c.width, c.height, note), c.chosen);
  EXPECT_EQ(!note.empty(), c.noted) << note;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowScaleTest,
    ::testing::Values(ScaleCase{0, 1024, 768, 3, false},   // 960 x 600
                      ScaleCase{0, 1920, 1040, 5, false},  // a desktop with a panel
                      ScaleCase{0, 1280, 720, 3, false},   // 720 / 200 = 3.6
                      ScaleCase{0, 300, 150, 1, false},    // never below 1
                      ScaleCase{2, 1024, 768, 2, false},
                      ScaleCase{3, 1024, 768, 3, false},
                      ScaleCase{4, 1024, 768, 3, true},
                      ScaleCase{32, 1024, 768, 3, true}));

class OffscreenSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    host = SdlHost::create(SdlOptions{}, error);
    ASSERT_NE(host, nullptr) << error;
  }
  static void drop(const std::string& path) {
    SDL_Event event{};
    event.type = SDL_DROPFILE;
    event.drop.file = SDL_strdup(path.c_str());
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  std::unique_ptr<SdlHost> host;
};

TEST_F(OffscreenSdl, ADroppedFileIsHandedOutOnce) {
  host->setGraphicsMode();
  EXPECT_EQ(host->takeDroppedFile(), "");
  drop("/some/where/GAME.P");
  host->idle();  // fetches the events
  EXPECT_EQ(host->takeDroppedFile(), "/some/where/GAME.P");
  EXPECT_EQ(host->takeDroppedFile(), "");
}

TEST_F(OffscreenSdl, OfSeveralDroppedFilesTheLastIsLoaded) {
  host->setGraphicsMode();
  drop("ONE.P");
  drop("TWO.P");
  host->idle();
  EXPECT_EQ(host->takeDroppedFile(), "TWO.P");
}

TEST_F(OffscreenSdl, TheFullscreenToggleNeedsAWindow) {
  EXPECT_FALSE(host->toggleFullscreen());
  host->setGraphicsMode();
  EXPECT_TRUE(host->toggleFullscreen());
  EXPECT_TRUE(host->toggleFullscreen());
}

// A program that saved itself from its own line, made with the ROM; dropped on the window,
// it is loaded and runs without a key from the user.
TEST_F(OffscreenSdl, ADroppedSelfStartingProgramRuns) {
  ZX81_REQUIRE_ROM();
  const fs::path dir = fs::path(test::processTempDir()) / "drop";
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    test::MachineRunner maker;
    maker.machine.programDirectory = dir.string();
    ASSERT_TRUE(maker.runUntil([&] { return maker.screenText()[23] == "k"; }, 300));
    maker.type("10S\"DROP\"\n");      // 10 SAVE "DROP"
    maker.type("20P\"DROP RAN\"\n");  // 20 PRINT "DROP RAN"
    maker.type("R\n");
    ASSERT_TRUE(maker.runUntil([&] { return fs::exists(dir / "DROP.P"); }, 600));
  }
  EmulatorOptions options;
  options.romPath = test::sharedRomPath();
  options.runForLines = 9 * kScanLinesPerSecond;
  Emulator emulator(*host, options);
  drop((dir / "DROP.P").string());
  EXPECT_EQ(emulator.run(), 0);
  EXPECT_EQ(emulator.machine().programName(), (dir / "DROP.P").string());
  const std::vector<std::string> lines = test::readScreenText(emulator.machine());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "DROP RAN") << test::joinScreenText(lines);
}

// Runs the emulator's main loop for some emulated seconds.
void runFor(Emulator& emulator, double seconds) {
  const uint64_t lines = static_cast<uint64_t>(seconds * kScanLinesPerSecond);
  for (uint64_t i = 0; i < lines; ++i) {
    emulator.runScanLine();
    if ((emulator.machine().state.scanLineCounter & 255) == 0) emulator.atBlockPoint();
  }
}

void pushKey(SDL_Scancode code, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = code;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// Taps of no length at all, as a key repeat or a fast typist gives them, all fetched in
// one go: each reaches the ZX81 once, in order, doubled letters too.
TEST_F(OffscreenSdl, TapsShorterThanAScanAreNeitherLostNorDoubled) {
  ZX81_REQUIRE_ROM();
  EmulatorOptions options;
  options.romPath = test::sharedRomPath();
  Emulator emulator(*host, options);
  emulator.startUp();
  runFor(emulator, 3.5);  // to the ROM's K cursor
  // PRINT "AABBCCD"
  const SDL_Scancode taps[] = {SDL_SCANCODE_P, SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_A,
                               SDL_SCANCODE_A, SDL_SCANCODE_B,          SDL_SCANCODE_B,
                               SDL_SCANCODE_C, SDL_SCANCODE_C,          SDL_SCANCODE_D,
                               SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_RETURN};
  for (SDL_Scancode code : taps) {
    pushKey(code, true);
    pushKey(code, false);
  }
  runFor(emulator, 6);
  const std::vector<std::string> lines = test::readScreenText(emulator.machine());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "AABBCCD") << test::joinScreenText(lines);
}

// A program that polls its own half-row with the display off reads a window key down for
// as long as it is held, and a tap of no length at least once, briefly: never the second
// the ROM's editor would have been given.
TEST_F(OffscreenSdl, APollingProgramReadsAKeyAsLongAsItIsHeld) {
  ZX81_REQUIRE_ROM();
  struct Hold {
    double seconds;  // between the press and the release; 0: both fetched in one go
    double least, most;
  };
  for (const Hold hold : {Hold{0, 1e-4, 0.1}, Hold{1.0, 0.95, 1.05}}) {
    SCOPED_TRACE(hold.seconds);
    EmulatorOptions options;
    options.romPath = test::sharedRomPath();
    options.paced = false;
    Emulator emulator(*host, options);
    emulator.startUp();
    test::runEmulatorFor(emulator, 3.5);
    test::startKeyProgram(emulator.machine(), "keypoll");
    test::runEmulatorFor(emulator, 0.1);
    // Each change fetched at once (the window fetches its events at host-time intervals,
    // which unpaced are long stretches of emulated time).
    pushKey(SDL_SCANCODE_Q, true);
    if (hold.seconds > 0) {
      host->idle();
      test::runEmulatorFor(emulator, hold.seconds);
    }
    pushKey(SDL_SCANCODE_Q, false);
    host->idle();
    test::runEmulatorFor(emulator, 1.5);
    EXPECT_EQ(test::keyPollPresses(emulator.machine()), 1);
    const double down = test::keyPollSecondsDown(emulator.machine());
    EXPECT_GE(down, hold.least);
    EXPECT_LE(down, hold.most);
  }
}

void pushPasteKeys() {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = SDL_SCANCODE_V;
  event.key.keysym.mod = KMOD_LCTRL | KMOD_LSHIFT;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void pushMiddleClick() {
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_MIDDLE;
  event.button.state = SDL_PRESSED;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// A BASIC listing pasted with Ctrl+Shift+V or from the primary selection is typed as
// --type types it; a character without a ZX81 key is left out and named.
TEST_F(OffscreenSdl, PastedTextIsTypedAndCharactersWithoutAKeyAreLeftOut) {
  ZX81_REQUIRE_ROM();
  for (bool primary : {false, true}) {
    EmulatorOptions options;
    options.romPath = test::sharedRomPath();
    Emulator emulator(*host, options);
    emulator.startUp();
    runFor(emulator, 3.5);
    const char* listing = "10 p\"pas!ted\"\r\n20 p\"ok\"\nr\n";
    if (primary) {
      ASSERT_EQ(SDL_SetPrimarySelectionText(listing), 0) << SDL_GetError();
      pushMiddleClick();
    } else {
      ASSERT_EQ(SDL_SetClipboardText(listing), 0) << SDL_GetError();
      pushPasteKeys();
    }
    ::testing::internal::CaptureStderr();
    runFor(emulator, 12);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = test::readScreenText(emulator.machine());
    ASSERT_GE(lines.size(), 2u) << primary;
    EXPECT_EQ(lines[0], "PASTED") << primary << "\n" << test::joinScreenText(lines);
    EXPECT_EQ(lines[1], "OK") << primary;
    EXPECT_NE(err.find("paste: left out 1 character the ZX81 has no key for: !"),
              std::string::npos)
        << err;
  }
}

}  // namespace
}  // namespace zx81
