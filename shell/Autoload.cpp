#include "shell/Autoload.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace zx81 {

std::vector<KeyStroke> autoloadStrokes() { return parseKeyScript("j\"\"\\n").strokes; }

std::string droppedFileProblem(const std::string& path) {
  namespace fs = std::filesystem;
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension != ".p" && extension != ".81") {
    return path + " is not a program file (.p or .81)";
  }
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return path + " is not a regular file";
  if (fs::file_size(path, error) == 0 || error) return path + " is empty";
  if (!std::ifstream(path, std::ios::binary)) return path + " cannot be read";
  return {};
}

}  // namespace zx81
