#include <filesystem>

#include "MachineTestSupport.h"
#include "host/Files.h"
#include "support/HostileFiles.h"

namespace zx81::test {
namespace {

namespace fs = std::filesystem;

TEST(WriteFileTest, WritesEveryByteAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  writeWholeFile(dir.file("out.P"), std::vector<uint8_t>(100, 9));
  ASSERT_TRUE(writeFile(dir.file("out.P"), bytes.data(), bytes.size()));
  EXPECT_EQ(readWholeFile(dir.file("out.P")), bytes);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.P"});
}

TEST(WriteFileTest, FailureToCreateReportsFalse) {
  TempDir dir;
  const uint8_t byte = 1;
  EXPECT_FALSE(writeFile(dir.file("missing/out.P"), &byte, 1));
}

TEST(WriteFileTest, FailedWriteKeepsTheOldFileAndRemovesTheTemporaryOne) {
  TempDir dir;
  const std::vector<uint8_t> old(300, 0xCD);
  writeWholeFile(dir.file("out.P"), old);
  const std::vector<uint8_t> bytes(8000, 0x11);

  bool written;
  {
    ScopedFileSizeLimit limit(4096);
    written = writeFile(dir.file("out.P"), bytes.data(), bytes.size());
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(readWholeFile(dir.file("out.P")), old);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.P"});
}

TEST(WriteFileTest, RenameOntoADirectoryFailsAndCleansUp) {
  TempDir dir;
  fs::create_directories(dir.path() / "out.P" / "inside");
  const uint8_t byte = 1;
  EXPECT_FALSE(writeFile(dir.file("out.P"), &byte, 1));
  EXPECT_TRUE(fs::is_directory(dir.path() / "out.P" / "inside"));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.P"});
}

}  // namespace
}  // namespace zx81::test
