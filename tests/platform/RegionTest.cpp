/*
 * Checks Region, a pixel set kept as horizontal bands of left-to-right spans, against hand-built
 * cases and a brute-force bitmap. The parameterized suite passes each input list to FromRects,
 * compares Rects() with the canonical band list, and requires the reversed input to give an equal
 * region. The randomized test builds the same region three ways: batched unions of rectangles
 * sorted by top, one-rectangle unions in reverse order, and a single FromRects call. All three
 * must agree with each other and with a per-pixel paint. A last test covers Bounds, RectCount,
 * Offset and the open right edge.
 */
#include "platform/Region.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace tessaly::host {
namespace {

struct FromRectsCase {
  const char* name;
  std::vector<Rect> input;
  std::vector<Rect> expected;  // canonical: bands top to bottom, spans left to right
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const FromRectsCase& c, std::ostream* out) { *out << c.name; }

class RegionFromRects : public testing::TestWithParam<FromRectsCase> {};

TEST_P(RegionFromRects, GivesTheCanonicalBands) {
  const FromRectsCase& c = GetParam();
  EXPECT_EQ(Region::FromRects(c.input).Rects(), c.expected);
  std::vector<Rect> reversed(c.input.rbegin(), c.input.rend());
  EXPECT_EQ(Region::FromRects(reversed), Region::FromRects(c.input)) << "order must not matter";
}

// Rects are {left, top, right, bottom} with open right and bottom edges. {5,5,5,9} has zero width
// and {1,1,3,1} zero height, so neither adds a pixel. For OverlapMakesThreeBands, the edges split
// y at 2 and 4, giving rows 0-2 spanning x 0..4, rows 2-4 spanning 0..6 and rows 4-6 spanning
// 2..6. The final lambda turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionFromRects,
    testing::Values(
        FromRectsCase{"Empty", {}, {}},
        FromRectsCase{"EmptyRectsAddNothing", {{5, 5, 5, 9}, {1, 1, 3, 1}}, {}},
        FromRectsCase{"TouchingSpansMerge", {{0, 0, 2, 1}, {2, 0, 5, 1}}, {{0, 0, 5, 1}}},
        FromRectsCase{"EqualRowsCoalesce", {{1, 0, 4, 1}, {1, 1, 4, 2}, {1, 2, 4, 3}}, {{1, 0, 4, 3}}},
        FromRectsCase{"GapKeepsTwoSpans", {{0, 0, 2, 1}, {3, 0, 5, 1}}, {{0, 0, 2, 1}, {3, 0, 5, 1}}},
        FromRectsCase{"OverlapMakesThreeBands",
                      {{0, 0, 4, 4}, {2, 2, 6, 6}},
                      {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}},
        FromRectsCase{"ContainedRectVanishes", {{0, 0, 10, 10}, {2, 2, 3, 3}}, {{0, 0, 10, 10}}}),
    [](const testing::TestParamInfo<FromRectsCase>& param) { return param.param.name; });

// Random rectangles, united in batches as a region is built from a bitmap, must cover exactly the
// pixels a brute-force paint of the same rectangles covers.
TEST(Region, BatchedUnionCoversExactlyThePaintedPixels) {
  // A fixed seed keeps the 300 rectangles the same on every run, so a failure can be reproduced.
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> coordinate(0, 40);
  std::uniform_int_distribution<int> extent(1, 8);
  constexpr int kSize = 50;
  // Coordinates reach at most 40 and extents at most 8, so every rectangle ends by 48 and painting
  // stays inside this 50 by 50 bitmap.
  std::vector<std::vector<bool>> painted(kSize, std::vector<bool>(kSize, false));
  std::vector<Rect> rects;
  for (int i = 0; i < 300; ++i) {
    const int x = coordinate(random), y = coordinate(random);
    const Rect rect{x, y, x + extent(random), y + extent(random)};
    rects.push_back(rect);
    for (int py = rect.top; py < rect.bottom; ++py)
      for (int px = rect.left; px < rect.right; ++px) painted[py][px] = true;
  }
  // Sorting by top makes each batch of 7 cover rows near the previous batch's, as successive rows
  // of a bitmap would.
  std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) { return a.top < b.top; });
  Region batched;
  for (size_t start = 0; start < rects.size(); start += 7) {
    // 300 rectangles make 42 full batches of 7 and one final batch of 6, which min clamps to.
    const size_t count = std::min<size_t>(7, rects.size() - start);
    batched.Unite(Region::FromRects(std::span(rects).subspan(start, count)));
  }
  Region reverse;
  // Unites single rectangles in the opposite order, so the result must not depend on how the
  // unions are grouped or ordered.
  for (auto it = rects.rbegin(); it != rects.rend(); ++it) reverse.Unite(Region::FromRect(*it));

  EXPECT_EQ(batched, Region::FromRects(rects));
  EXPECT_EQ(reverse, batched);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) ASSERT_EQ(batched.Contains(x, y), painted[y][x]) << x << "," << y;
}

TEST(Region, BoundsAndOffset) {
  Region region = Region::FromRects(std::vector<Rect>{{2, 1, 4, 2}, {0, 5, 3, 7}});
  // Left is the minimum 0, top 1, right the maximum 4 and bottom 7.
  EXPECT_EQ(region.Bounds(), (Rect{0, 1, 4, 7}));
  EXPECT_EQ(region.RectCount(), 2u);
  region.Offset(10, -1);
  // Offset adds 10 to x and -1 to y, turning {0,1,4,7} into {10,0,14,6}.
  EXPECT_EQ(region.Bounds(), (Rect{10, 0, 14, 6}));
  // The first rectangle is now {12,0,14,1}, so x 12 lies inside it and x 14 sits on its open right
  // edge.
  EXPECT_TRUE(region.Contains(12, 0));
  EXPECT_FALSE(region.Contains(14, 0)) << "right edge lies outside";
  EXPECT_EQ(Region().Bounds(), Rect{});
  // A zero-width rectangle adds no pixels.
  EXPECT_TRUE(Region::FromRect({3, 3, 3, 8}).IsEmpty());
}

}  // namespace
}  // namespace tessaly::host
