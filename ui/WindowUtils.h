// Window placement and the message pump used by every wait.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Handles.h"
#include "platform/Region.h"

namespace tessaly::ui {

// Centres a window in the work area (halves rounded toward zero), kept on the screen; its size is
// unchanged.
void CentreWindow(host::WindowHandle window);
// Moves a rectangle onto the screen: first its right and bottom edges inside, then its left and top
// edges, so a rectangle larger than the screen ends at 0.
host::Rect ClampToScreen(host::Rect rect);

// Handles every pending message of the calling thread; returns at once on WM_QUIT, which is
// consumed. When the queue is empty it sleeps one millisecond.
void PumpMessages();
// Pumps messages until `duration` ms have passed since the tick count `start` (or the tick count
// wrapped around).
void WaitTicks(uint32_t start, int32_t duration);

}  // namespace tessaly::ui
