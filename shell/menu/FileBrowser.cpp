#include "shell/menu/FileBrowser.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

namespace zx81 {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The system's reason for a directory it cannot read, in the menu's capitals.
std::string upperCase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Names sorted as a person reads them: case aside first, then by their bytes.
bool before(const BrowserEntry& a, const BrowserEntry& b) {
  if (a.folder != b.folder) return a.folder;
  if (a.name == "..") return b.name != "..";
  if (b.name == "..") return false;
  const std::string la = lower(a.name), lb = lower(b.name);
  return la != lb ? la < lb : a.name < b.name;
}

}  // namespace

FileBrowser::FileBrowser(std::string directory, std::function<bool(const std::string&)> shows)
    : shows_(std::move(shows)) {
  std::error_code error;
  fs::path path = fs::absolute(directory.empty() ? fs::path(".") : fs::path(directory), error);
  path = path.lexically_normal();
  directory_ = path.string();
  if (directory_.size() > 1 && directory_.back() == '/') directory_.pop_back();
}

void FileBrowser::load() {
  entries_.clear();
  error_.clear();
  selected = 0;
  if (directory_ != "/") entries_.push_back({"..", true});
  std::error_code error;
  fs::directory_iterator it(directory_, fs::directory_options::skip_permission_denied, error);
  if (error) {
    error_ = "CANNOT READ " + directory_ + ": " + upperCase(error.message());
    return;
  }
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) {
      error_ = "CANNOT READ ALL OF " + directory_ + ": " + upperCase(error.message());
      break;
    }
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code kind;
    if (it->is_directory(kind)) {
      entries_.push_back({name, true});
    } else if (it->is_regular_file(kind) && shows_(it->path().string())) {
      entries_.push_back({name, false});
    }
  }
  std::sort(entries_.begin(), entries_.end(), before);
}

std::string FileBrowser::pathOf(const BrowserEntry& entry) const {
  if (entry.name == "..") {
    const fs::path parent = fs::path(directory_).parent_path();
    return parent.empty() ? std::string("/") : parent.string();
  }
  return directory_ == "/" ? "/" + entry.name : directory_ + "/" + entry.name;
}

bool FileBrowser::choose(int index, std::string& file) {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return false;
  const BrowserEntry entry = entries_[static_cast<std::size_t>(index)];
  if (!entry.folder) {
    file = pathOf(entry);
    return true;
  }
  const std::string left = fs::path(directory_).filename().string();
  directory_ = pathOf(entry);
  load();
  // Going up selects the folder just left, as one expects when going back down.
  if (entry.name == "..") {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].folder && entries_[i].name == left) selected = static_cast<int>(i);
    }
  }
  return false;
}

int FileBrowser::find(const std::string& prefix) const {
  const std::string wanted = lower(prefix);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].name == "..") continue;
    if (lower(entries_[i].name).rfind(wanted, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

std::string shortenMiddle(const std::string& name, std::size_t width) {
  if (name.size() <= width) return name;
  if (width < 4) return name.substr(0, width);
  const std::size_t tail = (width - 2) / 2;
  const std::size_t head = width - 2 - tail;
  return name.substr(0, head) + ".." + name.substr(name.size() - tail);
}

}  // namespace zx81
