// Bitmap files as the splash window reads them: the trailer, the pixels, and the window region of
// a transparent colour. The first four bytes choose the colour; the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "ui/Bitmap.h"
#include "ui/BitmapRegion.h"
#include "ui/Splash.h"

using namespace tessaly;

namespace {

// Bitmaps up to this many pixels have their region compared with their pixels one by one.
constexpr int64_t kPixelsCheckedOneByOne = 1 << 14;

uint32_t ColourFrom(const uint8_t* data, size_t size) {
  uint32_t colour = 0;
  std::memcpy(&colour, data, std::min<size_t>(size, sizeof colour));
  return colour & 0xFFFFFF;
}

void CheckRegion(const ui::Bitmap& bitmap, uint32_t colour) {
  const std::optional<host::Region> region =
      ui::RegionFromBitmap(&bitmap, 0, 0, colour, bitmap.height, bitmap.width);
  if (int64_t{bitmap.width} * bitmap.height > kPixelsCheckedOneByOne) return;
  bool anyOpaque = false;
  for (int32_t y = 0; y < bitmap.height; ++y) {
    for (int32_t x = 0; x < bitmap.width; ++x) {
      const bool opaque = (bitmap.Pixel(x, y) & 0xFFFFFF) != colour;
      anyOpaque = anyOpaque || opaque;
      if (region && region->Contains(x, y) != opaque) fuzz::Fail("the region and the pixels disagree");
    }
  }
  if (anyOpaque != region.has_value()) fuzz::Fail("a region for no pixel, or none for some");
  if (region) {
    const host::Rect bounds = region->Bounds();
    if (bounds.left < 0 || bounds.top < 0 || bounds.right > bitmap.width || bounds.bottom > bitmap.height) {
      fuzz::Fail("the region reaches outside the bitmap");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t colour = ColourFrom(data, size);
  const std::string_view file = fuzz::AsText(data, size).substr(std::min<size_t>(size, 4));
  if (const std::optional<ui::SplashTrailer> trailer = ui::ReadSplashTrailer(file)) {
    (void)ui::SplashAlpha(trailer->opacity);
  }
  const host::Result<ui::Bitmap> bitmap = ui::DecodeBitmap(file);
  if (!bitmap) return 0;
  if (bitmap->width < 0 || bitmap->height < 0 ||
      bitmap->pixels.size() != static_cast<size_t>(bitmap->width) * static_cast<size_t>(bitmap->height)) {
    fuzz::Fail("the pixels do not match the bitmap's size");
  }
  CheckRegion(*bitmap, colour);
  // A part of the bitmap, as a window smaller than the picture would take it.
  if (bitmap->width > 0 && bitmap->height > 0) {
    (void)ui::RegionFromBitmap(&*bitmap, bitmap->width / 3, bitmap->height / 2, colour,
                               bitmap->height, bitmap->width);
  }
  return 0;
}
