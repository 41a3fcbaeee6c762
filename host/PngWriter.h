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

// The colours of a two-colour picture: index 0 (a 0 bit) and index 1 (a 1 bit).
struct TwoColours {
  uint8_t zero[3];
  uint8_t one[3];
};

// A picture of one bit a pixel, width x height (both at least 1), its rows packed 8 pixels a
// byte (the leftmost in bit 7), stride bytes apart, stored as a 1-bit palette PNG.
bool encodeTwoColourPng(int width, int height, const uint8_t* rows, std::size_t stride,
                        const TwoColours& colours, std::vector<uint8_t>& encoded,
                        std::string& error);

}  // namespace zx81
