#include "ui/WindowUtils.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"

namespace tessaly::ui {
namespace {

struct ClampCase {
  host::Rect in;
  host::Rect out;
};

TEST(ClampToScreen, MovesRightAndBottomInThenLeftAndTop) {
  const ClampCase cases[] = {
      {{10, 10, 110, 60}, {10, 10, 110, 60}},          // on the screen already
      {{1000, 700, 1100, 800}, {924, 668, 1024, 768}},  // over the right and bottom edges
      {{-50, -20, 50, 30}, {0, 0, 100, 50}},            // over the left and top edges
      {{-88, 0, 1112, 100}, {0, 0, 1200, 100}},         // wider than the screen: left 0
      {{0, -40, 100, 800}, {0, 0, 100, 840}},           // taller than the screen: top 0
  };
  for (const ClampCase& c : cases) {
    EXPECT_EQ(ClampToScreen(c.in), c.out) << c.in.left << "," << c.in.top;
  }
}

struct CentreCase {
  int32_t width;
  int32_t height;
  host::Rect placed;
};

TEST(CentreWindow, CentresInTheWorkAreaWithoutChangingTheSize) {
  ASSERT_TRUE(host::RegisterWindowClass({"Centred", 0, &host::DefWindowProc}));
  const CentreCase cases[] = {
      {200, 100, {412, 319, 612, 419}},
      {201, 101, {411, 318, 612, 419}},  // halves rounded toward zero
      {1200, 100, {0, 319, 1200, 419}},  // wider than the screen: at left 0
      {300, 768, {362, 0, 662, 768}},    // taller than the work area: kept on the screen
  };
  for (const CentreCase& c : cases) {
    host::CreateWindowParams params;
    params.className = "Centred";
    params.x = 5;
    params.y = 5;
    params.width = c.width;
    params.height = c.height;
    const host::WindowHandle window = host::CreateWindowEx(params);
    CentreWindow(window);
    EXPECT_EQ(host::GetWindowRect(window), c.placed) << c.width << " x " << c.height;
    host::DestroyWindow(window);
  }
  EXPECT_TRUE(host::UnregisterWindowClass("Centred"));
}

TEST(PumpMessages, DispatchesAndConsumesQuit) {
  std::vector<uintptr_t> got;
  ASSERT_TRUE(host::RegisterWindowClass(
      {"Pumped", 0, [&](host::WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
         if (m == host::WM_USER) got.push_back(wp);
         return host::DefWindowProc(w, m, wp, lp);
       }}));
  host::CreateWindowParams params;
  params.className = "Pumped";
  const host::WindowHandle window = host::CreateWindowEx(params);
  host::PostMessage(window, host::WM_USER, 1, 0);
  host::PostMessage(window, host::WM_USER, 2, 0);
  host::PostQuitMessage(0);
  PumpMessages();
  EXPECT_EQ(got, (std::vector<uintptr_t>{1, 2}));
  host::Message message;
  EXPECT_FALSE(host::PeekMessage(message, host::PM_REMOVE)) << "WM_QUIT is not handed back";

  // A quit met before other messages ends the pump; they wait for the next one.
  host::PostQuitMessage(0);
  PumpMessages();
  host::PostMessage(window, host::WM_USER, 3, 0);
  PumpMessages();
  EXPECT_EQ(got, (std::vector<uintptr_t>{1, 2, 3}));
  host::DestroyWindow(window);
  EXPECT_TRUE(host::UnregisterWindowClass("Pumped"));
}

TEST(WaitTicks, WaitsTheDurationAndStopsWhenTheCountWrapped) {
  const uint32_t start = host::TickCount();
  WaitTicks(start, 30);
  EXPECT_GE(host::TickCount() - start, 30u);
  int pumped = 0;
  ASSERT_TRUE(host::RegisterWindowClass(
      {"Ticks", 0, [&](host::WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
         if (m == host::WM_USER) ++pumped;
         return host::DefWindowProc(w, m, wp, lp);
       }}));
  host::CreateWindowParams params;
  params.className = "Ticks";
  const host::WindowHandle window = host::CreateWindowEx(params);
  host::PostMessage(window, host::WM_USER, 0, 0);
  // A start after the current count means the count wrapped: one round of pumping, no wait.
  WaitTicks(host::TickCount() + 3600000, 3600000);
  EXPECT_EQ(pumped, 1);
  host::DestroyWindow(window);
  EXPECT_TRUE(host::UnregisterWindowClass("Ticks"));
}

}  // namespace
}  // namespace tessaly::ui
