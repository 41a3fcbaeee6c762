// The settings file as build/zx81 reads it: a headless run takes its ROM from it, the
// command line and --no-config win over it, and a file that cannot be used only costs a
// message.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ProcessSupport.h"

namespace zx81::testing {
namespace {

class SettingsProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    home = fs::path(zx81::test::processTempDir()) / ("settings-" + name);
    fs::remove_all(home);
    fs::create_directories(home / "zx81");
  }
  void settings(const std::string& text) { std::ofstream(home / "zx81" / "zx81.conf") << text; }
  ProcessRun run(const std::string& arguments) {
    return runEmulator(arguments, "XDG_CONFIG_HOME=" + quote(home.string()) + " ");
  }
  fs::path home;
};

constexpr const char* kNoRom = "cannot read the ZX81 ROM image";

TEST_F(SettingsProcessTest, AHeadlessRunTakesItsRomFromTheSettingsUnlessNoConfigOrTheCommandLineSaysOtherwise) {
  ZX81_REQUIRE_ROM();
  settings("# mine\nrom = " + sharedRom() + "\nwobble = 1\n");
  const std::string shot = tempPath("settings-rom.png");
  const ProcessRun given = run("--headless --run-for 4 --screenshot " + quote(shot));
  EXPECT_EQ(given.exitCode, 0) << given.err;
  EXPECT_EQ(given.err.find(kNoRom), std::string::npos) << given.err;
  EXPECT_NE(given.err.find("zx81.conf:3: "), std::string::npos) << given.err;
  EXPECT_NE(screenText(readPng(shot)).find("k"), std::string::npos);

  const ProcessRun ignored = run("--headless --run-for 0.1 --no-config --rom /nonexistent/Zx81.Rom");
  EXPECT_EQ(ignored.exitCode, 2) << "the command line's own ROM, not the settings'";
  const ProcessRun without = run("--headless --run-for 0.1 --no-config");
  EXPECT_EQ(without.exitCode, 0);
  EXPECT_EQ(without.err.find("zx81.conf"), std::string::npos) << without.err;
}

TEST_F(SettingsProcessTest, HostileSettingsFilesStartTheEmulatorWithAMessage) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"binary", std::string("ram = 4\n\0\xFF\x01", 11), "it is not a text file"},
      {"huge", std::string(200000, 'x'), "more than a settings file's"},
      {"unknown keys", "ram = 4\nwarp = 9\n--scale\n", "zx81.conf:2: "},
  };
  for (const Case& c : cases) {
    settings(c.bytes);
    const ProcessRun r = run("--headless --run-for 0.1");
    EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
  }
  fs::remove(home / "zx81" / "zx81.conf");
  fs::create_directories(home / "zx81" / "zx81.conf");
  const ProcessRun r = run("--headless --run-for 0.1");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("settings file " + (home / "zx81" / "zx81.conf").string() + " not used"), std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace zx81::testing
