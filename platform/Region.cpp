/*
 * Builds and combines regions in the band form Region.h describes. FromRect and FromRects create a
 * region, and Unite merges another into it by a top-to-bottom sweep. Every band is added through
 * AppendBand, which drops empty bands and extends the band above when it touches it and holds
 * equal spans. Spans within a band are joined where they overlap or touch, so each operation
 * leaves the form canonical, and the queries rely on sorted bands and spans with no empty band.
 */
#include "platform/Region.h"

#include <algorithm>
#include <limits>

namespace tessaly::host {

Region Region::FromRect(const Rect& rect) {
  Region region;
  if (!rect.IsEmpty()) region.bands_.push_back({rect.top, rect.bottom, {{rect.left, rect.right}}});
  return region;
}

// A sweep from top to bottom: between two consecutive rectangle edges the set of rectangles that
// cover the rows does not change, so each such slab is one band.
Region Region::FromRects(std::span<const Rect> rects) {
  std::vector<Rect> sorted;
  sorted.reserve(rects.size());
  std::vector<int32_t> edges;
  edges.reserve(rects.size() * 2);
  for (const Rect& rect : rects) {
    if (rect.IsEmpty()) continue;
    sorted.push_back(rect);
    edges.push_back(rect.top);
    edges.push_back(rect.bottom);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const Rect& a, const Rect& b) { return a.top < b.top; });
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  Region region;
  std::vector<const Rect*> active;
  size_t next = 0;
  // Each pair of consecutive edges is a slab. For (0,0,10,10) and (5,5,15,15) the edges are 0, 5,
  // 10 and 15, and the slabs give [0,10], then [0,15] merged from both, then [5,15].
  for (size_t e = 0; e + 1 < edges.size(); ++e) {
    const int32_t top = edges[e];
    const int32_t bottom = edges[e + 1];
    while (next < sorted.size() && sorted[next].top <= top) active.push_back(&sorted[next++]);
    // A rectangle whose bottom is at or above this slab's top no longer covers it.
    std::erase_if(active, [top](const Rect* rect) { return rect->bottom <= top; });
    std::vector<Span> spans;
    spans.reserve(active.size());
    for (const Rect* rect : active) spans.push_back({rect->left, rect->right});
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.left < b.left; });
    std::vector<Span> merged;
    for (const Span& span : spans) {
      // Right edges lie outside, so [0,5] and [5,8] cover adjacent columns and become [0,8].
      if (!merged.empty() && span.left <= merged.back().right) {
        merged.back().right = std::max(merged.back().right, span.right);
      } else {
        merged.push_back(span);
      }
    }
    // A slab that no rectangle covers yields no spans, and AppendBand drops it.
    AppendBand(region.bands_, top, bottom, std::move(merged));
  }
  return region;
}

std::vector<Region::Span> Region::UniteSpans(const std::vector<Span>& a,
                                             const std::vector<Span>& b) {
  std::vector<Span> result;
  result.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const bool takeA = j == b.size() || (i < a.size() && a[i].left <= b[j].left);
    const Span span = takeA ? a[i++] : b[j++];
    // Spans that overlap or touch become one: a band never holds two adjacent spans.
    if (!result.empty() && span.left <= result.back().right) {
      result.back().right = std::max(result.back().right, span.right);
    } else {
      result.push_back(span);
    }
  }
  return result;
}

void Region::AppendBand(std::vector<Band>& bands, int32_t top, int32_t bottom,
                        std::vector<Span> spans) {
  // Extending the band above instead of adding an equal one keeps the form canonical, which
  // Region's == relies on.
  if (spans.empty() || top >= bottom) return;
  if (!bands.empty() && bands.back().bottom == top && bands.back().spans == spans) {
    bands.back().bottom = bottom;
    return;
  }
  bands.push_back({top, bottom, std::move(spans)});
}

void Region::Unite(const Region& other) {
  if (other.IsEmpty()) return;
  if (IsEmpty()) {
    bands_ = other.bands_;
    return;
  }
  // Bands that end above the other region stay as they are; only the rest is merged.
  const int32_t otherTop = other.bands_.front().top;
  // The first band whose bottom exceeds otherTop; a band ending exactly at otherTop stays in front
  // and may still be extended by AppendBand.
  const auto firstAffected =
      std::upper_bound(bands_.begin(), bands_.end(), otherTop,
                       [](int32_t y, const Band& band) { return y < band.bottom; });
  std::vector<Band> tail(std::make_move_iterator(firstAffected),
                         std::make_move_iterator(bands_.end()));
  bands_.erase(firstAffected, bands_.end());

  constexpr int32_t kNone = std::numeric_limits<int32_t>::max();
  const std::vector<Band>& a = tail;
  const std::vector<Band>& b = other.bands_;
  size_t i = 0, j = 0;
  // y is the row down to which output is written; max(top, y) is the part of a band not yet
  // emitted.
  int32_t y = std::numeric_limits<int32_t>::min();
  while (i < a.size() || j < b.size()) {
    const int32_t aTop = i < a.size() ? std::max(a[i].top, y) : kNone;
    const int32_t bTop = j < b.size() ? std::max(b[j].top, y) : kNone;
    // Example: this band [0,10) with [0,4] and the other's [5,15) with [2,8] give [0,5) with
    // [0,4], then [5,10) with [0,8], then [10,15) with [2,8]. kNone keeps an exhausted side from
    // winning.
    if (aTop < bTop) {
      const int32_t end = std::min(a[i].bottom, bTop);
      AppendBand(bands_, aTop, end, a[i].spans);
      y = end;
    } else if (bTop < aTop) {
      const int32_t end = std::min(b[j].bottom, aTop);
      AppendBand(bands_, bTop, end, b[j].spans);
      y = end;
    } else {
      const int32_t end = std::min(a[i].bottom, b[j].bottom);
      AppendBand(bands_, aTop, end, UniteSpans(a[i].spans, b[j].spans));
      y = end;
    }
    // A band is left only once the output reaches its bottom; both sides may end on the same row.
    if (i < a.size() && a[i].bottom <= y) ++i;
    if (j < b.size() && b[j].bottom <= y) ++j;
  }
}

void Region::Offset(int32_t dx, int32_t dy) {
  for (Band& band : bands_) {
    band.top += dy;
    band.bottom += dy;
    for (Span& span : band.spans) {
      span.left += dx;
      span.right += dx;
    }
  }
}

Rect Region::Bounds() const {
  if (IsEmpty()) return {};
  Rect bounds{std::numeric_limits<int32_t>::max(), bands_.front().top,
              std::numeric_limits<int32_t>::min(), bands_.back().bottom};
  for (const Band& band : bands_) {
    // Spans are sorted, so a band's extent is its first left and last right; AppendBand never
    // stores a band without spans.
    bounds.left = std::min(bounds.left, band.spans.front().left);
    bounds.right = std::max(bounds.right, band.spans.back().right);
  }
  return bounds;
}

bool Region::Contains(int32_t x, int32_t y) const {
  const auto band = std::upper_bound(bands_.begin(), bands_.end(), y,
                                     [](int32_t value, const Band& b) { return value < b.bottom; });
  // The band found is the first whose bottom exceeds y; a y in the gap above its top is outside.
  if (band == bands_.end() || y < band->top) return false;
  const auto span =
      std::upper_bound(band->spans.begin(), band->spans.end(), x,
                       [](int32_t value, const Span& s) { return value < s.right; });
  // Edges are half-open: for span [2,5], x 2 is inside and x 5 is outside.
  return span != band->spans.end() && x >= span->left;
}

std::vector<Rect> Region::Rects() const {
  std::vector<Rect> rects;
  rects.reserve(RectCount());
  for (const Band& band : bands_) {
    for (const Span& span : band.spans) rects.push_back({span.left, band.top, span.right, band.bottom});
  }
  return rects;
}

size_t Region::RectCount() const {
  size_t count = 0;
  for (const Band& band : bands_) count += band.spans.size();
  return count;
}

}  // namespace tessaly::host
