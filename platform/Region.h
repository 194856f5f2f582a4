// Rectangles and regions: the shapes of windows.
//
// A region is a set of pixels kept as Windows keeps it: horizontal bands from top to bottom, each
// band a sorted list of disjoint spans, bands that touch with equal spans merged into one. That
// canonical form makes two regions equal exactly when they cover the same pixels, and makes a union
// of regions that arrive top to bottom (as a region built row by row from a bitmap does) cost only
// the rows they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaly::host {

// RECT: right and bottom lie just outside the rectangle.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

class Region {
 public:
  Region() = default;  // the empty region
  static Region FromRect(const Rect& rect);
  // ExtCreateRegion with a list of rectangles: the union of them all, in any order, overlapping or
  // not; empty rectangles add nothing.
  static Region FromRects(std::span<const Rect> rects);

  // CombineRgn with RGN_OR: this region becomes the union of both.
  void Unite(const Region& other);
  // OffsetRgn.
  void Offset(int32_t dx, int32_t dy);

  bool IsEmpty() const { return bands_.empty(); }
  // The smallest rectangle around the region; all zero when it is empty.
  Rect Bounds() const;
  bool Contains(int32_t x, int32_t y) const;
  // The region as rectangles in band order (top to bottom, left to right), as GetRegionData gives.
  std::vector<Rect> Rects() const;
  size_t RectCount() const;

  friend bool operator==(const Region&, const Region&) = default;

 private:
  struct Span {
    int32_t left;
    int32_t right;
    friend bool operator==(const Span&, const Span&) = default;
  };
  struct Band {
    int32_t top;
    int32_t bottom;
    std::vector<Span> spans;
    friend bool operator==(const Band&, const Band&) = default;
  };

  static std::vector<Span> UniteSpans(const std::vector<Span>& a, const std::vector<Span>& b);
  static void AppendBand(std::vector<Band>& bands, int32_t top, int32_t bottom,
                         std::vector<Span> spans);

  std::vector<Band> bands_;
};

}  // namespace tessaly::host
