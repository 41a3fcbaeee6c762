#pragma once

// The inputs the project does not hold: the ZX81 ROM and the sample programs, in a folder
// beside the project (roms/Zx81.Rom, programs/*.p). A test that needs one asks for it with
// ZX81_REQUIRE_ROM() or ZX81_REQUIRE_SAMPLE(name) at its start (MachineRunner does so for the
// shared ROM): without the file the test is skipped with one line naming the path looked at,
// or fails when ZX81_REQUIRE_ROM is set in the environment (scripts/test.sh --require-rom),
// so that a run that must have the inputs cannot pass by skipping.

#include <string>

#include <gtest/gtest.h>

namespace zx81::test {

// $ZX81_SHARED_DIR when set, else the folder the build was configured with (the CMake
// cache variable ZX81_SHARED_DIR, by default ../shared beside the project).
std::string sharedDirectory();
std::string sharedRomPath();
std::string sampleProgramPath(const std::string& name);

// Empty when the file is there; otherwise the line that says which file is missing and how
// to supply it.
std::string missingSharedInput(const std::string& path);
// Whether a missing input fails the test instead of skipping it.
bool sharedInputsRequired();

}  // namespace zx81::test

// For a test body or SetUp (a void function): return there, skipped (or failed), when the
// file is missing. Called from a fixture's constructor (through a void function), it keeps
// the test body from running.
#define ZX81_REQUIRE_SHARED_INPUT(path)                                                  \
  do {                                                                                   \
    const std::string zx81_missing_input_ = ::zx81::test::missingSharedInput(path);      \
    if (!zx81_missing_input_.empty()) {                                                  \
      if (::zx81::test::sharedInputsRequired()) GTEST_FAIL() << zx81_missing_input_;     \
      GTEST_SKIP() << zx81_missing_input_;                                               \
    }                                                                                    \
  } while (false)
#define ZX81_REQUIRE_ROM() ZX81_REQUIRE_SHARED_INPUT(::zx81::test::sharedRomPath())
#define ZX81_REQUIRE_SAMPLE(name) ZX81_REQUIRE_SHARED_INPUT(::zx81::test::sampleProgramPath(name))
