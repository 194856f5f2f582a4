/*
 * Builds a window region from the pixels of a bitmap that do not match a transparent colour.
 * RegionFromBitmap clips the requested area to the bitmap and scans each row for runs of
 * non-transparent pixels. Each run becomes a one-row rectangle, relative to (left, top), handed to
 * a RegionBatch. The batch turns every full set of rectangles into a region and unites it into the
 * shared result; a final flush adds the remainder.
 */
#include "ui/BitmapRegion.h"

#include <algorithm>
#include <vector>

namespace tessaly::ui {

namespace {

// A region data batch: rectangles waiting to become a region.
class RegionBatch {
 public:
  RegionBatch() { rects_.reserve(kRegionBatchSize); }

  void Add(const host::Rect& rect, std::optional<host::Region>& result) {
    rects_.push_back(rect);
    if (rects_.size() == kRegionBatchSize) FlushInto(result);
  }

  void FlushInto(std::optional<host::Region>& result) {
    // An empty batch leaves the result untouched, so a bitmap with no opaque run stays nullopt.
    if (rects_.empty()) return;
    const host::Region region = host::Region::FromRects(rects_);
    if (result) {
      result->Unite(region);
    } else {
      result = region;
    }
    rects_.clear();
  }

 private:
  std::vector<host::Rect> rects_;
};

}  // namespace

std::optional<host::Region> RegionFromBitmap(const Bitmap* bitmap, int32_t left, int32_t top,
                                             uint32_t colour, int32_t height, int32_t width) {
  if (!bitmap) return std::nullopt;
  // Both sides of the comparison are cut to 24 bits, so the top byte of the colour or of a pixel
  // never matters.
  const uint32_t key = colour & 0xFFFFFF;
  // Only the part of the requested area that lies on the bitmap is read: the rest is transparent.
  const int64_t yBegin = std::max<int64_t>(0, -int64_t{top});
  // Worked clip: bitmap height 100, top 90, height 20 gives yEnd = min(20, 10) = 10. A top of -5
  // gives yBegin = 5, skipping rows above the bitmap.
  const int64_t yEnd = std::min<int64_t>(height, int64_t{bitmap->height} - top);
  const int64_t xBegin = std::max<int64_t>(0, -int64_t{left});
  const int64_t xEnd = std::min<int64_t>(width, int64_t{bitmap->width} - left);

  std::optional<host::Region> result;
  RegionBatch batch;
  for (int64_t y = yBegin; y < yEnd; ++y) {
    // Adding the relative x to this index reaches the bitmap column left + x. The rectangles below
    // therefore stay relative to (left, top).
    const int64_t rowStart = (top + y) * bitmap->width + left;  // index of column x = 0
    const auto opaque = [&](int64_t x) {
      return (bitmap->pixels[static_cast<size_t>(rowStart + x)] & 0xFFFFFF) != key;
    };
    int64_t x = xBegin;
    while (x < xEnd) {
      while (x < xEnd && !opaque(x)) ++x;
      if (x == xEnd) break;
      const int64_t start = x;
      while (x < xEnd && opaque(x)) ++x;
      batch.Add({static_cast<int32_t>(start), static_cast<int32_t>(y), static_cast<int32_t>(x),
                 static_cast<int32_t>(y + 1)},
                result);
    }
  }
  // Without this last flush, up to kRegionBatchSize - 1 trailing rectangles would be lost.
  batch.FlushInto(result);
  return result;
}

}  // namespace tessaly::ui
