#include <gtest/gtest.h>

#include <sstream>

#include "shell/CommandLine.h"
#include "support/ParsedCommandLine.h"

namespace zx81 {
namespace {

struct CpuCase {
  std::vector<std::string> args;
  std::optional<CpuMode> mode;  // nullopt: refused with code 2
};

class CpuOptionTest : public ::testing::TestWithParam<CpuCase> {};

TEST_P(CpuOptionTest, ChoosesTheProcessorModeOrRefusesTheValue) {
  const test::ParsedCommandLine parsed = test::parseArguments(GetParam().args);
  const CommandLine& options = parsed.options;
  const auto& exit = parsed.exit;
  if (GetParam().mode) {
    ASSERT_FALSE(exit.has_value()) << parsed.err;
    EXPECT_EQ(options.emulator.cpuMode, *GetParam().mode);
  } else {
    EXPECT_EQ(exit, kExitUsage);
    EXPECT_NE(parsed.err.find("--cpu"), std::string::npos) << parsed.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CpuOptionTest,
    ::testing::Values(CpuCase{{}, CpuMode::Full}, CpuCase{{"--cpu", "strict"}, CpuMode::Strict},
                      CpuCase{{"--cpu", "full"}, CpuMode::Full},
                      CpuCase{{"--cpu=full", "GAME.P"}, CpuMode::Full},
                      CpuCase{{"--cpu", "nmos"}, std::nullopt}, CpuCase{{"--cpu", "Full"}, std::nullopt},
                      CpuCase{{"--cpu"}, std::nullopt}));

}  // namespace
}  // namespace zx81
