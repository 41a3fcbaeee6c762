// The command line's character board and colour interface options.

#include <gtest/gtest.h>

#include "support/ParsedCommandLine.h"

#include <sstream>

#include "shell/CommandLine.h"

namespace zx81 {
namespace {


using Parsed = test::ParsedCommandLine;
Parsed parse(std::vector<std::string> args) { return test::parseArguments(std::move(args)); }

TEST(DisplayOptions, DefaultIsTheBareMachine) {
  const Parsed run = parse({});
  ASSERT_FALSE(run.exit.has_value()) << run.err;
  EXPECT_EQ(run.options.emulator.devices.characterBoard, CharacterBoard::None);
  EXPECT_FALSE(run.options.emulator.devices.chroma81);
}

TEST(DisplayOptions, BoardAndInterfaceReachTheirFields) {
  const Parsed run = parse({"--udg", "chr128", "--chroma", "--ram", "32"});
  ASSERT_FALSE(run.exit.has_value()) << run.err;
  EXPECT_EQ(run.options.emulator.devices.characterBoard, CharacterBoard::Chr128);
  EXPECT_TRUE(run.options.emulator.devices.chroma81);
  EXPECT_EQ(parse({"--udg", "none"}).options.emulator.devices.characterBoard, CharacterBoard::None);
}

TEST(DisplayOptions, AnUnknownBoardIsRefusedWithTheChoices) {
  const Parsed run = parse({"--udg", "qs"});
  EXPECT_EQ(run.exit, kExitUsage);
  EXPECT_NE(run.err.find("--udg"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("none"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("chr128"), std::string::npos) << run.err;
}

TEST(DisplayOptions, TheChromaNeedsSixteenKilobytes) {
  for (const char* small : {"1", "2", "4"}) {
    const Parsed run = parse({"--chroma", "--ram", small});
    EXPECT_EQ(run.exit, kExitUsage) << small;
    EXPECT_NE(run.err.find("--chroma"), std::string::npos) << run.err;
  }
  for (const char* large : {"16", "32", "48"}) {
    EXPECT_FALSE(parse({"--chroma", "--ram", large}).exit.has_value()) << large;
  }
}

// The Quicksilva character board's RAM at 0x8400 is the machine's own from 16K up.
TEST(DisplayOptions, TheQuicksilvaCharacterBoardNeedsSixteenKilobytes) {
  EXPECT_EQ(parse({"--udg", "quicksilva"}).options.emulator.devices.characterBoard, CharacterBoard::Quicksilva);
  for (const char* small : {"1", "2", "4"}) {
    const Parsed run = parse({"--udg", "quicksilva", "--ram", small});
    EXPECT_EQ(run.exit, kExitUsage) << small;
    EXPECT_NE(run.err.find("--udg quicksilva"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(parse({"--udg", "quicksilva", "--ram", "48"}).exit.has_value());
}

TEST(DisplayOptions, HelpListsBoth) {
  const Parsed run = parse({"--help"});
  EXPECT_EQ(run.exit, 0);
  EXPECT_NE(run.out.find("--udg"), std::string::npos);
  EXPECT_NE(run.out.find("chr128"), std::string::npos);
  EXPECT_NE(run.out.find("--chroma"), std::string::npos);
}

}  // namespace
}  // namespace zx81
