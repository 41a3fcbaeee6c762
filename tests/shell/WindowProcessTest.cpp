// The window as a user meets it, under a virtual X server, driven by real X key events
// (xdotool): the scale, F11, F12, F3, Pause and the title.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ProcessSupport.h"

namespace zx81::testing {
namespace {

struct WindowRun {
  std::string log;  // what the script saw: "geometry WxH", "title ...", "exit N"
  std::string err;  // the emulator's standard error
};

bool haveWindowTools() {
  return haveCommands({"xvfb-run", "xdotool"});
}

// Starts the emulator in a 1024x768 virtual screen with the options, in dir, runs the
// actions (bash, with tap KEY, geometry_is WxH and title_is TEXT, each of which waits for
// its condition, up to 30 seconds on a loaded machine, and logs what it saw), then presses
// Escape.
WindowRun runWindow(const std::string& options, const std::string& actions, const fs::path& dir) {
  const fs::path script = dir / "actions.sh";
  const fs::path err = dir / "zx81.err";
  const fs::path log = dir / "actions.log";
  std::ofstream(script) << R"sh(#!/bin/bash
cd )sh" << quote(dir.string()) << R"sh(
)sh" << quote(emulatorProgram()) << " " << options << " >/dev/null 2>"
                        << quote(err.string()) << R"sh( &
pid=$!
w=$(timeout 60 xdotool search --sync --name '^zx81' | head -1)
if [ -z "$w" ]; then echo "no window"; kill $pid; wait $pid; exit 0; fi
xdotool windowfocus --sync $w 2>/dev/null
tap() { xdotool keydown $1; sleep 0.15; xdotool keyup $1; }
geometry() { xdotool getwindowgeometry $w | sed -n 's/.*Geometry: //p'; }
title() { xdotool getwindowname $w; }
until_seen() { local end=$((SECONDS + 30)); until [ "$($1)" = "$2" ] || [ $SECONDS -ge $end ]; do sleep 0.05; done; }
geometry_is() {
  until_seen geometry "$1"
  echo "geometry $(geometry)"
}
title_is() {
  until_seen title "$1"
  echo "title $(title)"
}
)sh" << actions << R"sh(
tap Escape
end=$((SECONDS + 30)); while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.05; done
if kill -0 $pid 2>/dev/null; then echo "still running after Escape"; kill $pid; fi
wait $pid
echo "exit $?"
)sh";
  fs::permissions(script, fs::perms::owner_all, fs::perm_options::add);
  // xvfb-run -a races other servers started at the same moment for the same display
  // number: pick one from the process id, and another if that one was taken.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int display = 100 + (static_cast<int>(getpid()) * 7 + attempt * 131) % 5000;
    const std::string command = "xvfb-run -n " + std::to_string(display) +
                                " -s '-screen 0 1024x768x24' " + quote(script.string()) + " >" +
                                quote(log.string()) + " 2>/dev/null";
    if (std::system(command.c_str()) == 0 && slurp(log).find("exit ") != std::string::npos) break;
  }
  return {slurp(log), slurp(err)};
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZX81_REQUIRE_ROM();
    if (!haveWindowTools()) GTEST_SKIP() << "no xvfb-run or xdotool";
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::path(zx81::test::processTempDir()) / ("window-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  std::string rom() const { return "--rom " + quote(sharedRom()); }
  fs::path dir;
};

TEST_F(WindowTest, TheDefaultScaleIsTheLargestThatFitsTheScreen) {
  const WindowRun run = runWindow("--paced " + rom(), "geometry_is 960x600", dir);
  EXPECT_NE(run.log.find("geometry 960x600\n"), std::string::npos) << run.log << run.err;
  EXPECT_NE(run.log.find("exit 0\n"), std::string::npos) << run.log;
}

TEST_F(WindowTest, AScaleLargerThanTheScreenIsLoweredWithAMessage) {
  const WindowRun run = runWindow("--paced --scale 32 " + rom(), "geometry_is 960x600", dir);
  EXPECT_NE(run.log.find("geometry 960x600\n"), std::string::npos) << run.log;
  EXPECT_NE(run.err.find("--scale 32 makes a 10240x6400 window, larger than the screen's "
                         "usable 1024x768; using --scale 3"),
            std::string::npos)
      << run.err;
}

TEST_F(WindowTest, F11GoesFullscreenAndBack) {
  const WindowRun run = runWindow("--paced " + rom(),
                                  "geometry_is 960x600\n"
                                  "tap F11; geometry_is 1024x768\n"
                                  "tap F11; geometry_is 960x600",
                                  dir);
  EXPECT_NE(run.log.find("geometry 960x600\ngeometry 1024x768\ngeometry 960x600\n"),
            std::string::npos)
      << run.log << run.err;
}

TEST_F(WindowTest, F12WritesAScreenshotIntoTheCurrentDirectoryAndSaysSo) {
  const WindowRun run = runWindow("--paced " + rom(),
                                  // The ROM shows its K cursor about 3 s after start.
                                  "sleep 5; tap F12\n"
                                  "for i in $(seq 100); do ls zx81-*.png >/dev/null 2>&1 && "
                                  "break; sleep 0.05; done",
                                  dir);
  std::string made;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("zx81-", 0) == 0 && name.size() == 24 && name.ends_with(".png")) made = name;
  }
  ASSERT_NE(made, "") << run.log << run.err;
  EXPECT_NE(run.err.find("screenshot written to " + made), std::string::npos) << run.err;
  // The ROM's K cursor, seen by the screen reader.
  EXPECT_NE(screenText(readPng((dir / made).string())).find("k"), std::string::npos);
}

TEST_F(WindowTest, TheTitleNamesTheProgramTheSpeedAndThePause) {
  ZX81_REQUIRE_SAMPLE("frogging.p");
  const std::string program = zx81::test::sampleProgramPath("frogging.p");
  const WindowRun run = runWindow("--paced " + rom() + " " + quote(program),
                                  "title_is 'zx81 - frogging.p - paced'\n"
                                  "tap F3; title_is 'zx81 - frogging.p - unpaced'\n"
                                  "tap Pause; title_is 'zx81 - frogging.p - unpaced - paused'\n"
                                  "tap Pause; title_is 'zx81 - frogging.p - unpaced'\n"
                                  "tap F10; title_is 'zx81 - frogging.p - unpaced - debugger'\n"
                                  "tap Escape; title_is 'zx81 - frogging.p - unpaced'",
                                  dir);
  EXPECT_NE(run.log.find("title zx81 - frogging.p - paced\n"
                         "title zx81 - frogging.p - unpaced\n"
                         "title zx81 - frogging.p - unpaced - paused\n"
                         "title zx81 - frogging.p - unpaced\n"
                         "title zx81 - frogging.p - unpaced - debugger\n"
                         "title zx81 - frogging.p - unpaced\n"
                         "exit 0\n"),
            std::string::npos)
      << run.log << run.err;
}

// A listing put on the X clipboard by another program (xclip) and pasted with
// Ctrl+Shift+V is typed into the ZX81, the character it has no key for left out: the
// program it makes saves itself as CLIP.P.
TEST_F(WindowTest, CtrlShiftVTypesTheClipboard) {
  if (!haveCommands({"xclip"})) GTEST_SKIP() << "no xclip";
  const WindowRun run = runWindow("--unpaced " + rom(),
                                  "printf '10 s\"cl!ip\"\\nr\\n' | xclip -selection clipboard\n"
                                  "sleep 0.5; xdotool key ctrl+shift+v\n"
                                  "for i in $(seq 300); do [ -e CLIP.P ] && break; sleep 0.05; done",
                                  dir);
  EXPECT_TRUE(fs::exists(dir / "CLIP.P")) << run.log << run.err;
  EXPECT_NE(run.err.find("paste: left out 1 character the ZX81 has no key for: !"),
            std::string::npos)
      << run.err;
}

// Without leaving the window: F9, Enter, the first letters of a game and Enter open it from
// the current directory, the title saying "menu" meanwhile; the file is then the first
// of the recent list.
TEST_F(WindowTest, F9EnterTheFirstLettersAndEnterOpenAGameFromTheCurrentDirectory) {
  ZX81_REQUIRE_SAMPLE("frogging.p");
  ZX81_REQUIRE_SAMPLE("dignut.p");
  fs::copy_file(zx81::test::sampleProgramPath("frogging.p"), dir / "frogging.p");
  fs::copy_file(zx81::test::sampleProgramPath("dignut.p"), dir / "dignut.p");
  fs::create_directories(dir / "fonts");
  const fs::path recent = fs::path(std::getenv("XDG_CONFIG_HOME")) / "zx81" / "recent";
  fs::remove(recent);
  const WindowRun run = runWindow(rom(),
                                  "sleep 4; tap F9; title_is 'zx81 - paced - menu'\n"
                                  "tap Return; sleep 0.3; tap f; tap r; tap Return\n"
                                  "title_is 'zx81 - frogging.p - paced'",
                                  dir);
  EXPECT_NE(run.log.find("title zx81 - paced - menu\ntitle zx81 - frogging.p - paced\n"), std::string::npos)
      << run.log << run.err;
  EXPECT_NE(run.err.find("loading " + (dir / "frogging.p").string()), std::string::npos) << run.err;
  EXPECT_EQ(slurp(recent), (dir / "frogging.p").string() + "\n");
  EXPECT_NE(run.log.find("exit 0\n"), std::string::npos) << run.log;
}

// Escape leads out of every level and leaves the emulator running; a click on an item
// chooses it (Quit, the ninth).
TEST_F(WindowTest, EscapeLeavesTheMenuLevelByLevelAndAClickChooses) {
  const WindowRun run = runWindow(rom(),
                                  "sleep 1; tap F9; title_is 'zx81 - paced - menu'\n"
                                  "tap Return; tap Escape; tap Down; tap Down; tap Return; tap Escape; tap Escape\n"
                                  "title_is 'zx81 - paced'\n"
                                  "tap F9; title_is 'zx81 - paced - menu'\n"
                                  "xdotool mousemove --window $w 100 276 click 1\n"
                                  "for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done\n"
                                  "kill -0 $pid 2>/dev/null || echo 'quit by the click'",
                                  dir);
  EXPECT_NE(run.log.find("title zx81 - paced - menu\ntitle zx81 - paced\ntitle zx81 - paced - menu\n"
                         "quit by the click\n"),
            std::string::npos)
      << run.log << run.err;
  EXPECT_NE(run.log.find("exit 0\n"), std::string::npos) << run.log;
}

}  // namespace
}  // namespace zx81::testing
