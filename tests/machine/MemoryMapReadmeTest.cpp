// The README's table of what answers where for each --ram, held to the machine: every
// range it names as RAM keeps what is written there, every range it names as ROM does not.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "MachineTestSupport.h"
#include "support/ReadmeTables.h"

namespace zx81::test {
namespace {

struct Range {
  uint32_t first;
  uint32_t last;
};

// Every "0xAAAA–0xBBBB" in a cell.
std::vector<Range> rangesIn(const std::string& cell) {
  std::vector<Range> ranges;
  static const std::regex range("0x([0-9A-F]{4})\xE2\x80\x93" "0x([0-9A-F]{4})");
  for (std::sregex_iterator it(cell.begin(), cell.end(), range), end; it != end; ++it) {
    ranges.push_back({static_cast<uint32_t>(std::stoul((*it)[1], nullptr, 16)),
                      static_cast<uint32_t>(std::stoul((*it)[2], nullptr, 16))});
  }
  return ranges;
}

// The sizes a row names: `1`, `2`, `4`.
std::vector<int> sizesIn(const std::string& cell) {
  std::vector<int> sizes;
  static const std::regex size("`([0-9]+)`");
  for (std::sregex_iterator it(cell.begin(), cell.end(), size), end; it != end; ++it) {
    sizes.push_back(std::stoi((*it)[1]));
  }
  return sizes;
}

TEST(MemoryMapReadme, EachRamSizeAnswersAsTheTableSays) {
  const auto rows = readmeTable(std::string(ZX81_SOURCE_DIR) + "/README.md", "Memory size", "| `--ram`");
  ASSERT_EQ(rows.size(), 2u);
  std::vector<int> seen;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    const std::vector<Range> rom = rangesIn(row[1]);
    const std::vector<Range> ram = rangesIn(row[2]);
    ASSERT_FALSE(rom.empty()) << row[1];
    ASSERT_FALSE(ram.empty()) << row[2];
    for (const int kilobytes : sizesIn(row[0])) {
      seen.push_back(kilobytes);
      KeyStateTable keys{};
      CountingHooks hooks;
      auto m = std::make_unique<Zx81Machine>(keys, hooks);
      m->romPath = "/nonexistent/zx81-test-no-rom";
      m->setRamSize(kilobytes);
      m->resetMachine();
      auto writes = [&](uint32_t a) {
        const uint8_t before = m->cpu.readByte(static_cast<uint16_t>(a));
        m->cpu.writeByte(static_cast<uint16_t>(a), static_cast<uint8_t>(before ^ 0x5A));
        return m->cpu.readByte(static_cast<uint16_t>(a)) == static_cast<uint8_t>(before ^ 0x5A);
      };
      for (const Range& r : ram) {
        for (uint32_t a = r.first; a <= r.last; a += 0x1FF) EXPECT_TRUE(writes(a)) << kilobytes << "K " << std::hex << a;
        EXPECT_TRUE(writes(r.last)) << kilobytes << "K " << std::hex << r.last;
      }
      for (const Range& r : rom) {
        for (uint32_t a = r.first; a <= r.last; a += 0x1FF) EXPECT_FALSE(writes(a)) << kilobytes << "K " << std::hex << a;
        EXPECT_FALSE(writes(r.last)) << kilobytes << "K " << std::hex << r.last;
      }
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 4, 16, 32, 48}));
}

}  // namespace
}  // namespace zx81::test
