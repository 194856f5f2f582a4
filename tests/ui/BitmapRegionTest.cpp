/*
 * Checks RegionFromBitmap, which turns the pixels of an area of a bitmap that differ from a
 * transparent colour into a region of rectangles. The cases cover runs within one row, areas with
 * nothing opaque or no bitmap at all, areas offset from or reaching past the bitmap, and a region
 * big enough to be built in several batches.
 */
#include "ui/BitmapRegion.h"

#include <vector>

#include <gtest/gtest.h>

namespace tessaly::ui {
namespace {

// A is the transparent colour passed to every call and B the opaque one.
constexpr uint32_t A = 0x00FF00, B = 0x123456;

Bitmap Make(int32_t width, int32_t height, std::vector<uint32_t> pixels) {
  return Bitmap{width, height, std::move(pixels)};
}

struct RowCase {
  const char* name;
  std::vector<uint32_t> row;
  std::vector<host::Rect> expected;
};

TEST(RegionFromBitmap, RunsOfOtherColoursBecomeRectangles) {
  // Rectangles read left, top, right, bottom with right and bottom exclusive; each run of adjacent
  // opaque pixels in a row becomes one rectangle.
  const RowCase cases[] = {
      {"A,B,B", {A, B, B}, {{1, 0, 3, 1}}},
      {"B,B,A", {B, B, A}, {{0, 0, 2, 1}}},
      {"B,A,B", {B, A, B}, {{0, 0, 1, 1}, {2, 0, 3, 1}}},
      {"B,B,B", {B, B, B}, {{0, 0, 3, 1}}},
  };
  for (const RowCase& c : cases) {
    const Bitmap bitmap = Make(3, 1, c.row);
    const std::optional<host::Region> region = RegionFromBitmap(&bitmap, 0, 0, A, 1, 3);
    ASSERT_TRUE(region) << c.name;
    EXPECT_EQ(region->Rects(), c.expected) << c.name;
  }
}

TEST(RegionFromBitmap, NoneWithoutBitmapOrWhenEveryPixelIsTransparent) {
  const Bitmap transparent = Make(2, 2, {A, A, A, A});
  EXPECT_FALSE(RegionFromBitmap(&transparent, 0, 0, A, 2, 2));
  EXPECT_FALSE(RegionFromBitmap(nullptr, 0, 0, A, 2, 2));
  // Only the low 24 bits of the colour count.
  EXPECT_FALSE(RegionFromBitmap(&transparent, 0, 0, 0xFF000000 | A, 2, 2));
}

TEST(RegionFromBitmap, AreaIsRelativeToItsCornerAndClippedToTheBitmap) {
  // 4 x 3:  B A A A
  //         A B B A
  //         A A A B
  const Bitmap bitmap = Make(4, 3, {B, A, A, A, A, B, B, A, A, A, A, B});
  // The 10 × 10 area from (1, 1) is clipped to 3 × 2: row 1 reads B B A and gives {0, 0, 2, 1},
  // row 2 reads A A B and gives {2, 1, 3, 2}, both relative to the corner.
  const std::optional<host::Region> region = RegionFromBitmap(&bitmap, 1, 1, A, 10, 10);
  ASSERT_TRUE(region);
  EXPECT_EQ(region->Rects(), (std::vector<host::Rect>{{0, 0, 2, 1}, {2, 1, 3, 2}}));
  EXPECT_FALSE(RegionFromBitmap(&bitmap, 0, 0, A, 0, 4)) << "an empty area";
  EXPECT_FALSE(RegionFromBitmap(&bitmap, 5, 0, A, 3, 4)) << "beyond the bitmap";
  // Columns left of the bitmap are dropped, but coordinates stay relative to the requested corner,
  // so pixel (0, 0) lands at x = 1.
  const std::optional<host::Region> shifted = RegionFromBitmap(&bitmap, -1, 0, A, 1, 2);
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->Rects(), (std::vector<host::Rect>{{1, 0, 2, 1}}));
}

// A checkerboard gives one rectangle per opaque pixel: more than two batches' worth.
TEST(RegionFromBitmap, ManyRectanglesAreUnitedBatchByBatch) {
  constexpr int32_t kSize = 100;
  std::vector<uint32_t> pixels;
  std::vector<host::Rect> rects;
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      // No two opaque pixels touch within a row, so none merge: 5000 rectangles.
      const bool opaque = (x + y) % 2 == 0;
      pixels.push_back(opaque ? B : A);
      if (opaque) rects.push_back({x, y, x + 1, y + 1});
    }
  }
  ASSERT_GT(rects.size(), 2 * kRegionBatchSize);
  const Bitmap bitmap = Make(kSize, kSize, pixels);
  const std::optional<host::Region> region = RegionFromBitmap(&bitmap, 0, 0, A, kSize, kSize);
  ASSERT_TRUE(region);
  EXPECT_EQ(*region, host::Region::FromRects(rects));
  EXPECT_EQ(region->RectCount(), rects.size());
  // (99, 99) has an even sum and is opaque; (98, 99) is not.
  EXPECT_TRUE(region->Contains(99, 99));
  EXPECT_FALSE(region->Contains(98, 99));
}

}  // namespace
}  // namespace tessaly::ui
