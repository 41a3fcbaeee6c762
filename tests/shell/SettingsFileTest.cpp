// The settings file: its lines, the options they stand for, the command line over them,
// hostile files, and saving with the user's comments kept.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/settings/SettingsDefaults.h"
#include "shell/settings/SettingsFile.h"
#include "support/ProcessTempDir.h"

namespace zx81 {
namespace {

namespace fs = std::filesystem;

std::string writeFile(const std::string& name, const std::string& text) {
  const std::string path = test::processTempDir() + name;
  fs::remove_all(path);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct LineCase {
  const char* line;
  const char* key;  // empty: the line is a problem
  const char* value;
};

class SettingLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(SettingLines, AreSplitIntoKeyAndValueOrNamedAsProblems) {
  const LineCase& c = GetParam();
  const SettingsText parsed = parseSettingsText(std::string("# first line\n") + c.line + "\n");
  if (std::string(c.key).empty()) {
    ASSERT_TRUE(parsed.settings.empty());
    ASSERT_EQ(parsed.problems.size(), 1u);
    EXPECT_EQ(parsed.problems[0].rfind("2: ", 0), 0u) << parsed.problems[0];
  } else {
    ASSERT_EQ(parsed.settings.size(), 1u) << c.line;
    EXPECT_TRUE(parsed.problems.empty());
    EXPECT_EQ(parsed.settings[0].line, 2);
    EXPECT_EQ(parsed.settings[0].key, c.key);
    EXPECT_EQ(parsed.settings[0].value, c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingLines,
    ::testing::Values(LineCase{"ram = 32", "ram", "32"}, LineCase{"  tv=ntsc  # for the US", "tv", "ntsc"},
                      LineCase{"--chroma = on", "chroma", "on"}, LineCase{"fullscreen", "fullscreen", "on"},
                      LineCase{"rom = \"/a dir/Zx81.Rom\"", "rom", "/a dir/Zx81.Rom"},
                      LineCase{"rom = /tapes/#1/Zx81.Rom", "rom", "/tapes/#1/Zx81.Rom"},
                      LineCase{"RAM = 32", "", ""}, LineCase{"= 32", "", ""},
                      LineCase{"ram 32", "", ""}, LineCase{"ram = \x01\x02", "", ""},
                      LineCase{"list-tape = x.tzx", "", ""}, LineCase{"no-config", "", ""},
                      LineCase{"gdb = 127.0.0.1:5000", "", ""}, LineCase{"control = stdio", "", ""},
                      LineCase{"mcp", "", ""}, LineCase{"run-for = 5", "", ""},
                      LineCase{"snapshot-save = x.z81snap", "", ""}));

TEST(SettingsFile, FlagsBecomeTheirOptionAndOffLeavesTheDefaultOrGivesTheOpposite) {
  EXPECT_EQ(settingArguments({1, "chroma", "on"}), std::vector<std::string>{"--chroma"});
  EXPECT_EQ(settingArguments({1, "chroma", "off"}), std::vector<std::string>{});
  EXPECT_EQ(settingArguments({1, "paced", "off"}), std::vector<std::string>{"--unpaced"});
  EXPECT_EQ(settingArguments({1, "ram", "32"}), (std::vector<std::string>{"--ram", "32"}));
}

TEST(SettingsFile, TheCommandLineGivesAnOptionByItsNameItsValueFormOrItsOpposite) {
  EXPECT_TRUE(commandLineGives({"--ram", "48"}, "ram"));
  EXPECT_TRUE(commandLineGives({"--ram=48"}, "ram"));
  EXPECT_TRUE(commandLineGives({"--unpaced"}, "paced"));
  EXPECT_TRUE(commandLineGives({"-a", "game.p"}, "autoload"));
  EXPECT_FALSE(commandLineGives({"--ramp"}, "ram"));
  EXPECT_FALSE(commandLineGives({"--", "--ram"}, "ram"));
  EXPECT_FALSE(commandLineGives({"game.p"}, "ram"));
}

TEST(SettingsDefaults, GoBeforeTheCommandLineWhichOverridesThemAndBadLinesAreNamed) {
  const std::string path = writeFile("settings-mixed.conf",
                                     "# mine\nram = 32\ntv = ntsc\nwobble = 3\nram2\ncpu = fast\nscale = 2\n");
  std::ostringstream err;
  const auto args = argumentsWithSettings({"zx81", "--ram", "48", "game.p"}, path, err);
  EXPECT_EQ(args, (std::vector<std::string>{"zx81", "--tv", "ntsc", "--scale", "2", "--ram", "48", "game.p"}));
  const std::string messages = err.str();
  EXPECT_NE(messages.find("zx81: " + path + ":4: "), std::string::npos) << messages;
  EXPECT_NE(messages.find("wobble"), std::string::npos) << messages;
  EXPECT_NE(messages.find(path + ":5: "), std::string::npos) << messages;
  EXPECT_NE(messages.find(path + ":6: "), std::string::npos) << messages;
  EXPECT_NE(messages.find("fast"), std::string::npos) << messages;
  EXPECT_EQ(messages.find(":2:"), std::string::npos) << messages;
}

TEST(SettingsDefaults, AModelOnTheCommandLineTakesTheFilesRamTvAndAnotherModelsRom) {
  fs::create_directories(test::processTempDir() + "model-roms");
  const std::string rom = writeFile("model-roms/TS1500.ROM", std::string(8192, '\0'));
  const std::string path =
      writeFile("settings-model.conf", "machine = ts1500\nram = 16\ntv = ntsc\nrom = " + rom + "\ncpu = full\n");
  std::ostringstream err;
  EXPECT_EQ(argumentsWithSettings({"zx81", "--machine", "ts1000"}, path, err),
            (std::vector<std::string>{"zx81", "--cpu", "full", "--machine", "ts1000"}));
  EXPECT_EQ(argumentsWithSettings({"zx81", "--machine=ts1500", "--ram", "32"}, path, err),
            (std::vector<std::string>{"zx81", "--rom", rom, "--cpu", "full", "--machine=ts1500", "--ram", "32"}));
  EXPECT_EQ(err.str().find("line skipped"), std::string::npos) << err.str();
}

TEST(SettingsDefaults, WindowSettingsStayOutOfAHeadlessRun) {
  const std::string path = writeFile("settings-window.conf", "scale = 3\nfullscreen = on\nram = 4\n");
  std::ostringstream err;
  EXPECT_EQ(argumentsWithSettings({"zx81", "--headless"}, path, err),
            (std::vector<std::string>{"zx81", "--ram", "4", "--headless"}));
  EXPECT_EQ(err.str(), "");
}

TEST(SettingsDefaults, SettingsThatClashWithTheCommandLineAreLeftOutAsAWhole) {
  const std::string path = writeFile("settings-clash.conf", "chroma = on\n");
  std::ostringstream err;
  EXPECT_EQ(argumentsWithSettings({"zx81", "--ram", "4"}, path, err),
            (std::vector<std::string>{"zx81", "--ram", "4"}));
  EXPECT_NE(err.str().find("not used with this command line"), std::string::npos) << err.str();
}

TEST(SettingsDefaults, HostileFilesAreNamedOnceAndTheCommandLineGoesOnAsItIs) {
  const std::vector<std::string> argv{"zx81", "--headless"};
  const std::string huge = writeFile("settings-huge.conf", std::string(kSettingsFileLimit + 1, '#'));
  const std::string binary = writeFile("settings-binary.conf", std::string("ram = 32\n\0\x81\xFF", 12));
  const std::string directory = test::processTempDir() + "settings-directory.conf";
  fs::create_directories(directory);
  for (const std::string& path : {huge, binary, directory}) {
    std::ostringstream err;
    EXPECT_EQ(argumentsWithSettings(argv, path, err), argv) << path;
    const std::string messages = err.str();
    EXPECT_EQ(messages.rfind("zx81: settings file " + path + " not used: ", 0), 0u) << messages;
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
  }
  std::ostringstream err;
  EXPECT_EQ(argumentsWithSettings(argv, test::processTempDir() + "no-such-settings.conf", err), argv);
  EXPECT_EQ(err.str(), "");
}

TEST(SettingsDefaults, AFileOfNothingButBadLinesSaysSoAFewTimes) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "x y\n";
  const std::string path = writeFile("settings-nonsense.conf", text);
  std::ostringstream err;
  EXPECT_EQ(argumentsWithSettings({"zx81"}, path, err), std::vector<std::string>{"zx81"});
  const std::string messages = err.str();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 11) << messages;
  EXPECT_NE(messages.find("2990 more lines skipped"), std::string::npos) << messages;
}

TEST(SettingsDefaults, NoConfigIsSeenBeforeTheEndOfOptions) {
  EXPECT_TRUE(ignoresSettings({"zx81", "--ram", "4", "--no-config"}));
  EXPECT_FALSE(ignoresSettings({"zx81", "--", "--no-config"}));
  EXPECT_FALSE(ignoresSettings({"--no-config"}));  // argv[0] is the program
}

TEST(SettingsFile, SavingChangesTheLinesOfItsKeysKeepsTheRestAndAddsNewOnes) {
  const std::string text = "# my ZX81\nram = 16   # the usual\n\nscale = 4\nram = 2\n";
  EXPECT_EQ(updatedSettingsText(text, {{"ram", "32"}, {"tv", "ntsc"}}),
            "# my ZX81\nram = 32  # the usual\n\nscale = 4\ntv = ntsc\n");
}

TEST(SettingsFile, AKeySavedEmptyLosesEveryLineOfItAndIsNotAdded) {
  const std::string text = "machine = ts1500  # mine\nram = 16\nmachine = zx81\n";
  EXPECT_EQ(updatedSettingsText(text, {{"machine", ""}, {"ram", "32"}, {"tv", ""}}), "ram = 32\n");
}

TEST(SettingsFile, SaveWritesThroughARenameAndReadsBack) {
  const std::string directory = test::processTempDir() + "settings-save/zx81";
  fs::remove_all(directory);
  const std::string path = directory + "/zx81.conf";
  std::string error;
  ASSERT_TRUE(saveSettings(path, {{"ram", "32"}, {"cpu", "full"}}, error)) << error;
  ASSERT_TRUE(saveSettings(path, {{"ram", "48"}}, error)) << error;
  EXPECT_EQ(readFile(path), "ram = 48\ncpu = full\n");
  std::ostringstream err;
  EXPECT_EQ(argumentsWithSettings({"zx81"}, path, err),
            (std::vector<std::string>{"zx81", "--ram", "48", "--cpu", "full"}));
  // A file that cannot be read is not replaced by one that would lose what it held.
  const std::string blocked = test::processTempDir() + "settings-save/blocked.conf";
  fs::create_directories(blocked);
  EXPECT_FALSE(saveSettings(blocked, {{"ram", "4"}}, error));
  EXPECT_NE(error.find(blocked), std::string::npos) << error;
}

}  // namespace
}  // namespace zx81
