#include "shell/Autoload.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "machine/tape/formats/TapeFiles.h"
#include "shell/BasicText.h"

namespace zx81 {

std::vector<KeyStroke> autoloadStrokes() { return parseKeyScript("j\"\"\\n").strokes; }

std::string droppedFileProblem(const std::string& path) {
  namespace fs = std::filesystem;
  if (tapeFileKind(path) == TapeFileKind::Other && !isListingPath(path)) {
    return path + " is not a program file (.p or .81), a tape (.tzx, .wav) nor a listing (.bas, .txt)";
  }
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return path + " is not a regular file";
  if (fs::file_size(path, error) == 0 || error) return path + " is empty";
  if (!std::ifstream(path, std::ios::binary)) return path + " cannot be read";
  return {};
}

}  // namespace zx81
