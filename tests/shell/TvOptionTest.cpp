#include <gtest/gtest.h>

#include <sstream>

#include "shell/CommandLine.h"

namespace zx81 {
namespace {

struct TvCase {
  std::vector<std::string> args;
  std::optional<TvStandard> tv;  // nullopt: refused with code 2, naming the choices
};

class TvOptionTest : public ::testing::TestWithParam<TvCase> {};

TEST_P(TvOptionTest, SetsTheLinkOrRefusesTheValue) {
  std::vector<std::string> args = GetParam().args;
  args.insert(args.begin(), "zx81");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  CommandLine options;
  std::ostringstream out, err;
  const auto exit = parseCommandLine(static_cast<int>(argv.size()), argv.data(), options, out, err);
  if (GetParam().tv) {
    ASSERT_FALSE(exit.has_value()) << err.str();
    EXPECT_EQ(options.emulator.tv, *GetParam().tv);
  } else {
    EXPECT_EQ(exit, kExitUsage);
    EXPECT_NE(err.str().find("--tv"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("ntsc"), std::string::npos) << err.str();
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
