// The splash window: a bitmap shown centred for at least a fixed time while packages are prepared.
//
// A splash bitmap file is an ordinary Windows bitmap followed by a 12-byte trailer, three 32-bit
// little-endian integers at its very end: the display time in seconds, the transparent colour
// (0xRRGGBB, -1 for none) and the opacity in percent.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Handles.h"
#include "ui/Bitmap.h"

namespace tessaly::ui {

inline constexpr char kSplashWindowName[] = "XOSplashWindow";
inline constexpr int32_t kNoTransparentColour = -1;

struct SplashTrailer {
  int32_t displaySeconds = 0;
  int32_t transparentColour = kNoTransparentColour;
  int32_t opacity = 100;
};

// The trailer of a splash file's bytes; empty when the file is shorter than the trailer.
std::optional<SplashTrailer> ReadSplashTrailer(std::string_view file);
// The window alpha for an opacity in percent: opacity x 2.55 rounded to the nearest integer, a half
// to the even neighbour, computed exactly; opacities outside 0..100 count as the nearest end.
uint8_t SplashAlpha(int32_t opacity);

// The splash window's state while it is shown.
struct SplashState {
  host::WindowHandle window = 0;  // none when not shown
  std::optional<Bitmap> bitmap;
  int32_t width = 0;
  int32_t height = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t displayMs = 0;
  uint32_t shownAt = 0;  // tick count when shown
};
const SplashState& Splash();

// Shows the splash from a bitmap file (Windows path): nothing when the file is missing or not a
// bitmap. The window is a pop-up of the main window's class owned by MainWindow, so CreateMainWindow
// must have run.
void ShowSplash(std::string_view file);
// Waits until the splash has been shown for its display time, then destroys it and releases the
// bitmap. Nothing when no splash is shown.
void CloseSplash();

}  // namespace tessaly::ui
