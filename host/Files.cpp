#include "host/Files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace zx81 {

std::size_t readFile(const std::string& path, uint8_t* destination, std::size_t capacity) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  in.read(reinterpret_cast<char*>(destination), static_cast<std::streamsize>(capacity));
  if (in.bad()) return 0;
  return static_cast<std::size_t>(in.gcount());
}

bool writeFile(const std::string& path, const uint8_t* source, std::size_t count) {
  const std::string temporary = path + ".tmp";
  std::error_code error;
  bool written = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    if (count > 0) {
      out.write(reinterpret_cast<const char*>(source), static_cast<std::streamsize>(count));
    }
    // close() flushes: a full disk may only show here.
    out.close();
    written = !out.fail();
  }
  if (written) {
    std::filesystem::rename(temporary, path, error);
    if (!error) return true;
  }
  std::filesystem::remove(temporary, error);
  return false;
}

}  // namespace zx81
