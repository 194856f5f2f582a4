/*
 * Checks splash screens in three parts. The 12-byte trailer at the end of the file holds the
 * display seconds, the transparent colour and the opacity. SplashAlpha maps that opacity to an
 * alpha value. ShowSplash and CloseSplash act on the shared state that Splash() returns.
 * SplashFile builds a bitmap with this trailer appended, and TearDown closes any splash before the
 * fixture destroys the main window that owns it.
 */
#include "ui/Splash.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"
#include "support/ByteOrder.h"
#include "tests/ui/BitmapFiles.h"
#include "tests/ui/UiFixture.h"

namespace tessaly::ui {
namespace {

constexpr uint32_t kPink = 0xFF00FF, kGrey = 0x808080;

// The three values are stored as little-endian 32-bit fields at offsets 0, 4 and 8. Negative
// values keep their bit pattern through the cast, so −1 reads back as −1.
std::string Trailer(int32_t seconds, int32_t colour, int32_t opacity) {
  std::string trailer(12, '\0');
  StoreLe32(trailer, 0, static_cast<uint32_t>(seconds));
  StoreLe32(trailer, 4, static_cast<uint32_t>(colour));
  StoreLe32(trailer, 8, static_cast<uint32_t>(opacity));
  return trailer;
}

// A 100 x 50 splash, pink (transparent) in its left half, grey in its right half.
std::string SplashFile(int32_t seconds, int32_t colour, int32_t opacity) {
  test::BitmapSpec spec;
  spec.width = 100;
  spec.height = 50;
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 100; ++x) spec.pixels.push_back(x < 50 ? kPink : kGrey);
  spec.trailer = Trailer(seconds, colour, opacity);
  return test::EncodeBitmap(spec);
}

TEST(SplashTrailer, IsTheLastTwelveBytes) {
  // Only the last 12 bytes are read and nothing checks for a real bitmap. "short file" has 10
  // bytes, fewer than 12, so it gives no trailer.
  const std::optional<SplashTrailer> trailer = ReadSplashTrailer("BM..." + Trailer(2, -1, 100));
  ASSERT_TRUE(trailer);
  EXPECT_EQ(trailer->displaySeconds, 2);
  EXPECT_EQ(trailer->transparentColour, -1);
  EXPECT_EQ(trailer->opacity, 100);
  EXPECT_FALSE(ReadSplashTrailer("short file"));
}

TEST(SplashAlpha, RoundsHalvesToTheEvenNeighbour) {
  // Alpha is opacity × 255 / 100 with halves rounded to even: 10 gives 25.5 → 26, 30 gives 76.5 →
  // 76, 70 gives 178.5 → 178, and 99 gives 252.45 → 252. Out-of-range input is clamped: −5 gives 0
  // and 250 gives 255.
  const std::pair<int32_t, int> cases[] = {{0, 0},    {10, 26},  {30, 76},  {50, 128}, {70, 178},
                                           {90, 230}, {99, 252}, {100, 255}, {-5, 0},  {250, 255}};
  for (const auto& [opacity, alpha] : cases) EXPECT_EQ(SplashAlpha(opacity), alpha) << opacity;
}

class SplashTest : public UiTest {
 protected:
  void TearDown() override {
    CloseSplash();
    UiTest::TearDown();
  }
  void WriteSplash(const std::string& content) { MakeFile(OnC("setup/splash.bmp"), content); }
};

TEST_F(SplashTest, PlainSplashIsCentredRectangularOpaqueAndStaysItsTime) {
  WriteSplash(SplashFile(2, -1, 100));
  // The path differs in letter case from the file written above, so the lookup on the emulated
  // drive must ignore case.
  ShowSplash("C:\\Setup\\SPLASH.BMP");
  const SplashState& splash = Splash();
  ASSERT_NE(splash.window, 0u);
  EXPECT_EQ(host::GetClassName(splash.window), "XonsMainWindow");
  EXPECT_EQ(host::GetWindowText(splash.window), "XOSplashWindow");
  EXPECT_EQ(host::GetParent(splash.window), gRun.context.MainWindow);
  EXPECT_EQ(host::GetWindowLong(splash.window, host::GWL_STYLE) & ~host::WS_VISIBLE, host::WS_POPUP);
  EXPECT_TRUE(host::IsWindowVisible(splash.window));
  // The 100 × 50 splash is centred: (1024 − 100) / 2 = 462 and (738 − 50) / 2 = 344.
  EXPECT_EQ(host::GetWindowRect(splash.window), (host::Rect{462, 344, 562, 394}));
  EXPECT_FALSE(host::GetWindowRgn(splash.window)) << "no transparent colour: rectangular";
  EXPECT_FALSE(host::GetLayeredWindowAttributes(splash.window)) << "opaque";
  // displayMs is the trailer's seconds × 1000, so 2 s gives 2000.
  EXPECT_EQ(splash.displayMs, 2000);

  const host::WindowHandle window = splash.window;
  // CloseSplash waits out whatever is left of the display time before destroying the window and
  // dropping the bitmap.
  CloseSplash();
  EXPECT_GE(host::TickCount() - splash.shownAt, 2000u) << "visible for its display time";
  EXPECT_FALSE(host::IsWindow(window));
  EXPECT_EQ(Splash().window, 0u);
  EXPECT_FALSE(Splash().bitmap);
}

TEST_F(SplashTest, TransparentColourShapesAndOpacityLayersTheWindow) {
  WriteSplash(SplashFile(0, static_cast<int32_t>(kPink), 50));
  ShowSplash("C:\\setup\\splash.bmp");
  const SplashState& splash = Splash();
  ASSERT_NE(splash.window, 0u);
  // Pink pixels match the transparent colour and are cut out, which leaves only the grey right
  // half (x 50 to 100). The shape comes from the region, so the layered attributes carry alpha
  // only: opacity 50 gives alpha 128 and no colour key.
  EXPECT_EQ(host::GetWindowRgn(splash.window), host::Region::FromRect({50, 0, 100, 50}));
  EXPECT_TRUE(host::GetWindowLong(splash.window, host::GWL_EXSTYLE) & host::WS_EX_LAYERED);
  const std::optional<host::LayeredAttributes> layered =
      host::GetLayeredWindowAttributes(splash.window);
  ASSERT_TRUE(layered);
  EXPECT_EQ(layered->alpha, 128);
  EXPECT_EQ(layered->flags, host::LWA_ALPHA);
  EXPECT_EQ(layered->colorKey, 0u);
  EXPECT_EQ(splash.displayMs, 0);
  CloseSplash();  // zero seconds: closes at once
  EXPECT_EQ(Splash().window, 0u);
}

TEST_F(SplashTest, MissingOrBrokenFilesShowNothing) {
  // Three cases each show nothing: no file at all, a file that is no bitmap even though it has a
  // trailer, and a two-byte "BM" with no room for a trailer.
  ShowSplash("C:\\setup\\splash.bmp");
  EXPECT_EQ(Splash().window, 0u);
  WriteSplash("this is no bitmap at all" + Trailer(5, -1, 100));
  ShowSplash("C:\\setup\\splash.bmp");
  EXPECT_EQ(Splash().window, 0u);
  WriteSplash("BM");
  ShowSplash("C:\\setup\\splash.bmp");
  EXPECT_EQ(Splash().window, 0u);
  CloseSplash();  // nothing shown: nothing to wait for
}

TEST_F(SplashTest, AbsurdDisplayTimesAreKeptWithinRange) {
  // −3 seconds is clamped to 0. 3 000 000 seconds would be 3 000 000 000 ms, which exceeds the
  // 32-bit maximum, so it is clamped to 2147483647.
  WriteSplash(SplashFile(-3, -1, 100));
  ShowSplash("C:\\setup\\splash.bmp");
  EXPECT_EQ(Splash().displayMs, 0);
  WriteSplash(SplashFile(3000000, -1, 100));
  ShowSplash("C:\\setup\\splash.bmp");  // replaces the first splash
  EXPECT_EQ(Splash().displayMs, 2147483647);
  // Replacing a splash leaves exactly one splash window, and FindWindow finds the current one.
  EXPECT_EQ(host::FindWindow("XonsMainWindow", "XOSplashWindow"), Splash().window);
  // A third splash replaces that one without its wait, and closes at once.
  WriteSplash(SplashFile(0, -1, 100));
  // The splash being replaced has an almost endless wait. If showing a new one waited it out, this
  // test would never finish.
  ShowSplash("C:\\setup\\splash.bmp");
  EXPECT_EQ(Splash().displayMs, 0);
}

}  // namespace
}  // namespace tessaly::ui
