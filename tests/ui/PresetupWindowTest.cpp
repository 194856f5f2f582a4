/*
 * Checks the presetup progress window in three cases. When presetup.bmp is in the package folder,
 * it is a shaped pop-up of the main window class with a progress bar at a fixed place. Without the
 * bitmap, it is a dialog whose title names the package. Next to a splash, it is placed at the
 * bottom-right of the work area. TearDown ends the presetup before the fixture destroys the main
 * window.
 */
#include "ui/PresetupWindow.h"

#include <gtest/gtest.h>

#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"
#include "tests/ui/BitmapFiles.h"
#include "tests/ui/UiFixture.h"
#include "ui/Splash.h"

namespace tessaly::ui {
namespace {

constexpr uint32_t kGreen = 0x00FF00, kBlue = 0x0000FF;

// A 300 x 200 presetup bitmap whose first column is pure green (cut out of the window).
std::string PresetupBitmap() {
  // Pixels are pushed row by row, 300 per row, and only the first pixel of each row is green.
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 300; ++x) pixels.push_back(x == 0 ? kGreen : kBlue);
  return test::SimpleBitmap(300, 200, pixels);
}

class PresetupWindowTest : public UiTest {
 protected:
  void TearDown() override {
    // Tests that already ended the presetup reach this second EndPresetup, so it must tolerate
    // being called again.
    window_.EndPresetup();
    UiTest::TearDown();
  }
  host::Rect RectOf(host::WindowHandle window) { return host::GetWindowRect(window).value(); }

  PresetupWindow window_;
};

TEST_F(PresetupWindowTest, BitmapFormIsShapedWithItsBarAt48And143) {
  MakeFile(OnC("temp/setup/presetup.bmp"), PresetupBitmap());
  // The folder path ends with a backslash and refers to the file made above on the emulated C:
  // drive.
  window_.ShowPresetupWindow("C:\\temp\\setup\\", "setup");
  const host::WindowHandle window = window_.Window();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(host::GetClassName(window), "XonsMainWindow");
  EXPECT_EQ(host::GetWindowText(window), "XOPresetupWindow");
  EXPECT_EQ(host::GetParent(window), gRun.context.MainWindow);
  EXPECT_EQ(host::GetWindowLong(window, host::GWL_STYLE) & ~host::WS_VISIBLE, host::WS_POPUP);
  EXPECT_TRUE(window_.PresetupWindowVisible());
  // 362 + 300 = 662 and 269 + 200 = 469, so the size is unchanged. The offsets put a 300 × 200
  // window in the middle of a 1024 × 738 work area.
  EXPECT_EQ(RectOf(window), (host::Rect{362, 269, 662, 469})) << "centred in the work area";
  const std::optional<host::Region> shape = host::GetWindowRgn(window);
  ASSERT_TRUE(shape);
  // Column 0 is green and is cut out, so the region starts at x = 1. The right and bottom edges
  // stay at 300 and 200.
  EXPECT_EQ(shape->Bounds(), (host::Rect{1, 0, 300, 200})) << "the green column is cut out";

  const host::WindowHandle bar = window_.ProgressBar();
  EXPECT_EQ(host::GetClassName(bar), "MSCTLS_PROGRESS32");
  EXPECT_EQ(host::GetWindowLong(bar, host::GWL_STYLE), 1342177281u);
  EXPECT_EQ(RectOf(bar), (host::Rect{48, 143, 48 + 189, 143 + 16}));
  // PBM_GETRANGE here returns the upper limit of 100, and SetPresetupPosition moves the bar
  // straight to the value given.
  EXPECT_EQ(host::SendMessage(bar, host::PBM_GETRANGE, 0, 0), 100);
  window_.SetPresetupPosition(42);
  EXPECT_EQ(host::SendMessage(bar, host::PBM_GETPOS, 0, 0), 42);
}

TEST_F(PresetupWindowTest, WithoutABitmapTheDialogNamesThePackage) {
  window_.ShowPresetupWindow("C:\\temp\\setup\\", "setup");
  const host::WindowHandle window = window_.Window();
  ASSERT_NE(window, 0u);
  // "#32770" is the standard dialog class. The dialog has no region, and its progress bar is its
  // own child.
  EXPECT_EQ(host::GetClassName(window), "#32770");
  EXPECT_EQ(host::GetWindowText(window), "Preparing \"setup\" package...");
  EXPECT_FALSE(host::GetWindowRgn(window));
  EXPECT_EQ(host::GetParent(window_.ProgressBar()), window);
  window_.SetPresetupCaption("Preparing \"Extras\" package...");
  EXPECT_EQ(host::GetWindowText(window), "Preparing \"Extras\" package...");

  // Ending the presetup destroys the dialog, and PresetupWindowExists then reports false.
  window_.EndPresetup();
  EXPECT_FALSE(host::IsWindow(window));
  EXPECT_FALSE(window_.PresetupWindowExists());
}

TEST_F(PresetupWindowTest, BesideASplashTheWindowGoesToTheBottomRight) {
  std::string splash = test::SimpleBitmap(10, 10, std::vector<uint32_t>(100, kBlue));
  splash += std::string("\0\0\0\0\xff\xff\xff\xff\x64\0\0\0", 12);  // 0 s, no colour, opaque
  MakeFile(OnC("temp/setup/splash.bmp"), splash);
  MakeFile(OnC("temp/setup/presetup.bmp"), PresetupBitmap());
  // The splash is shown first, so the presetup window sees it when it picks its place.
  window_.ShowSplash("C:\\temp\\setup\\splash.bmp");
  ASSERT_NE(Splash().window, 0u);
  window_.ShowPresetupWindow("C:\\temp\\setup\\", "setup");
  const host::Rect work = host::WorkArea();
  // The 300 × 200 window keeps a 20-pixel margin: right − 320 to right − 20, and bottom − 220 to
  // bottom − 20.
  EXPECT_EQ(RectOf(window_.Window()),
            (host::Rect{work.right - 320, work.bottom - 220, work.right - 20, work.bottom - 20}));
  window_.EndPresetup();
  EXPECT_EQ(Splash().window, 0u) << "the splash closes with the preparation";
}

}  // namespace
}  // namespace tessaly::ui
