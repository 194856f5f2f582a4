/*
 * Decodes the bytes of a Windows bitmap file into top-down rows of 0x00RRGGBB pixels. ReadLayout
 * checks the file and info headers against the file's length and reduces them to a Layout: size,
 * row order, bit count, palette position and colour masks. DecodeBitmap then reads the palette,
 * turns each mask into a Channel, checks that every padded row fits in the file, and converts the
 * rows one pixel at a time. LoadBitmapFile reads a file and decodes it, dropping the failure text.
 */
#include "ui/Bitmap.h"

#include <bit>
#include <cstring>
#include <limits>

#include "platform/FileSystem.h"
#include "support/ByteOrder.h"

namespace tessaly::ui {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

// Every failure DecodeBitmap reports goes through here, so each message starts with the same
// prefix and then the reason.
host::Result<Bitmap> Refuse(const char* why) {
  return host::Result<Bitmap>::Failure(std::string("not a usable bitmap: ") + why);
}

// One colour channel of a bit-field pixel: where it lies and how to widen it to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;  // the channel's largest value

  static std::optional<Channel> FromMask(uint32_t mask) {
    Channel channel;
    channel.mask = mask;
    // A zero mask is accepted and gives a channel with max 0, which Value turns into 0 for every
    // pixel.
    if (mask == 0) return channel;
    channel.shift = std::countr_zero(mask);
    const uint32_t bits = mask >> channel.shift;
    // bits & (bits + 1) is zero only for a run of ones starting at bit 0. For 0x7C00: shift 10,
    // bits 0x1F, and 0x1F & 0x20 is 0. For 0x5: 5 & 6 is 4, so the mask is refused.
    if ((bits & (bits + 1)) != 0) return std::nullopt;  // the bits must be contiguous
    channel.max = bits;
    return channel;
  }

  uint32_t Value(uint32_t pixel) const {
    if (max == 0) return 0;
    const uint64_t value = (pixel & mask) >> shift;
    // Scales the value to 0..255 with rounding. For a 5-bit channel (max 31), 31 gives (7905 + 15)
    // / 31 = 255 and 16 gives 4095 / 31 = 132.
    return static_cast<uint32_t>((value * 255 + max / 2) / max);
  }
};

struct Layout {
  int64_t width = 0;
  int64_t height = 0;  // rows, positive
  bool topDown = false;
  uint32_t bitCount = 0;
  uint32_t compression = BI_RGB;
  uint64_t paletteOffset = 0;
  uint32_t paletteEntries = 0;
  uint32_t paletteEntrySize = 4;
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue
};

host::Result<Layout> ReadLayout(std::string_view file) {
  // The file header plus the smallest (core) header must be present before any field is read. That
  // also covers the data offset that DecodeBitmap reads at byte 10.
  if (file.size() < kFileHeaderSize + kCoreHeaderSize) return host::Result<Layout>::Failure("too short");
  if (file[0] != 'B' || file[1] != 'M') return host::Result<Layout>::Failure("no \"BM\" signature");
  const uint32_t headerSize = LoadLe32(file, kFileHeaderSize);
  // Only these header sizes are accepted. Any other value fails here, before the header's fields
  // are trusted.
  if (headerSize != kCoreHeaderSize && headerSize != kInfoHeaderSize && headerSize != 52 &&
      headerSize != 56 && headerSize != 108 && headerSize != 124) {
    return host::Result<Layout>::Failure("unknown header size " + std::to_string(headerSize));
  }
  if (file.size() < uint64_t{kFileHeaderSize} + headerSize) {
    return host::Result<Layout>::Failure("truncated header");
  }
  const size_t h = kFileHeaderSize;
  Layout layout;
  uint32_t colorsUsed = 0;
  if (headerSize == kCoreHeaderSize) {
    // A core header holds unsigned 16-bit sizes, so only zero can fail the empty-size check below,
    // and its rows are always bottom-up.
    layout.width = LoadLe16(file, h + 4);
    layout.height = LoadLe16(file, h + 6);
    if (LoadLe16(file, h + 8) != 1) return host::Result<Layout>::Failure("planes must be 1");
    layout.bitCount = LoadLe16(file, h + 10);
    layout.paletteEntrySize = 3;
  } else {
    const auto width = static_cast<int32_t>(LoadLe32(file, h + 4));
    const auto height = static_cast<int32_t>(LoadLe32(file, h + 8));
    // This one value is refused before the sign test, because its magnitude has no positive int32
    // counterpart.
    if (height == std::numeric_limits<int32_t>::min()) {
      return host::Result<Layout>::Failure("impossible height");
    }
    layout.width = width;
    layout.topDown = height < 0;
    layout.height = height < 0 ? -static_cast<int64_t>(height) : height;
    if (LoadLe16(file, h + 12) != 1) return host::Result<Layout>::Failure("planes must be 1");
    layout.bitCount = LoadLe16(file, h + 14);
    layout.compression = LoadLe32(file, h + 16);
    colorsUsed = LoadLe32(file, h + 32);
  }
  if (layout.width <= 0 || layout.height <= 0) return host::Result<Layout>::Failure("empty size");
  const uint32_t bits = layout.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return host::Result<Layout>::Failure("unsupported bit count " + std::to_string(bits));
  }
  // With a core header only 1, 4, 8 and 24 bits pass.
  if (headerSize == kCoreHeaderSize && bits > 8 && bits != 24) {
    return host::Result<Layout>::Failure("unsupported bit count for a core header");
  }
  const bool bitFields = layout.compression == BI_BITFIELDS || layout.compression == BI_ALPHABITFIELDS;
  // Bit fields are the only compression kept, and only at 16 or 32 bits. Any other compression
  // value is refused.
  if (layout.compression != BI_RGB && !(bitFields && (bits == 16 || bits == 32))) {
    return host::Result<Layout>::Failure("unsupported compression " +
                                         std::to_string(layout.compression));
  }

  uint64_t afterHeader = uint64_t{kFileHeaderSize} + headerSize;
  if (bitFields) {
    // A plain info header is followed by the masks; the later headers hold them inside.
    const uint32_t maskCount = layout.compression == BI_ALPHABITFIELDS ? 4 : 3;
    // With a 40-byte header the masks follow it and push the palette back by 12 or 16 bytes.
    // Larger headers hold the masks at header offset 40, so afterHeader stays put. Only the first
    // three masks are read.
    const size_t maskOffset = headerSize == kInfoHeaderSize ? afterHeader : h + 40;
    if (headerSize == kInfoHeaderSize) afterHeader += uint64_t{maskCount} * 4;
    if (file.size() < maskOffset + 12) return host::Result<Layout>::Failure("truncated masks");
    for (int i = 0; i < 3; ++i) layout.masks[i] = LoadLe32(file, maskOffset + 4 * static_cast<size_t>(i));
  } else if (bits == 16) {
    layout.masks[0] = 0x7C00;  // 5-5-5
    layout.masks[1] = 0x03E0;
    layout.masks[2] = 0x001F;
  } else if (bits == 32) {
    layout.masks[0] = 0x00FF0000;
    layout.masks[1] = 0x0000FF00;
    layout.masks[2] = 0x000000FF;
  }

  layout.paletteOffset = afterHeader;
  if (bits <= 8) {
    const uint32_t full = 1u << bits;
    // A colour count of 0 or one above 2^bits means the full palette. For example, 8 bits with 300
    // colours gives 256 entries.
    layout.paletteEntries = colorsUsed == 0 || colorsUsed > full ? full : colorsUsed;
    if (file.size() < layout.paletteOffset + uint64_t{layout.paletteEntries} * layout.paletteEntrySize) {
      return host::Result<Layout>::Failure("truncated palette");
    }
  }
  // Both factors are below 2^31, so the product cannot overflow uint64. The limit also keeps width
  // * height within the int32 and size_t casts made later.
  if (static_cast<uint64_t>(layout.width) * static_cast<uint64_t>(layout.height) > kMaxBitmapPixels) {
    return host::Result<Layout>::Failure("too large");
  }
  return layout;
}

}  // namespace

host::Result<Bitmap> DecodeBitmap(std::string_view file) {
  const host::Result<Layout> read = ReadLayout(file);
  if (!read) return Refuse(read.message().c_str());
  const Layout& layout = *read;

  std::vector<uint32_t> palette(layout.paletteEntries);
  for (uint32_t i = 0; i < layout.paletteEntries; ++i) {
    // The bound checked in ReadLayout guarantees that all three bytes of every entry lie inside
    // the file.
    const size_t at = layout.paletteOffset + uint64_t{i} * layout.paletteEntrySize;
    const auto blue = static_cast<uint8_t>(file[at]);
    const auto green = static_cast<uint8_t>(file[at + 1]);
    const auto red = static_cast<uint8_t>(file[at + 2]);
    palette[i] = uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
  }
  Channel channels[3];
  for (int i = 0; i < 3; ++i) {
    const std::optional<Channel> channel = Channel::FromMask(layout.masks[i]);
    if (!channel) return Refuse("scattered colour mask");
    channels[i] = *channel;
  }

  // Rows are padded to four bytes. An offset of 0 means "right after the palette".
  const uint64_t stride = (static_cast<uint64_t>(layout.width) * layout.bitCount + 31) / 32 * 4;
  uint64_t dataOffset = LoadLe32(file, 10);
  if (dataOffset == 0) {
    dataOffset = layout.paletteOffset + uint64_t{layout.paletteEntries} * layout.paletteEntrySize;
  }
  // Dividing the remaining bytes by the stride avoids multiplying stride by height, which could
  // overflow. Trailing bytes after the last row are allowed.
  if (dataOffset > file.size() || (file.size() - dataOffset) / stride < static_cast<uint64_t>(layout.height)) {
    return Refuse("truncated pixel data");
  }

  Bitmap bitmap;
  bitmap.width = static_cast<int32_t>(layout.width);
  bitmap.height = static_cast<int32_t>(layout.height);
  bitmap.pixels.resize(static_cast<size_t>(layout.width * layout.height));
  const auto* data = reinterpret_cast<const uint8_t*>(file.data() + dataOffset);
  for (int64_t row = 0; row < layout.height; ++row) {
    const uint8_t* source = data + static_cast<uint64_t>(row) * stride;
    // Bottom-up files store the last row first: file row 0 lands at y = height - 1.
    const int64_t y = layout.topDown ? row : layout.height - 1 - row;
    uint32_t* target = bitmap.pixels.data() + static_cast<size_t>(y * layout.width);
    for (int64_t x = 0; x < layout.width; ++x) {
      uint32_t colour = 0;
      switch (layout.bitCount) {
        case 1:
        case 4:
        case 8: {
          const uint64_t bit = static_cast<uint64_t>(x) * layout.bitCount;
          // The leftmost pixel lies in the high bits. At 4 bits, x = 2 gives bit 8, byte 1, shift
          // 4 (the high nibble); x = 3 gives bit 12, byte 1, shift 0.
          const uint32_t shift = 8 - layout.bitCount - static_cast<uint32_t>(bit % 8);
          const uint32_t index = (source[bit / 8] >> shift) & ((1u << layout.bitCount) - 1);
          colour = index < palette.size() ? palette[index] : 0;  // beyond the palette: black
          break;
        }
        case 24: {
          const uint8_t* p = source + x * 3;
          colour = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
          break;
        }
        case 16:
        case 32: {
          const uint8_t* p = source + x * (layout.bitCount / 8);
          // Without bit fields these masks are the 5-5-5 or 8-8-8 defaults chosen in ReadLayout.
          const uint32_t value = layout.bitCount == 32 ? LoadLe32(p) : LoadLe16(p);
          colour = channels[0].Value(value) << 16 | channels[1].Value(value) << 8 |
                   channels[2].Value(value);
          break;
        }
      }
      target[x] = colour;
    }
  }
  return bitmap;
}

// Both a failed read and a refused file give the same empty result; the reason is not kept.
std::optional<Bitmap> LoadBitmapFile(std::string_view windowsPath) {
  const std::optional<std::string> bytes = host::ReadWholeFile(windowsPath);
  if (!bytes) return std::nullopt;
  host::Result<Bitmap> bitmap = DecodeBitmap(*bytes);
  if (!bitmap) return std::nullopt;
  return std::move(*bitmap);
}

}  // namespace tessaly::ui
