/*
 * Shows a bitmap file in a centred pop-up window and later closes it once a minimum display time
 * has passed. The file's last twelve bytes give that time, an optional cut-out colour and an
 * opacity. All of this lives in one function-local SplashState, which the paint procedure reads
 * and ShowSplash and CloseSplash fill and clear. ShowSplash must run before CloseSplash for any
 * wait to happen, and a second ShowSplash replaces the first window.
 */
#include "ui/Splash.h"

#include <algorithm>
#include <limits>

#include "platform/Abi.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"
#include "support/OSVersion.h"
#include "support/RunState.h"
#include "ui/BitmapRegion.h"
#include "ui/MainWnd.h"
#include "ui/WindowUtils.h"

namespace tessaly::ui {

namespace {

// Three 32-bit fields at the file's end: display seconds, transparent colour and opacity.
constexpr size_t kTrailerSize = 12;

// Built on first use and shared by SplashProc, ShowSplash, CloseSplash and Splash().
SplashState& State() {
  static SplashState state;
  return state;
}

// Reads four bytes least significant first, so the bytes 01 02 00 00 give 513; the caller keeps
// offset + 4 within the bytes.
int32_t I32(std::string_view bytes, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{static_cast<uint8_t>(bytes[offset + i])} << (8 * i);
  return static_cast<int32_t>(value);
}

// Paints the bitmap (nothing where the host has no surface); everything else goes to the default
// procedure.
intptr_t SplashProc(host::WindowHandle window, uint32_t message, uintptr_t wParam,
                    intptr_t lParam) {
  if (message == host::WM_PAINT) {
    const std::optional<Bitmap>& bitmap = State().bitmap;
    host::PaintPixels(window, bitmap ? bitmap->width : 0, bitmap ? bitmap->height : 0,
                      bitmap ? bitmap->pixels.data() : nullptr);
    return 0;
  }
  return host::DefWindowProc(window, message, wParam, lParam);
}

// Translucency where the system has it (2000, Me, XP and later kinds): looked up at run time, as
// older systems lack the call.
void MakeTranslucent(host::WindowHandle window, int32_t opacity) {
  const uint8_t kind = OSVersion().Kind;
  if (kind != osWin2000 && kind != osWinMe && kind != osWinXP) return;
  const host::ModuleHandle user32 = host::LoadLibrary("user32.dll");
  if (!user32) return;
  using SetLayeredFn = int32_t(TESSALY_CALL*)(host::WindowHandle, uint32_t, uint8_t, uint32_t);
  const auto setLayered =
      reinterpret_cast<SetLayeredFn>(host::GetProcAddress(user32, "SetLayeredWindowAttributes"));
  if (setLayered) {
    host::SetWindowLong(window, host::GWL_EXSTYLE,
                        host::GetWindowLong(window, host::GWL_EXSTYLE) | host::WS_EX_LAYERED);
    setLayered(window, 0, SplashAlpha(opacity), host::LWA_ALPHA);
  }
  host::FreeLibrary(user32);
}

// Leaves the state empty whether or not a window existed, so a later CloseSplash returns without
// waiting.
void DestroySplashWindow() {
  SplashState& state = State();
  if (state.window) host::DestroyWindow(state.window);
  state.window = 0;
  state.bitmap.reset();
}

}  // namespace

std::optional<SplashTrailer> ReadSplashTrailer(std::string_view file) {
  // A 12-byte file yields a trailer here, but ShowSplash then stops when the bitmap fails to
  // decode.
  if (file.size() < kTrailerSize) return std::nullopt;
  const size_t at = file.size() - kTrailerSize;
  return SplashTrailer{I32(file, at), I32(file, at + 4), I32(file, at + 8)};
}

uint8_t SplashAlpha(int32_t opacity) {
  // opacity x 255 / 100 with the remainder deciding the rounding.
  const int32_t scaled = std::clamp(opacity, 0, 100) * 255;
  // Worked examples: opacity 50 gives 12750, which is 127 remainder 50, and 127 is odd, so the
  // result is 128. Opacity 30 gives 7650, which is 76 remainder 50, and 76 is even, so the result
  // stays 76.
  int32_t alpha = scaled / 100;
  const int32_t remainder = scaled % 100;
  if (remainder > 50 || (remainder == 50 && alpha % 2 == 1)) ++alpha;
  return static_cast<uint8_t>(alpha);
}

const SplashState& Splash() { return State(); }

void ShowSplash(std::string_view file) {
  // Each early return leaves any splash that is already shown in place.
  if (!host::FileExists(file)) return;
  const std::optional<std::string> bytes = host::ReadWholeFile(file);
  if (!bytes) return;
  const std::optional<SplashTrailer> trailer = ReadSplashTrailer(*bytes);
  if (!trailer) return;
  host::Result<Bitmap> bitmap = DecodeBitmap(*bytes);
  if (!bitmap) return;

  // The old window is destroyed only after the new file has been fully read and decoded.
  DestroySplashWindow();  // a second splash replaces the first
  SplashState& state = State();
  // Seconds beyond what 32 bits of milliseconds hold count as the longest wait.
  state.displayMs = static_cast<int32_t>(std::clamp<int64_t>(
      int64_t{trailer->displaySeconds} * 1000, 0, std::numeric_limits<int32_t>::max()));
  state.bitmap = std::move(*bitmap);
  state.width = state.bitmap->width;
  state.height = state.bitmap->height;
  const host::Rect work = host::WorkArea();
  // Not clamped to the screen: a bitmap wider than the work area gets a left edge left of it.
  state.left = work.left + (work.width() - state.width) / 2;
  state.top = work.top + (work.height() - state.height) / 2;

  host::CreateWindowParams params;
  params.className = kMainWindowClass;
  params.windowName = kSplashWindowName;
  params.style = host::WS_POPUP;
  params.x = state.left;
  params.y = state.top;
  params.width = state.width;
  params.height = state.height;
  params.parent = gRun.context.MainWindow;
  params.instance = gRun.context.EngineInstance;
  state.window = host::CreateWindowEx(params);
  // On failure the bitmap is dropped too, so the state stays that of no splash.
  if (!state.window) {
    state.bitmap.reset();
    return;
  }
  // SplashProc paints State().bitmap, which was set above, so that order matters.
  host::SetWindowProc(state.window, &SplashProc);

  if (trailer->transparentColour != kNoTransparentColour) {
    host::SetWindowRgn(state.window,
                       RegionFromBitmap(&*state.bitmap, 0, 0,
                                        static_cast<uint32_t>(trailer->transparentColour),
                                        state.height, state.width));
  }
  // Opacities of 100 or more stay opaque; negative ones clamp to alpha 0.
  if (trailer->opacity < 100) MakeTranslucent(state.window, trailer->opacity);

  host::ShowWindow(state.window, host::SW_SHOW);
  host::UpdateWindow(state.window);
  // The display time counts from when the window became visible.
  state.shownAt = host::TickCount();
}

void CloseSplash() {
  SplashState& state = State();
  // With a display time of 0, for example from negative seconds, this pumps once and returns.
  if (state.window) WaitTicks(state.shownAt, state.displayMs);
  DestroySplashWindow();
}

}  // namespace tessaly::ui
