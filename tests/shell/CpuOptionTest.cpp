#include <gtest/gtest.h>

#include <sstream>

#include "shell/CommandLine.h"

namespace zx81 {
namespace {

struct CpuCase {
  std::vector<std::string> args;
  std::optional<CpuMode> mode;  // nullopt: refused with code 2
};

class CpuOptionTest : public ::testing::TestWithParam<CpuCase> {};

TEST_P(CpuOptionTest, ChoosesTheProcessorModeOrRefusesTheValue) {
  std::vector<std::string> args = GetParam().args;
  args.insert(args.begin(), "zx81");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  CommandLine options;
  std::ostringstream out, err;
  const auto exit = parseCommandLine(static_cast<int>(argv.size()), argv.data(), options, out, err);
  if (GetParam().mode) {
    ASSERT_FALSE(exit.has_value()) << err.str();
    EXPECT_EQ(options.emulator.cpuMode, *GetParam().mode);
  } else {
    EXPECT_EQ(exit, kExitUsage);
    EXPECT_NE(err.str().find("--cpu"), std::string::npos) << err.str();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CpuOptionTest,
    ::testing::Values(CpuCase{{}, CpuMode::Strict}, CpuCase{{"--cpu", "strict"}, CpuMode::Strict},
                      CpuCase{{"--cpu", "full"}, CpuMode::Full},
                      CpuCase{{"--cpu=full", "GAME.P"}, CpuMode::Full},
                      CpuCase{{"--cpu", "nmos"}, std::nullopt}, CpuCase{{"--cpu", "Full"}, std::nullopt},
                      CpuCase{{"--cpu"}, std::nullopt}));

}  // namespace
}  // namespace zx81
