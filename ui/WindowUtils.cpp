/*
 * Places windows within the work area and screen, and supplies the pump-and-sleep loop that keeps
 * windows answering messages while code waits for a time to pass.
 */
#include "ui/WindowUtils.h"

#include <optional>

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"

namespace tessaly::ui {

void CentreWindow(host::WindowHandle window) {
  const std::optional<host::Rect> rect = host::GetWindowRect(window);
  if (!rect) return;
  const host::Rect work = host::WorkArea();
  // Example: with a work area of 0 to 1024 and a window 301 wide, (1024 - 301) / 2 gives a left
  // edge of 361.
  const int32_t left = work.left + (work.width() - rect->width()) / 2;
  const int32_t top = work.top + (work.height() - rect->height()) / 2;
  const host::Rect placed =
      ClampToScreen({left, top, left + rect->width(), top + rect->height()});
  host::SetWindowPos(window, placed.left, placed.top, 0, 0,
                     host::SWP_NOSIZE | host::SWP_NOZORDER | host::SWP_NOACTIVATE);
}

host::Rect ClampToScreen(host::Rect rect) {
  const int32_t screenWidth = host::GetSystemMetrics(host::SM_CXSCREEN);
  const int32_t screenHeight = host::GetSystemMetrics(host::SM_CYSCREEN);
  const auto shift = [](int32_t& low, int32_t& high, int32_t by) {
    low += by;
    high += by;
  };
  // Example: a rectangle at 0 and 1200 wide on a 1024-wide screen moves to -176, then back to 0,
  // and keeps its width.
  if (rect.right > screenWidth) shift(rect.left, rect.right, screenWidth - rect.right);
  if (rect.left < 0) shift(rect.left, rect.right, -rect.left);
  if (rect.bottom > screenHeight) shift(rect.top, rect.bottom, screenHeight - rect.bottom);
  if (rect.top < 0) shift(rect.top, rect.bottom, -rect.top);
  return rect;
}

void PumpMessages() {
  host::PumpMessages();
  // The one-millisecond sleep keeps waiting loops from spinning without pause.
  host::Sleep(1);
}

void WaitTicks(uint32_t start, int32_t duration) {
  for (;;) {
    PumpMessages();
    const uint32_t now = host::TickCount();
    // A tick count below start counts as wrapped and ends the wait. A negative or zero duration
    // still pumps once.
    if (now < start || static_cast<int64_t>(now - start) >= duration) return;
  }
}

}  // namespace tessaly::ui
