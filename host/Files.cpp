#include "host/Files.h"

#include "host/SafeFiles.h"

namespace zx81 {

std::size_t readFile(const std::string& path, uint8_t* destination, std::size_t capacity) {
  return readRegularFile(FileLocation::userPath(path), destination, capacity).bytes;
}

bool writeFile(const std::string& path, const uint8_t* source, std::size_t count) {
  return replaceRegularFile(FileLocation::userPath(path), source, count).ok;
}

}  // namespace zx81
