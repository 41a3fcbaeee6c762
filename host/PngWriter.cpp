#include "host/PngWriter.h"

#include <png.h>

#include <cstdint>
#include <vector>

#include "host/SafeFiles.h"
#include "host/VgaPalette.h"

namespace zx81 {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

}  // namespace

bool encodePng(const FrameMemory& frame, std::vector<uint8_t>& encoded, std::string& error) {
  encoded.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    error = "cannot start the PNG encoder";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "cannot encode the PNG picture";
    return false;
  }
  png_set_write_fn(png, &encoded, appendBytes, flushNothing);
  // A palette image keeps the indices as they are and stores 256 colours once.
  png_set_IHDR(png, info, kFrameWidth, kFrameHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  const Palette& palette = vgaPalette();
  for (int i = 0; i < 256; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (int row = 0; row < kFrameHeight; ++row) {
    png_write_row(png, frame.data() + row * kFrameWidth);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool encodeTwoColourPng(int width, int height, const uint8_t* rows, std::size_t stride,
                        const TwoColours& colours, std::vector<uint8_t>& encoded,
                        std::string& error) {
  encoded.clear();
  if (width < 1 || height < 1 || stride * 8 < static_cast<std::size_t>(width)) {
    error = "a picture needs at least one pixel";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    error = "cannot start the PNG encoder";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "cannot encode the PNG picture";
    return false;
  }
  png_set_write_fn(png, &encoded, appendBytes, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[2] = {{colours.zero[0], colours.zero[1], colours.zero[2]},
                          {colours.one[0], colours.one[1], colours.one[2]}};
  png_set_PLTE(png, info, palette, 2);
  png_write_info(png, info);
  for (int row = 0; row < height; ++row) {
    png_write_row(png, const_cast<png_bytep>(rows + static_cast<std::size_t>(row) * stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool writePng(const std::string& path, const FrameMemory& frame, std::string& error) {
  std::vector<uint8_t> encoded;
  if (!encodePng(frame, encoded, error)) return false;
  const FileOutcome written =
      replaceRegularFile(FileLocation::userPath(path), encoded.data(), encoded.size());
  if (!written.ok) {
    error = "cannot write \"" + path + "\": " + written.reason;
    return false;
  }
  return true;
}

}  // namespace zx81
