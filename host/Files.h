#pragma once

// Whole-file reads and writes of the user's own paths, through the safe file access of
// SafeFiles.h, for callers that need only the count or the success.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zx81 {

// Reads up to capacity bytes of the regular file into destination; returns the bytes read,
// 0 when the file cannot be opened or read or is not a regular file.
std::size_t readFile(const std::string& path, uint8_t* destination, std::size_t capacity);

// Writes count bytes to path so that the old file, if any, survives a failed write (see
// replaceRegularFile). Returns false on failure or refusal.
bool writeFile(const std::string& path, const uint8_t* source, std::size_t count);

}  // namespace zx81
