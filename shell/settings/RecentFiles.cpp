#include "shell/settings/RecentFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "host/SafeFiles.h"

namespace zx81 {

RecentFiles::RecentFiles(std::string path) : path_(std::move(path)) {}

void RecentFiles::load() {
  files_.clear();
  if (path_.empty()) return;
  std::string text(16 * 1024, '\0');
  const ReadOutcome read =
      readRegularFile(FileLocation::userPath(path_), reinterpret_cast<uint8_t*>(text.data()), text.size());
  if (!read.ok) {
    if (!read.missing() && !std::exchange(complained_, true)) {
      std::fprintf(stderr, "zx81: recent files %s not read: %s\n", path_.c_str(), read.reason.c_str());
    }
    return;
  }
  text.resize(read.bytes);
  std::size_t start = 0;
  while (start < text.size() && files_.size() < kRecentFiles) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const bool text_only = std::none_of(line.begin(), line.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20;
    });
    if (!line.empty() && line[0] == '/' && text_only) files_.push_back(line);
  }
}

void RecentFiles::add(const std::string& file) {
  std::error_code error;
  const std::string absolute = std::filesystem::absolute(file, error).lexically_normal().string();
  if (absolute.empty() || absolute.find('\n') != std::string::npos) return;
  files_.erase(std::remove(files_.begin(), files_.end(), absolute), files_.end());
  files_.insert(files_.begin(), absolute);
  if (files_.size() > kRecentFiles) files_.resize(kRecentFiles);
  if (path_.empty()) return;
  std::string text;
  for (const std::string& f : files_) text += f + "\n";
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), error);
  const FileOutcome written =
      replaceRegularFile(FileLocation::userPath(path_), reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!written.ok && !std::exchange(complained_, true)) {
    std::fprintf(stderr, "zx81: recent files %s not written: %s\n", path_.c_str(), written.reason.c_str());
  }
}

}  // namespace zx81
