#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/control/LineSplitter.h"

namespace zx81 {
namespace {

std::vector<std::string> drain(LineSplitter& s) {
  std::vector<std::string> out;
  std::string line;
  for (LineSplitter::Next n; (n = s.next(line)) != LineSplitter::Next::None;) {
    out.push_back(n == LineSplitter::Next::Oversized ? "<oversized>" : line);
  }
  return out;
}

TEST(LineSplitterTest, CutsLinesAcrossPiecesAndDropsCarriageReturns) {
  LineSplitter s;
  s.feed("{\"cmd\":");
  EXPECT_TRUE(drain(s).empty());
  EXPECT_TRUE(s.partial());
  s.feed("\"regs\"}\r\n\nsecond\nthi");
  EXPECT_EQ(drain(s), (std::vector<std::string>{"{\"cmd\":\"regs\"}", "", "second"}));
  s.feed("rd\n");
  EXPECT_EQ(drain(s), (std::vector<std::string>{"third"}));
  EXPECT_FALSE(s.partial());
}

TEST(LineSplitterTest, AnOversizedLineIsReportedInItsPlaceAndHoldsNoMemory) {
  LineSplitter s(16);
  s.feed("short\n");
  s.feed(std::string(10, 'x'));
  s.feed(std::string(10, 'y'));  // past the limit before its end: dropped from here on
  for (int k = 0; k < 1000; ++k) s.feed(std::string(1000, 'z'));
  s.feed("zz\nafter\n" + std::string(17, 'w') + "\nlast\n");
  EXPECT_EQ(drain(s), (std::vector<std::string>{"short", "<oversized>", "after", "<oversized>", "last"}));
  // Exactly the limit is still a line.
  s.feed(std::string(16, 'a') + "\n");
  EXPECT_EQ(drain(s), (std::vector<std::string>{std::string(16, 'a')}));
}

}  // namespace
}  // namespace zx81
