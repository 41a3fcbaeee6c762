#pragma once

// Whole-file reads and writes for the emulated machine, through the C++ standard library.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zx81 {

// Reads up to capacity bytes of the file into destination; returns the bytes read, 0 when
// the file cannot be opened or read.
std::size_t readFile(const std::string& path, uint8_t* destination, std::size_t capacity);

// Writes count bytes to path so that the old file, if any, survives a failed write: the
// bytes go to a temporary file beside it, which replaces the old one only when every byte
// is written. Returns false on failure (the temporary file is then removed).
bool writeFile(const std::string& path, const uint8_t* source, std::size_t count);

}  // namespace zx81
