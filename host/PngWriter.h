#pragma once

// Writes the FrameMemory as a 320 x 200 PNG, each palette index in its VGA colour.

#include <cstdint>
#include <string>
#include <vector>

#include "host/Host.h"

namespace zx81 {

// The PNG file's bytes; false and the reason in error when the encoder fails.
bool encodePng(const FrameMemory& frame, std::vector<uint8_t>& encoded, std::string& error);

// Returns false and says why in error when the picture cannot be encoded or written; an
// existing file of that name then survives unchanged.
bool writePng(const std::string& path, const FrameMemory& frame, std::string& error);

}  // namespace zx81
