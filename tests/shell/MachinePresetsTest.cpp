// --machine: each preset's RAM, link and ROM file, and options beside it winning.

#include <gtest/gtest.h>

#include <fstream>

#include "support/ParsedCommandLine.h"
#include "support/ProcessTempDir.h"

namespace zx81 {
namespace {

struct PresetCase {
  std::vector<std::string> args;
  int ramKilobytes;
  TvStandard tv;
  std::string romPath;  // "*": the file the test made
};

class MachinePresetTest : public ::testing::TestWithParam<PresetCase> {};

TEST_P(MachinePresetTest, SetsWhatNoOtherOptionGives) {
  const std::string rom = test::processTempDir() + "/preset.rom";
  std::ofstream(rom, std::ios::binary) << std::string(8192, '\0');
  std::vector<std::string> args;
  for (const std::string& a : GetParam().args) args.push_back(a == "*" ? rom : a);
  const test::ParsedCommandLine p = test::parseArguments(args);
  ASSERT_FALSE(p.exit.has_value()) << p.err;
  EXPECT_EQ(p.options.emulator.ramKilobytes, GetParam().ramKilobytes);
  EXPECT_EQ(p.options.emulator.tv, GetParam().tv);
  EXPECT_EQ(p.options.emulator.romPath, GetParam().romPath == "*" ? rom : GetParam().romPath);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, MachinePresetTest,
    ::testing::Values(
        PresetCase{{"--machine", "zx81"}, 16, TvStandard::Pal, "Zx81.Rom"},
        PresetCase{{"--machine", "ts1000"}, 2, TvStandard::Ntsc, "Zx81.Rom"},
        PresetCase{{"--machine", "ts1500"}, 16, TvStandard::Ntsc, "TS1500.ROM"},
        PresetCase{{"--machine", "ts1000", "--ram", "16"}, 16, TvStandard::Ntsc, "Zx81.Rom"},
        PresetCase{{"--machine", "ts1000", "--tv", "pal"}, 2, TvStandard::Pal, "Zx81.Rom"},
        PresetCase{{"--machine", "ts1500", "--rom", "*"}, 16, TvStandard::Ntsc, "*"}));

TEST(MachinePreset, AnUnknownMachineIsRefusedWithTheList) {
  const test::ParsedCommandLine p = test::parseArguments({"--machine", "spectrum"});
  ASSERT_TRUE(p.exit.has_value());
  EXPECT_EQ(*p.exit, 2);
  EXPECT_NE(p.err.find("zx81, ts1000, ts1500"), std::string::npos) << p.err;
}

}  // namespace
}  // namespace zx81
