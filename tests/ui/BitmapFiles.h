// Writes Windows bitmap files for the tests, in the formats the reader takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaly::ui::test {

struct BitmapSpec {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // top-down, 0xRRGGBB
  uint16_t bitCount = 24;
  bool topDown = false;
  uint32_t headerSize = 40;  // 12 (core), 40 (info), 108 (V4), 124 (V5)
  std::vector<uint32_t> palette;  // for 1, 4 and 8 bits; pixels are looked up in it
  bool bitFields = false;         // BI_BITFIELDS with `masks` (red, green, blue)
  uint32_t masks[3] = {0, 0, 0};
  std::string trailer;  // bytes after the pixel data
};

std::string EncodeBitmap(const BitmapSpec& spec);

// A 24-bit bottom-up bitmap of the pixels, the commonest file.
std::string SimpleBitmap(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);

}  // namespace tessaly::ui::test
