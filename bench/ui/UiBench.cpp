// The splash and presetup windows' shapes: reading a screen-sized bitmap and building its region.
#include <benchmark/benchmark.h>

#include "tests/ui/BitmapFiles.h"
#include "ui/Bitmap.h"
#include "ui/BitmapRegion.h"

namespace {

using tessaly::ui::Bitmap;

// Pixels of this colour count as transparent: the generators paint the background with it, and the
// benchmarks pass it as RegionFromBitmap's key.
constexpr uint32_t kKey = 0x00FF00;

// A disc on a transparent background: a typical shaped splash, one run per row.
Bitmap Disc(int32_t size) {
  Bitmap bitmap{size, size, std::vector<uint32_t>(static_cast<size_t>(size) * size, kKey)};
  // The disc's centre and radius: for size 256, r is 128, and a pixel is opaque when its squared
  // distance from (128, 128) is below 16,384.
  const int64_t r = size / 2;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x)
      if ((x - r) * (x - r) + (y - r) * (y - r) < r * r) bitmap.pixels[y * size + x] = 0x336699;
  return bitmap;
}

// Every other pixel transparent: the most rectangles a bitmap can give.
Bitmap Checkerboard(int32_t width, int32_t height) {
  Bitmap bitmap{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) bitmap.pixels[y * width + x] = (x + y) % 2 ? kKey : 0x112233;
  return bitmap;
}

void BM_RegionOfDisc(benchmark::State& state) {
  // Built once outside the timed loop, so each iteration measures only the region build. range(0)
  // is the side length.
  const Bitmap bitmap = Disc(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tessaly::ui::RegionFromBitmap(&bitmap, 0, 0, kKey, bitmap.height, bitmap.width));
  }
  // One item per pixel scanned: a 768 disc counts 589,824 per iteration.
  state.SetItemsProcessed(state.iterations() * bitmap.width * bitmap.height);
}
BENCHMARK(BM_RegionOfDisc)->Arg(256)->Arg(768);

void BM_RegionOfCheckerboard(benchmark::State& state) {
  const Bitmap bitmap = Checkerboard(640, 480);  // 153,600 rectangles
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tessaly::ui::RegionFromBitmap(&bitmap, 0, 0, kKey, bitmap.height, bitmap.width));
  }
  state.SetItemsProcessed(state.iterations() * bitmap.width * bitmap.height);
}
BENCHMARK(BM_RegionOfCheckerboard)->Unit(benchmark::kMillisecond);

void BM_DecodeScreenSizedBitmap(benchmark::State& state) {
  tessaly::ui::test::BitmapSpec spec;
  spec.width = 1024;
  spec.height = 768;
  spec.pixels.assign(1024 * 768, 0x336699);
  // Encoded once before timing, so the loop measures DecodeBitmap alone. Throughput is reported in
  // bytes of the encoded file.
  const std::string file = tessaly::ui::test::EncodeBitmap(spec);
  for (auto _ : state) benchmark::DoNotOptimize(tessaly::ui::DecodeBitmap(file));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_DecodeScreenSizedBitmap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
