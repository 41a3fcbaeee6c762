// Each refusal says what is wrong with which file, begins with "zx81: ", and agrees with
// what the program would do: a snapshot's machine by the command line's rules, a printer
// file by the writer's rule, damaged snapshots called damaged.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "ShellFixture.h"
#include "machine/SnapshotFormat.h"
#include "support/ParsedCommandLine.h"

namespace zx81::testing {
namespace {

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A snapshot of the machine these options make, however the command line would judge it.
void writeSnapshot(const fs::path& path, int ramKilobytes, bool chroma) {
  TestHost host;
  EmulatorOptions options;
  options.romPath = zeroRomPath();
  options.ramKilobytes = ramKilobytes;
  options.devices.chroma81 = chroma;
  Emulator emulator(host, options);
  emulator.startUp();
  ASSERT_TRUE(emulator.writeSnapshotTo(path.string()));
}

TEST(RefusalMessages, ASnapshotOfAMachineTheCommandLineRefusesIsRefused) {
  const fs::path dir = emptyDir("refused-shape");
  writeSnapshot(dir / "chroma-1k.z81snap", 1, true);
  writeSnapshot(dir / "chroma-16k.z81snap", 16, true);
  const ProcessRun refused = runEmulator("--headless --run-for 0.1 --snapshot " + quote((dir / "chroma-1k.z81snap").string()));
  EXPECT_EQ(refused.exitCode, 2) << refused.err;
  EXPECT_NE(refused.err.find("zx81: --snapshot: " + (dir / "chroma-1k.z81snap").string() + " is of a 1K machine"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("the Chroma 81 brings its own 16K"), std::string::npos) << refused.err;
  const ProcessRun taken = runEmulator("--headless --run-for 0.1 --snapshot " + quote((dir / "chroma-16k.z81snap").string()));
  EXPECT_EQ(taken.exitCode, 0) << taken.err;
}

// Version 0 is no version any zx81 writes: such a file is damaged, not newer.
TEST(RefusalMessages, ASnapshotOfVersionZeroIsDamagedNotNewer) {
  const fs::path dir = emptyDir("refused-version");
  writeSnapshot(dir / "good.z81snap", 16, false);
  std::vector<uint8_t> bytes = readBytes(dir / "good.z81snap");
  std::vector<uint8_t> format = bytes;
  std::fill(format.begin() + 8, format.begin() + 12, 0);
  writeBytes(dir / "format-0.z81snap", format);
  SnapshotFile file;
  std::string error;
  ASSERT_TRUE(decodeSnapshot(bytes.data(), bytes.size(), file, error)) << error;
  for (SnapshotSection& s : file.sections) {
    if (s.name == "machine") s.version = 0;
  }
  writeBytes(dir / "section-0.z81snap", encodeSnapshot(file));
  for (const char* name : {"format-0.z81snap", "section-0.z81snap"}) {
    const std::string path = (dir / name).string();
    const ProcessRun run = runEmulator("--headless --run-for 0.1 --snapshot " + quote(path));
    EXPECT_EQ(run.exitCode, 2) << name;
    EXPECT_NE(run.err.find("zx81: --snapshot: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("damaged"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("newer"), std::string::npos) << run.err;
  }
}

TEST(RefusalMessages, EachRefusalSaysWhatIsWrongWithWhichFile) {
  const fs::path dir = emptyDir("refused-names");
  std::ofstream(dir / "read-only.png") << "old paper";
  fs::permissions(dir / "read-only.png", fs::perms::owner_read);
  struct Case {
    std::string arguments;
    std::string said;
  };
  const Case cases[] = {
      {"--snapshot ''", "zx81: --snapshot: give the name of the snapshot file to read"},
      {"--printer ''", "zx81: --printer: give the name of the .png file to write"},
      {"--sound zonx,zonx", "\"zonx\" is named twice"},
      // The writer refuses a file without a write bit, root or not: so does the start.
      {"--printer " + quote((dir / "read-only.png").string()),
       "zx81: --printer: cannot write \"" + (dir / "read-only.png").string() + "\": it is read-only"},
      {"--ram 3", "zx81: --ram"},
  };
  for (const Case& c : cases) {
    const ProcessRun run = runEmulator("--headless --run-for 0.1 " + c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.arguments << ": " << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_EQ(run.err.find("names a directory"), std::string::npos) << run.err;
  }
  EXPECT_EQ(slurp(dir / "read-only.png"), "old paper");
}

}  // namespace
}  // namespace zx81::testing
