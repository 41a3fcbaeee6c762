#pragma once

// Decodes a PNG into 8-bit RGB with libpng, for checking what the emulator wrote.

#include <png.h>

#include <string>
#include <vector>

#include "host/VgaPalette.h"

namespace zx81::testing {

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel, row-major
  std::string error;

  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  std::size_t count(Rgb colour) const {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
      n += rgb[i] == colour.r && rgb[i + 1] == colour.g && rgb[i + 2] == colour.b;
    }
    return n;
  }
};

inline RgbPicture readPng(const std::string& path) {
  RgbPicture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    picture.error = image.message;
    return picture;
  }
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    picture.error = image.message;
  }
  png_image_free(&image);
  return picture;
}

}  // namespace zx81::testing
