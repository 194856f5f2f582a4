/*
 * Round-trips a small picture through EncodeBitmap and DecodeBitmap to check that the reader gives
 * the same top-down 0xRRGGBB pixels for each listed header, depth, orientation and mask layout.
 * Further tests pin down the bit order of 1-bit rows, palette indices out of range, refusal of
 * every truncated prefix, and the reason given for each damaged header field. Each damage case
 * starts from a fresh 24-bit file and patches one field in place.
 */
#include "ui/Bitmap.h"

#include <gtest/gtest.h>

#include "support/ByteOrder.h"
#include "tests/ui/BitmapFiles.h"

namespace tessaly::ui {
namespace {

using test::BitmapSpec;
using test::EncodeBitmap;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF,
                   kBlack = 0x000000, kYellow = 0xFFFF00, kMagenta = 0xFF00FF;

// A 3 x 2 picture in colours every format holds exactly.
const std::vector<uint32_t> kPicture = {kRed, kGreen, kBlue, kWhite, kBlack, kYellow};
// Black comes first, so index 0 reads as black; every picture colour is present, so indexed
// encodes never throw.
const std::vector<uint32_t> kPalette = {kBlack, kRed, kGreen, kBlue, kWhite, kYellow};

BitmapSpec Picture(uint16_t bitCount) {
  BitmapSpec spec;
  spec.width = 3;
  spec.height = 2;
  spec.pixels = kPicture;
  spec.bitCount = bitCount;
  // Only indexed depths get a palette, since the encoder looks each pixel up in it.
  if (bitCount <= 8) spec.palette = kPalette;
  return spec;
}

struct FormatCase {
  const char* name;
  BitmapSpec spec;
};

std::vector<FormatCase> Formats() {
  std::vector<FormatCase> cases;
  cases.push_back({"Rgb24BottomUp", Picture(24)});
  BitmapSpec topDown = Picture(24);
  topDown.topDown = true;
  cases.push_back({"Rgb24TopDown", topDown});
  cases.push_back({"Rgb32", Picture(32)});
  BitmapSpec v5 = Picture(32);
  v5.headerSize = 124;
  v5.bitFields = true;
  v5.masks[0] = 0x00FF0000, v5.masks[1] = 0x0000FF00, v5.masks[2] = 0x000000FF;
  cases.push_back({"V5BitFields32", v5});
  BitmapSpec swapped = Picture(32);
  swapped.bitFields = true;  // masks after a plain info header, in an unusual order
  // Red sits in the lowest byte and green in the top one, so a reader assuming the usual order
  // would get other colours.
  swapped.masks[0] = 0x000000FF, swapped.masks[1] = 0xFF000000, swapped.masks[2] = 0x0000FF00;
  cases.push_back({"InfoBitFields32", swapped});
  // Without bit fields the encoder packs 5-5-5, turning 0xFF into 31 per channel, which must read
  // back as 0xFF.
  cases.push_back({"Rgb555", Picture(16)});
  BitmapSpec rgb565 = Picture(16);
  rgb565.bitFields = true;
  rgb565.headerSize = 108;
  rgb565.masks[0] = 0xF800, rgb565.masks[1] = 0x07E0, rgb565.masks[2] = 0x001F;
  cases.push_back({"V4Rgb565", rgb565});
  cases.push_back({"Palette8", Picture(8)});
  cases.push_back({"Palette4", Picture(4)});
  BitmapSpec core24 = Picture(24);
  core24.headerSize = 12;
  cases.push_back({"Core24", core24});
  BitmapSpec core8 = Picture(8);
  core8.headerSize = 12;
  core8.palette.resize(256, kMagenta);  // a core palette always has every entry
  cases.push_back({"Core8", core8});
  BitmapSpec trailer = Picture(24);
  // The size field in the file header does not count these 12 bytes.
  trailer.trailer = std::string(12, '\x7F');
  cases.push_back({"BytesAfterThePixelsIgnored", trailer});
  return cases;
}

// Lets gtest show a failing parameter by its name rather than its bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class BitmapFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(BitmapFormats, DecodeToTopDownRgbPixels) {
  const host::Result<Bitmap> bitmap = DecodeBitmap(EncodeBitmap(GetParam().spec));
  ASSERT_TRUE(bitmap) << bitmap.message();
  EXPECT_EQ(bitmap->width, 3);
  EXPECT_EQ(bitmap->height, 2);
  EXPECT_EQ(bitmap->pixels, kPicture);
}

// Each test is named after its case, so the names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(All, BitmapFormats, testing::ValuesIn(Formats()),
                         [](const testing::TestParamInfo<FormatCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(Bitmap, OneBitPerPixelReadsItsBitsFromTheLeft) {
  BitmapSpec spec;
  spec.width = 10;  // more than a byte per row
  spec.height = 1;
  spec.bitCount = 1;
  spec.palette = {kBlack, kWhite};
  // With palette {black, white} the first eight pixels pack to 1001 1000 = 0x98 and the last two
  // fill the high bits of the second byte as 0x40, in a row padded to 4 bytes.
  spec.pixels = {kWhite, kBlack, kBlack, kWhite, kWhite, kBlack, kBlack, kBlack, kBlack, kWhite};
  const host::Result<Bitmap> bitmap = DecodeBitmap(EncodeBitmap(spec));
  ASSERT_TRUE(bitmap) << bitmap.message();
  EXPECT_EQ(bitmap->pixels, spec.pixels);
}

TEST(Bitmap, IndexBeyondAShortPaletteIsBlack) {
  BitmapSpec spec = Picture(8);
  std::string file = EncodeBitmap(spec);
  // The 8-bit file ends with those 8 bytes and has no trailer, so this is the first pixel byte.
  const size_t data = file.size() - 2 * 4;  // rows of 3 bytes padded to 4, bottom row first
  file[data] = static_cast<char>(200);      // bottom-left pixel
  const host::Result<Bitmap> bitmap = DecodeBitmap(file);
  ASSERT_TRUE(bitmap);
  // Index 200 lies beyond the six palette entries; Pixel(0, 1) is the bottom-left in top-down
  // order.
  EXPECT_EQ(bitmap->Pixel(0, 1), kBlack);
}

TEST(Bitmap, EveryTruncationIsRefused) {
  const std::string file = EncodeBitmap(Picture(8));
  // The 8-bit file is 14 + 40 + 24 + 8 = 86 bytes, and each of its 86 prefixes, down to empty,
  // must fail.
  for (size_t length = 0; length < file.size(); ++length) {
    EXPECT_FALSE(DecodeBitmap(std::string_view(file).substr(0, length))) << "length " << length;
  }
}

struct DamageCase {
  const char* what;
  size_t offset;
  uint32_t value;
  int size;  // 2 or 4 bytes
  const char* reason;
};

TEST(Bitmap, DamagedHeadersAreRefusedWithTheirReason) {
  // Offsets in a file with an info header: width 18, height 22, planes 26, bit count 28,
  // compression 30, colours used 46; the data offset at 10, the header size at 14.
  const DamageCase cases[] = {
      {"signature", 0, 0x4142, 2, "signature"},
      {"header size", 14, 20, 4, "header size"},
      {"huge width and height", 18, 0x7FFFFFFF, 4, "too large"},
      {"huge height", 22, 0x7FFFFFFF, 4, "too large"},
      {"lowest height", 22, 0x80000000, 4, "impossible height"},
      {"zero width", 18, 0, 4, "empty size"},
      {"negative width", 18, 0xFFFFFFFF, 4, "empty size"},
      {"planes", 26, 2, 2, "planes"},
      {"bit count", 28, 7, 2, "bit count"},
      {"run-length compression", 30, 1, 4, "compression"},
      {"data beyond the end", 10, 0xFFFFFF00, 4, "truncated pixel data"},
  };
  // 0x80000000 is the lowest int32_t, the one height with no positive counterpart; 0xFFFFFFFF is a
  // width of -1.
  for (const DamageCase& c : cases) {
    std::string file = EncodeBitmap(Picture(24));
    if (c.size == 2) {
      StoreLe16(file, c.offset, static_cast<uint16_t>(c.value));
    } else {
      StoreLe32(file, c.offset, c.value);
    }
    // This case also needs the height at 0x7FFFFFFF, since its entry sets only the width.
    if (std::string_view(c.what) == "huge width and height") StoreLe32(file, 22, 0x7FFFFFFF);
    const host::Result<Bitmap> bitmap = DecodeBitmap(file);
    ASSERT_FALSE(bitmap) << c.what;
    // Only a substring of the message is checked, so the wording around each reason may change.
    EXPECT_NE(bitmap.message().find(c.reason), std::string::npos) << c.what << ": " << bitmap.message();
  }
}

TEST(Bitmap, ScatteredMasksAndPalettesBeyondTheFileAreRefused) {
  BitmapSpec scattered = Picture(32);
  scattered.bitFields = true;
  // The red mask's bits are not contiguous and blue has none.
  scattered.masks[0] = 0x00FF00FF, scattered.masks[1] = 0x0000FF00, scattered.masks[2] = 0;
  EXPECT_FALSE(DecodeBitmap(EncodeBitmap(scattered)));

  // The palette holds 6 entries in 24 bytes, while 256 would need 1024 of an 86-byte file.
  std::string file = EncodeBitmap(Picture(8));
  StoreLe32(file, 46, 0);  // "every colour": 256 entries that the file does not hold
  EXPECT_FALSE(DecodeBitmap(file));
}

}  // namespace
}  // namespace tessaly::ui
