#pragma once

// The names in a directory, sorted: what a run or a write left there.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace zx81::test {

inline std::vector<std::string> namesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zx81::test
