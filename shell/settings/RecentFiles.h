#pragma once

// The last files opened (by the menu, a drop or the command line), newest first, kept in
// the file "recent" beside the settings file: ten lines, never more.

#include <string>
#include <vector>

namespace zx81 {

inline constexpr std::size_t kRecentFiles = 10;

class RecentFiles {
 public:
  // path: the list's file; empty keeps the list in memory only.
  explicit RecentFiles(std::string path = {});

  // Reads the list; a file that cannot be read leaves it empty (and says so once).
  void load();
  // Puts the file (made absolute) first, and writes the list back.
  void add(const std::string& file);
  const std::vector<std::string>& files() const { return files_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
  bool complained_ = false;
};

}  // namespace zx81
