#pragma once

// Files that must not replace anything: created only when no file of that name exists.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zx81 {

enum class NewFileResult { Written, Exists, Failed };

// Creates path exclusively and writes count bytes to it. Exists when the name is taken
// (nothing is touched); Failed when it cannot be created or written (what was created is
// removed), with the reason in error.
NewFileResult writeNewFile(const std::string& path, const uint8_t* data, std::size_t count,
                           std::string& error);

// Gives back a name writeNewFile reserved empty when what was to fill it could not be
// written: removed while it is still an empty regular file, left alone otherwise.
void releaseEmptyFile(const std::string& path);

}  // namespace zx81
