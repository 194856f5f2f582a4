/*
 * Implements the progress window shown while a package is being prepared. The window takes one of
 * two forms. If presetup.bmp can be loaded from the folder, it is a pop-up painted from that
 * bitmap and shaped by its transparent colour. Otherwise it is the DLG_PRESETUP dialog, or a
 * window built to that dialog's measures when the template is missing. ShowPresetupWindow creates
 * the window once and sets the bar's range; every call resets the bar, places the window and shows
 * it. EndPresetup destroys the window before dropping the bitmap its procedure paints from.
 */
#include "ui/PresetupWindow.h"

#include <string>

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"
#include "support/RunState.h"
#include "ui/BitmapRegion.h"
#include "ui/MainWnd.h"
#include "ui/MessageBoxes.h"
#include "ui/Splash.h"
#include "ui/WindowUtils.h"

namespace tessaly::ui {

namespace {

constexpr std::string_view kPresetupBitmapFile = "presetup.bmp";

// The bar of the bitmap form: child, visible, smooth (1342177281); grey on white.
constexpr uint32_t kBitmapBarStyle = host::WS_CHILD | host::WS_VISIBLE | host::PBS_SMOOTH;
constexpr intptr_t kBitmapBarColour = 6513507;           // red = green = blue = 99
constexpr intptr_t kBitmapBarBackground = 16777215;      // white

// The dialog "DLG_PRESETUP" in dialog units of its font (MS Sans Serif 8 point: 6 x 13 pixels per
// 4 x 8 units): 262 x 34, the bar at 36, 11 with 218 x 12.
constexpr int32_t kDialogWidthUnits = 262;
constexpr int32_t kDialogHeightUnits = 34;
constexpr int32_t kDialogBarLeftUnits = 36;
constexpr int32_t kDialogBarTopUnits = 11;
constexpr int32_t kDialogBarWidthUnits = 218;
constexpr int32_t kDialogBarHeightUnits = 12;
constexpr int32_t kFontCharWidth = 6;
constexpr int32_t kFontCharHeight = 13;
// For example, the width is 262 * 6 / 4 = 393 pixels and the bar's left is 36 * 6 / 4 = 54.
constexpr int32_t HorizontalPixels(int32_t units) { return units * kFontCharWidth / 4; }
// Integer division truncates: the height is 34 * 13 / 8 = 55 and the bar's top is 11 * 13 / 8 =
// 17.
constexpr int32_t VerticalPixels(int32_t units) { return units * kFontCharHeight / 8; }
// The dialog's style: caption, pop-up (the template's centring is done by Place).
constexpr uint32_t kDialogStyle = host::WS_POPUP | host::WS_CAPTION;

constexpr char kPresetupDialog[] = "DLG_PRESETUP";
constexpr int kPresetupDialogBar = 101;

constexpr int32_t kProgressLow = 0;
constexpr int32_t kProgressHigh = 100;

std::string PreparingCaption(std::string_view packageName) {
  return "Preparing \"" + std::string(packageName) + "\" package...";
}

// The bitmap form is painted from its bitmap, which covers it whole, so it is never erased (on the
// host nothing is drawn).
host::WindowProc BitmapWindowProc(const Bitmap& bitmap) {
  // The bitmap is captured by reference, so bitmap_ must stay alive for as long as the window can
  // receive messages.
  return [&bitmap](host::WindowHandle window, uint32_t message, uintptr_t wParam,
                   intptr_t lParam) -> intptr_t {
    if (message == host::WM_PAINT) {
      host::PaintPixels(window, bitmap.width, bitmap.height, bitmap.pixels.data());
      return 0;
    }
    // Answering 1 reports the background as erased, so nothing is drawn under the bitmap.
    if (message == host::WM_ERASEBKGND) return 1;
    return host::DefWindowProc(window, message, wParam, lParam);
  };
}

host::WindowHandle CreateBar(host::WindowHandle parent, uint32_t style, int32_t x, int32_t y,
                             int32_t width, int32_t height) {
  host::CreateWindowParams params;
  params.className = std::string(host::kProgressClass);
  params.style = style;
  params.x = x;
  params.y = y;
  params.width = width;
  params.height = height;
  params.parent = parent;
  params.instance = gRun.context.EngineInstance;
  return host::CreateWindowEx(params);
}

}  // namespace

void PresetupWindow::ErrorBoxCaption(std::string_view caption, std::string_view text) {
  ui::ErrorBoxCaption(caption, text);
}

bool PresetupWindow::PresetupWindowExists() { return window_ != 0; }

bool PresetupWindow::PresetupWindowVisible() {
  return window_ != 0 && host::IsWindowVisible(window_);
}

void PresetupWindow::ShowPresetupWindow(std::string_view folder, std::string_view packageName) {
  if (!window_) {
    // The folder is joined directly to the file name, so it must already end with a separator. A
    // bitmap loaded earlier is reused.
    if (!bitmap_) bitmap_ = LoadBitmapFile(std::string(folder) + std::string(kPresetupBitmapFile));
    if (bitmap_) {
      CreateFromBitmap();
    } else {
      CreateFromDialog(packageName);
    }
    // If no form could be created, the call ends here and nothing is shown.
    if (!window_) return;
    // The range is packed as high << 16 | low, giving 0..100 here.
    host::SendMessage(progressBar_, host::PBM_SETRANGE, 0, (kProgressHigh << 16) | kProgressLow);
    host::SendMessage(progressBar_, host::PBM_SETSTEP, 1, 0);
  }
  // This also runs when the window already exists, so each show starts the bar at 0 again.
  host::SendMessage(progressBar_, host::PBM_SETPOS, 0, 0);
  Place();
  host::ShowWindow(window_, host::SW_SHOW);
  host::UpdateWindow(window_);
}

void PresetupWindow::CreateFromBitmap() {
  host::CreateWindowParams params;
  params.className = kMainWindowClass;
  params.windowName = kPresetupWindowName;
  params.style = host::WS_POPUP;
  params.width = bitmap_->width;
  params.height = bitmap_->height;
  params.parent = gRun.context.MainWindow;
  params.instance = gRun.context.EngineInstance;
  window_ = host::CreateWindowEx(params);
  if (!window_) return;
  // This replaces the procedure of the main window class the pop-up was created with, so the
  // pop-up paints itself from the bitmap.
  host::SetWindowProc(window_, BitmapWindowProc(*bitmap_));
  progressBar_ = CreateBar(window_, kBitmapBarStyle, kPresetupBarLeft, kPresetupBarTop,
                           kPresetupBarWidth, kPresetupBarHeight);
  host::SendMessage(progressBar_, host::PBM_SETBARCOLOR, 0, kBitmapBarColour);
  host::SendMessage(progressBar_, host::PBM_SETBKCOLOR, 0, kBitmapBarBackground);
  // Pixels of the transparent colour are cut out over the whole bitmap. If every pixel matches,
  // the region is empty and the window stays rectangular.
  host::SetWindowRgn(window_, RegionFromBitmap(&*bitmap_, 0, 0, kPresetupTransparentColour,
                                               bitmap_->height, bitmap_->width));
}

void PresetupWindow::CreateFromDialog(std::string_view packageName) {
  window_ = host::CreateDialogFromTemplate(kPresetupDialog, gRun.context.MainWindow);
  if (window_) {
    host::SetWindowText(window_, PreparingCaption(packageName));
    // In the template form the bar is the dialog's item 101, not a newly created control.
    progressBar_ = host::GetDlgItem(window_, kPresetupDialogBar);
    return;
  }
  // A program without the template (the host's) builds the window to the template's measure.
  host::CreateWindowParams params;
  params.className = std::string(host::kDialogClass);
  params.windowName = PreparingCaption(packageName);
  params.style = kDialogStyle;
  params.width = HorizontalPixels(kDialogWidthUnits);
  params.height = VerticalPixels(kDialogHeightUnits);
  params.parent = gRun.context.MainWindow;
  params.instance = gRun.context.EngineInstance;
  window_ = host::CreateWindowEx(params);
  if (!window_) return;
  progressBar_ = CreateBar(window_, host::WS_CHILD | host::WS_VISIBLE,
                           HorizontalPixels(kDialogBarLeftUnits), VerticalPixels(kDialogBarTopUnits),
                           HorizontalPixels(kDialogBarWidthUnits),
                           VerticalPixels(kDialogBarHeightUnits));
}

// Beside a splash the window keeps out of its way in the bottom right corner.
void PresetupWindow::Place() {
  // Without a splash the window is centred; when a splash is shown it moves to the work area's
  // bottom-right corner.
  if (!Splash().window) {
    CentreWindow(window_);
    return;
  }
  const std::optional<host::Rect> rect = host::GetWindowRect(window_);
  // If the window's rectangle cannot be read, the window keeps its current position.
  if (!rect) return;
  const host::Rect work = host::WorkArea();
  host::SetWindowPos(window_, work.right - rect->width() - kPresetupCornerMargin,
                     work.bottom - rect->height() - kPresetupCornerMargin, 0, 0,
                     host::SWP_NOSIZE);
}

void PresetupWindow::SetPresetupCaption(std::string_view caption) {
  if (window_) host::SetWindowText(window_, caption);
}

void PresetupWindow::SetPresetupPosition(int32_t percent) {
  // The percent is passed on unchecked; the bar's range was set to 0..100 at creation.
  if (progressBar_) host::SendMessage(progressBar_, host::PBM_SETPOS, static_cast<uintptr_t>(percent), 0);
}

void PresetupWindow::ShowSplash(std::string_view file) { ui::ShowSplash(file); }

void PresetupWindow::EndPresetup() {
  // The window is destroyed before bitmap_ is reset, because the bitmap form's procedure still
  // refers to the bitmap. Clearing the handles lets the next ShowPresetupWindow build the window
  // again.
  if (window_) host::DestroyWindow(window_);
  window_ = 0;
  progressBar_ = 0;
  bitmap_.reset();
  CloseSplash();
}

// The wait is measured from the tick count read at the moment of the call.
void PresetupWindow::Pause(int32_t milliseconds) { WaitTicks(host::TickCount(), milliseconds); }

}  // namespace tessaly::ui
