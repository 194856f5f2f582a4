/*
 * Builds Windows bitmap files byte by byte from a BitmapSpec so that tests can feed the reader
 * every header, depth and mask layout it takes. EncodeBitmap writes, in file order, the 14-byte
 * file header, the core or info header with any masks, the palette, the padded pixel rows and then
 * the raw trailer. Pixels always come in top-down as 0xRRGGBB and are rearranged into the order
 * and packing that the spec asks for.
 */
#include "tests/ui/BitmapFiles.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "support/ByteOrder.h"

namespace tessaly::ui::test {

namespace {

// Scales an 8-bit channel to the width of `mask` by keeping its top bits, then moves it to the
// mask's lowest set bit: 0xFF into 0x7C00 is 0xFF >> 3 = 31, shifted by 10 to 0x7C00. A mask wider
// than 8 bits takes the value unscaled in its low bits, and an empty mask gives 0.
uint32_t PackChannel(uint32_t value8, uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  return ((value8 >> (8 - std::min(bits, 8))) << shift) & mask;
}

}  // namespace

std::string EncodeBitmap(const BitmapSpec& spec) {
  const bool core = spec.headerSize == 12;
  // An info header with bit fields has its three masks right after it; V4 and V5 headers hold them
  // inside.
  const bool masksAfterHeader = spec.bitFields && spec.headerSize == 40;
  const uint32_t entrySize = core ? 3 : 4;
  std::string header;
  AppendLe32(header, spec.headerSize);
  if (core) {
    AppendLe16(header, static_cast<uint16_t>(spec.width));
    AppendLe16(header, static_cast<uint16_t>(spec.height));
    AppendLe16(header, 1);
    AppendLe16(header, spec.bitCount);
  } else {
    AppendLe32(header, static_cast<uint32_t>(spec.width));
    AppendLe32(header, static_cast<uint32_t>(spec.topDown ? -spec.height : spec.height));
    AppendLe16(header, 1);
    AppendLe16(header, spec.bitCount);
    AppendLe32(header, spec.bitFields ? 3 : 0);
    AppendLe32(header, 0);  // image size
    // Fills both resolution fields; the colours-used field that follows is the palette's length.
    AppendLe32(header, 2835);
    AppendLe32(header, 2835);
    AppendLe32(header, static_cast<uint32_t>(spec.palette.size()));
    AppendLe32(header, 0);
    // Larger headers get the masks whether or not bit fields are on, and are zero-filled up to
    // headerSize.
    if (spec.headerSize > 40) {
      for (uint32_t mask : spec.masks) AppendLe32(header, mask);
      header.resize(spec.headerSize, '\0');
    }
  }
  if (masksAfterHeader) {
    for (uint32_t mask : spec.masks) AppendLe32(header, mask);
  }
  std::string palette;
  // Each entry is blue, green, red, plus a zero byte except in core files.
  for (uint32_t colour : spec.palette) {
    palette += static_cast<char>(colour & 0xFF);
    palette += static_cast<char>((colour >> 8) & 0xFF);
    palette += static_cast<char>((colour >> 16) & 0xFF);
    if (entrySize == 4) palette += '\0';
  }

  // Rows are padded to whole 4-byte words: 3 pixels at 24 bits are 9 bytes, and (72 + 31) / 32 * 4
  // = 12.
  const size_t stride = (static_cast<size_t>(spec.width) * spec.bitCount + 31) / 32 * 4;
  std::string data(stride * static_cast<size_t>(spec.height), '\0');
  uint32_t masks[3] = {spec.masks[0], spec.masks[1], spec.masks[2]};
  // A 16-bit file without bit fields is 5-5-5, so its pixels are packed with those masks.
  if (!spec.bitFields && spec.bitCount == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }
  for (int32_t y = 0; y < spec.height; ++y) {
    // A bottom-up file stores the last picture row first.
    const int32_t fileRow = spec.topDown ? y : spec.height - 1 - y;
    char* row = data.data() + static_cast<size_t>(fileRow) * stride;
    for (int32_t x = 0; x < spec.width; ++x) {
      // `pixels` must hold width × height entries, top row first.
      const uint32_t colour = spec.pixels[static_cast<size_t>(y * spec.width + x)];
      const uint32_t r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
      switch (spec.bitCount) {
        case 1:
        case 4:
        case 8: {
          const auto found = std::find(spec.palette.begin(), spec.palette.end(), colour);
          if (found == spec.palette.end()) throw std::invalid_argument("colour not in palette");
          const auto index = static_cast<uint32_t>(found - spec.palette.begin());
          // Indexed pixels fill each byte from its high bits: at 4 bits, x = 0 shifts the index by
          // 4 and x = 1 by 0.
          const size_t bit = static_cast<size_t>(x) * spec.bitCount;
          row[bit / 8] = static_cast<char>(static_cast<uint8_t>(row[bit / 8]) |
                                           index << (8 - spec.bitCount - bit % 8));
          break;
        }
        case 24:
          row[x * 3] = static_cast<char>(b);
          row[x * 3 + 1] = static_cast<char>(g);
          row[x * 3 + 2] = static_cast<char>(r);
          break;
        case 16:
        case 32: {
          uint32_t value = colour;
          // A 32-bit pixel without bit fields is the colour as it stands, written little-endian as
          // blue, green, red, zero.
          if (spec.bitFields || spec.bitCount == 16) {
            value = PackChannel(r, masks[0]) | PackChannel(g, masks[1]) | PackChannel(b, masks[2]);
          }
          for (int i = 0; i < spec.bitCount / 8; ++i) {
            row[x * (spec.bitCount / 8) + i] = static_cast<char>(value >> (8 * i) & 0xFF);
          }
          break;
        }
        default:
          throw std::invalid_argument("unsupported bit count");
      }
    }
  }

  // The data offset counts the 14-byte file header; the size field ends at the pixel data, so the
  // trailer lies outside it.
  const uint32_t offset = static_cast<uint32_t>(14 + header.size() + palette.size());
  std::string file = "BM";
  AppendLe32(file, static_cast<uint32_t>(offset + data.size()));
  AppendLe32(file, 0);
  AppendLe32(file, offset);
  return file + header + palette + data + spec.trailer;
}

// Every other field keeps its default: 24 bits, bottom-up, a 40-byte header.
std::string SimpleBitmap(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  BitmapSpec spec;
  spec.width = width;
  spec.height = height;
  spec.pixels = pixels;
  return EncodeBitmap(spec);
}

}  // namespace tessaly::ui::test
