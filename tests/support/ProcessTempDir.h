#pragma once

// ctest runs every test case as its own process, many at once: files a test writes go to
// a directory of its own process, so that parallel cases never share a name.

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace zx81::test {

// A directory private to this test process, ending in '/', created on first use.
inline std::string processTempDir() {
  static const std::string dir = [] {
    const auto path = std::filesystem::path(::testing::TempDir()) /
                      ("zx81-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path.string() + "/";
  }();
  return dir;
}

}  // namespace zx81::test
