#include <gtest/gtest.h>

#include <sstream>

#include "shell/CommandLine.h"
#include "support/ParsedCommandLine.h"

namespace zx81 {
namespace {

struct TvCase {
  std::vector<std::string> args;
  std::optional<TvStandard> tv;  // nullopt: refused with code 2, naming the choices
};

class TvOptionTest : public ::testing::TestWithParam<TvCase> {};

TEST_P(TvOptionTest, SetsTheLinkOrRefusesTheValue) {
  const test::ParsedCommandLine parsed = test::parseArguments(GetParam().args);
  const CommandLine& options = parsed.options;
  const auto& exit = parsed.exit;
  if (GetParam().tv) {
    ASSERT_FALSE(exit.has_value()) << parsed.err;
    EXPECT_EQ(options.emulator.tv, *GetParam().tv);
  } else {
    EXPECT_EQ(exit, kExitUsage);
    EXPECT_NE(parsed.err.find("--tv"), std::string::npos) << parsed.err;
    EXPECT_NE(parsed.err.find("ntsc"), std::string::npos) << parsed.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TvOptionTest,
                         ::testing::Values(TvCase{{}, TvStandard::Pal}, TvCase{{"--tv", "pal"}, TvStandard::Pal},
                                           TvCase{{"--tv", "ntsc"}, TvStandard::Ntsc},
                                           TvCase{{"--tv=ntsc", "GAME.P"}, TvStandard::Ntsc},
                                           TvCase{{"--tv", "60"}, std::nullopt},
                                           TvCase{{"--tv", "NTSC"}, std::nullopt}));

}  // namespace
}  // namespace zx81
