// Windows bitmap files (".bmp"), read into 32-bit pixels.
//
// The reader takes what LoadImage takes from a file: a BITMAPFILEHEADER, then a BITMAPCOREHEADER,
// BITMAPINFOHEADER, V2/V3 (with masks), V4 or V5 header, a palette, and the rows bottom-up (or
// top-down for a negative height) at 1, 4, 8, 16, 24 or 32 bits per pixel, uncompressed or with
// bit-field masks. Bytes after the pixel data are ignored (a splash bitmap carries a trailer
// there). Every size is checked against the file before it is used, so a truncated or forged file
// is refused rather than read past its end.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace tessaly::ui {

// A bitmap's pixels as GetDIBits gives them at 32 bits per pixel: rows from top to bottom, each
// pixel 0x00RRGGBB.
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // width * height

  uint32_t Pixel(int32_t x, int32_t y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// The largest bitmap the reader accepts, in pixels (256 MB of pixels).
inline constexpr uint64_t kMaxBitmapPixels = uint64_t{1} << 26;

// Decodes the bytes of a bitmap file; the failure names what is wrong with it.
host::Result<Bitmap> DecodeBitmap(std::string_view file);

// LoadImage of a bitmap file by Windows path; empty when the file is missing or not a bitmap.
std::optional<Bitmap> LoadBitmapFile(std::string_view windowsPath);

}  // namespace tessaly::ui
