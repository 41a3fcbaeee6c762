// The ROM and sample programs are found through $ZX81_SHARED_DIR or the configured folder;
// a test that needs a missing one is skipped with the path it looked for, or fails when
// ZX81_REQUIRE_ROM is set. The whole path is checked by running this test program itself
// over a few tests that need the inputs.

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "support/SharedInputs.h"
#include "support/TempDir.h"

namespace zx81::test {
namespace {

namespace fs = std::filesystem;

// Sets (or, given nullopt, removes) an environment variable for the scope's length.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SharedInputs, TheVariableOverridesTheConfiguredFolderUnlessEmpty) {
  {
    ScopedEnv dir("ZX81_SHARED_DIR", "/elsewhere/inputs");
    EXPECT_EQ(sharedRomPath(), "/elsewhere/inputs/roms/Zx81.Rom");
    EXPECT_EQ(sampleProgramPath("frogging.p"), "/elsewhere/inputs/programs/frogging.p");
  }
  for (const std::optional<std::string>& unset : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    ScopedEnv dir("ZX81_SHARED_DIR", unset);
    EXPECT_EQ(sharedDirectory(), ZX81_SHARED_DIR);
  }
}

TEST(SharedInputs, OnlyASetNonZeroRequireRomMakesAMissingFileFail) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const auto& [value, required] : cases) {
    ScopedEnv require("ZX81_REQUIRE_ROM", value);
    EXPECT_EQ(sharedInputsRequired(), required) << value.value_or("(unset)");
  }
}

TEST(SharedInputs, AMissingFileIsNamedWithItsPathAndHowToSupplyIt) {
  TempDir dir;
  const std::string there = dir.file("there.p");
  fs::create_directories(dir.file("folder.p"));
  { std::ofstream(there) << "x"; }
  ScopedEnv require("ZX81_REQUIRE_ROM", std::nullopt);
  EXPECT_EQ(missingSharedInput(there), "");
  const std::string said = missingSharedInput(dir.file("a/../missing.p"));
  EXPECT_NE(said.find("no " + dir.file("missing.p") + ":"), std::string::npos) << said;
  EXPECT_NE(said.find("ZX81_SHARED_DIR"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), std::string::npos) << "one line";
  EXPECT_NE(missingSharedInput(dir.file("folder.p")), "") << "a folder is no ROM";
}

struct ChildRun {
  int exitCode = -1;
  std::string output;
};

// This test program over the tests that need the ROM and a sample, with the environment
// given in front of it.
ChildRun runSelf(const std::string& environment) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string command =
      "env -u ZX81_REQUIRE_ROM " + environment + " '" + self +
      "' --gtest_filter=RomTest.StartsWithTheInverseKCursorAtTheBottomLeft:"
      "ResetTest.RealRomIsPatchedWhileItsMirrorKeepsTheFileBytes:"
      "RomTest.FroggingLoadsThroughTheArgumentAndRuns 2>&1";
  ChildRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(SharedInputs, TestsThatNeedAMissingRomAreSkippedWithThePath) {
  TempDir empty;
  const ChildRun run = runSelf("ZX81_SHARED_DIR='" + empty.path().string() + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("[  SKIPPED ] 3 tests"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("no " + empty.file("roms/Zx81.Rom") + ": set ZX81_SHARED_DIR"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Failure"), std::string::npos) << run.output;
}

TEST(SharedInputs, RequireRomTurnsTheSkipsIntoFailures) {
  TempDir empty;
  const ChildRun run = runSelf("ZX81_REQUIRE_ROM=1 ZX81_SHARED_DIR='" + empty.path().string() + "'");
  EXPECT_NE(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("[  FAILED  ] 3 tests"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("no " + empty.file("roms/Zx81.Rom") + ", and ZX81_REQUIRE_ROM"),
            std::string::npos)
      << run.output;
}

// A folder named by the variable, holding the ROM and the sample (links to the configured
// ones): every test runs and passes.
TEST(SharedInputs, TheFolderTheVariableNamesIsTheOneUsed) {
  ZX81_REQUIRE_ROM();
  ZX81_REQUIRE_SAMPLE("frogging.p");
  TempDir dir;
  fs::create_directories(dir.path() / "roms");
  fs::create_directories(dir.path() / "programs");
  fs::create_symlink(fs::absolute(sharedRomPath()), dir.path() / "roms" / "Zx81.Rom");
  const ChildRun without = runSelf("ZX81_SHARED_DIR='" + dir.path().string() + "'");
  EXPECT_NE(without.output.find("[  SKIPPED ] 1 test,"), std::string::npos)
      << "only the sample is missing\n" << without.output;
  fs::create_symlink(fs::absolute(sampleProgramPath("frogging.p")),
                     dir.path() / "programs" / "frogging.p");
  const ChildRun with = runSelf("ZX81_SHARED_DIR='" + dir.path().string() + "'");
  EXPECT_EQ(with.exitCode, 0) << with.output;
  EXPECT_NE(with.output.find("[  PASSED  ] 3 tests"), std::string::npos) << with.output;
  EXPECT_EQ(with.output.find("SKIPPED"), std::string::npos) << with.output;
}

}  // namespace
}  // namespace zx81::test
