#pragma once

// The menu's file browser: one directory's folders (first, with ".." to go up) and the
// files the emulator opens, sorted by name; nothing is touched but the directories the
// user browses to.

#include <functional>
#include <string>
#include <vector>

namespace zx81 {

struct BrowserEntry {
  std::string name;
  bool folder = false;
  friend bool operator==(const BrowserEntry&, const BrowserEntry&) = default;
};

class FileBrowser {
 public:
  // shows: whether a file (by its path) is one to list.
  FileBrowser(std::string directory, std::function<bool(const std::string&)> shows);

  // Reads the directory; when it cannot be read, error() says why and only ".." is left.
  void load();
  const std::string& directory() const { return directory_; }
  const std::vector<BrowserEntry>& entries() const { return entries_; }
  const std::string& error() const { return error_; }

  // The entry's path. Choosing a folder goes into it (false); a file returns true.
  std::string pathOf(const BrowserEntry& entry) const;
  bool choose(int index, std::string& file);
  // The first entry whose name starts with prefix, letters of either case alike; -1: none.
  int find(const std::string& prefix) const;
  int selected = 0;

 private:
  std::string directory_;
  std::function<bool(const std::string&)> shows_;
  std::vector<BrowserEntry> entries_;
  std::string error_;
};

// The name in at most width characters: a long one keeps its start and end, with ".."
// between, so that its extension still shows.
std::string shortenMiddle(const std::string& name, std::size_t width);

}  // namespace zx81
