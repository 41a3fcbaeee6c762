#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ParsedCommandLine.h"

namespace zx81 {
namespace {

TEST(ControlOptionsTest, TakesTheChannelsAndRefusesWhatCannotWork) {
  struct Case {
    std::vector<std::string> args;
    bool runs;
    const char* said;  // in the message, when refused
  };
  const Case cases[] = {
      {{"--headless", "--control", "stdio"}, true, ""},
      {{"--control", "127.0.0.1:5000", "--control-token", "t", "--gdb", "localhost:0", "--mcp"}, true, ""},
      {{"--control", "127.0.0.1:0", "--gdb", "127.0.0.1:0"}, true, ""},
      {{"--control", "0.0.0.0:5000"}, false, "loopback"},
      {{"--control", "192.168.1.2:5000"}, false, "loopback"},
      {{"--gdb", "1234"}, false, "loopback"},
      {{"--gdb", "127.0.0.1:65536"}, false, "port"},
      {{"--gdb", "127.0.0.1:"}, false, "port"},
      {{"--control", "stdio", "--mcp"}, false, "standard input"},
      {{"--control", "stdio", "--control-token", "t"}, false, "--control-token"},
      {{"--control-token", "t"}, false, "--control-token"},
      {{"--control", "127.0.0.1:5000", "--gdb", "127.0.0.1:5000"}, false, "ports of their own"},
  };
  for (const Case& c : cases) {
    const test::ParsedCommandLine p = test::parseArguments(c.args);
    const std::string line = testing::PrintToString(c.args);
    if (c.runs) {
      EXPECT_FALSE(p.exit.has_value()) << line << ": " << p.err;
      EXPECT_TRUE(p.options.control.any()) << line;
    } else {
      EXPECT_EQ(p.exit, kExitUsage) << line;
      EXPECT_NE(p.err.find(c.said), std::string::npos) << line << ": " << p.err;
    }
  }
  const test::ParsedCommandLine p = test::parseArguments({"--control", "127.0.0.1:5000", "--control-token", "t"});
  EXPECT_EQ(p.options.control.control, "127.0.0.1:5000");
  EXPECT_EQ(p.options.control.token, "t");
  EXPECT_FALSE(test::parseArguments({}).options.control.any());
}

}  // namespace
}  // namespace zx81
