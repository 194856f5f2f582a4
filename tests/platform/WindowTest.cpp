/*
 * Tests the window emulation: class registration, creation and destruction, procedure replacement,
 * ownership, visibility, geometry, CBT hooks and the built-in progress-bar control. The fixture
 * registers "TestWindow", whose procedure logs each (window, message) pair and answers WM_CREATE
 * with createAnswer. Every window made through Create is recorded, so that TearDown can destroy it
 * before the class is unregistered. Tests that need no class of their own use plain TEST and
 * register their own classes.
 */
#include "platform/Window.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/MessageQueue.h"
#include "platform/Threading.h"
#include "platform/WindowsConstants.h"

namespace tessaly::host {
namespace {

// A class whose procedure records every message its windows get.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // The procedure captures this, so it reads log and createAnswer as they are when each message
    // arrives.
    ASSERT_TRUE(RegisterWindowClass({"TestWindow", 0, [this](WindowHandle w, uint32_t m,
                                                              uintptr_t wp, intptr_t lp) {
                                       log.push_back({w, m});
                                       // Every message other than WM_CREATE goes on to
                                       // DefWindowProc, so unhandled messages answer 0.
                                       return m == WM_CREATE ? createAnswer
                                                             : DefWindowProc(w, m, wp, lp);
                                     }}));
  }
  void TearDown() override {
    for (WindowHandle w : created) DestroyWindow(w);
    // The class is unregistered under a lower-case spelling, which works because class lookup
    // ignores case.
    EXPECT_TRUE(UnregisterWindowClass("testwindow"));
  }

  // The defaults give a hidden top-level pop-up at (10,20), 300 by 200, so its rect is {10, 20,
  // 310, 220}.
  WindowHandle Create(WindowHandle parent = 0, uint32_t style = WS_POPUP, std::string name = "") {
    CreateWindowParams params;
    params.className = "TestWindow";
    params.windowName = std::move(name);
    params.style = style;
    params.x = 10;
    params.y = 20;
    params.width = 300;
    params.height = 200;
    params.parent = parent;
    const WindowHandle window = CreateWindowEx(params);
    // Only windows that were created are recorded, so a refused creation leaves nothing for
    // TearDown.
    if (window) created.push_back(window);
    return window;
  }

  bool Got(WindowHandle window, uint32_t message) const {
    for (const auto& [w, m] : log)
      if (w == window && m == message) return true;
    return false;
  }

  std::vector<std::pair<WindowHandle, uint32_t>> log;
  std::vector<WindowHandle> created;
  // An answer of 0 lets creation go on, and -1 makes CreateWindowEx return 0.
  intptr_t createAnswer = 0;
};

TEST_F(WindowTest, ClassesAreUniqueWithoutRegardToCase) {
  // The name is already registered as "TestWindow", because the comparison ignores case.
  EXPECT_FALSE(RegisterWindowClass({"TESTWINDOW", 0, &DefWindowProc}));
  EXPECT_FALSE(RegisterWindowClass({"#32770", 0, &DefWindowProc})) << "built-in class";
  EXPECT_FALSE(RegisterWindowClass({"NoProcedure", 0, nullptr}));
  EXPECT_TRUE(IsWindowClassRegistered("msctls_progress32"));
  CreateWindowParams params;
  params.className = "NoSuchClass";
  EXPECT_EQ(CreateWindowEx(params), 0u);
}

TEST_F(WindowTest, CreationSendsCreateAndMinusOneRefusesIt) {
  const WindowHandle window = Create(0, WS_POPUP, "Name");
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(Got(window, WM_CREATE));
  EXPECT_EQ(GetWindowText(window), "Name");
  EXPECT_EQ(GetClassName(window), "TestWindow");
  EXPECT_EQ(GetWindowRect(window), (Rect{10, 20, 310, 220}));
  EXPECT_EQ(GetWindowThreadId(window), GetCurrentThreadId());
  EXPECT_EQ(FindWindow("testwindow", "Name"), window);
  // With -1 as the WM_CREATE answer, the creation below fails and returns handle 0.
  createAnswer = -1;
  EXPECT_EQ(Create(), 0u);
}

TEST_F(WindowTest, ReplacedProcedureCanCallThePreviousOne) {
  const WindowHandle window = Create();
  std::vector<uint32_t> seen;
  // previous is declared before the lambda so the lambda can capture it by reference and call
  // whatever SetWindowProc later stores in it.
  WindowProc previous;
  previous = SetWindowProc(window, [&](WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
    seen.push_back(m);
    // WM_USER is answered here and never reaches the class procedure, which is why the log lacks
    // it.
    return m == WM_USER ? 42 : previous(w, m, wp, lp);
  });
  ASSERT_TRUE(previous);
  EXPECT_EQ(SendMessage(window, WM_USER, 0, 0), 42);
  EXPECT_EQ(SendMessage(window, WM_USER + 1, 0, 0), 0);
  EXPECT_TRUE(Got(window, WM_USER + 1)) << "passed on to the class procedure";
  EXPECT_FALSE(Got(window, WM_USER));
  EXPECT_EQ(seen, (std::vector<uint32_t>{WM_USER, WM_USER + 1}));
  // Left to TearDown, the WM_DESTROY would run through the lambda after seen and previous are
  // gone.
  DestroyWindow(window);  // while the procedure's captures still live
}

TEST_F(WindowTest, DestroyingTheOwnerDestroysOwnedAndChildWindowsFirst) {
  const WindowHandle owner = Create();
  const WindowHandle popup = Create(owner);
  const WindowHandle child = Create(owner, WS_CHILD);
  // Clearing leaves only destruction messages: one entry per window, three in all.
  log.clear();
  ASSERT_TRUE(DestroyWindow(owner));
  EXPECT_FALSE(IsWindow(owner));
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_FALSE(IsWindow(child));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log.back(), std::make_pair(owner, WM_DESTROY)) << "the owner goes last";
}

TEST_F(WindowTest, LastActivePopupIsTheLastShownOwnedWindow) {
  const WindowHandle owner = Create();
  // With no shown owned window, the owner is its own last active pop-up.
  EXPECT_EQ(GetLastActivePopup(owner), owner);
  const WindowHandle first = Create(owner);
  const WindowHandle second = Create(owner);
  ShowWindow(first, SW_SHOW);
  ShowWindow(second, SW_SHOW);
  EXPECT_EQ(GetLastActivePopup(owner), second);
  ShowWindow(second, SW_HIDE);
  EXPECT_EQ(GetLastActivePopup(owner), owner) << "a hidden pop-up is not active";
  EXPECT_EQ(GetLastActivePopup(0), 0u);
}

TEST_F(WindowTest, VisibilityFollowsShowWindowAndTheParents) {
  const WindowHandle parent = Create();
  const WindowHandle child = Create(parent, WS_CHILD | WS_VISIBLE);
  EXPECT_FALSE(IsWindowVisible(child)) << "the parent is hidden";
  // ShowWindow returns the earlier visibility: false while the parent was hidden, then true when
  // it is hidden again.
  EXPECT_FALSE(ShowWindow(parent, SW_SHOWNORMAL));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(GetWindowLong(parent, GWL_STYLE) & WS_VISIBLE);
  EXPECT_TRUE(Got(parent, WM_SHOWWINDOW));
  EXPECT_TRUE(ShowWindow(parent, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(child));
  // Putting WS_VISIBLE into the style alone does not make the hidden window visible.
  SetWindowLong(parent, GWL_STYLE, WS_POPUP | WS_VISIBLE);
  EXPECT_FALSE(IsWindowVisible(parent)) << "only ShowWindow changes visibility";
}

TEST_F(WindowTest, PositionSizeRegionAndLayering) {
  const WindowHandle window = Create();
  // SWP_NOSIZE keeps 300 by 200, giving {5, 6, 305, 206}; the next call uses SWP_NOMOVE, keeps
  // (5,6) and gives {5, 6, 45, 36}.
  EXPECT_TRUE(SetWindowPos(window, 5, 6, 0, 0, SWP_NOSIZE));
  EXPECT_EQ(GetWindowRect(window), (Rect{5, 6, 305, 206}));
  EXPECT_TRUE(SetWindowPos(window, 0, 0, 40, 30, SWP_NOMOVE));
  EXPECT_EQ(GetWindowRect(window), (Rect{5, 6, 45, 36}));

  EXPECT_TRUE(SetWindowRgn(window, Region::FromRect({0, 0, 2, 2})));
  EXPECT_EQ(GetWindowRgn(window), Region::FromRect({0, 0, 2, 2}));
  EXPECT_TRUE(SetWindowRgn(window, std::nullopt));
  EXPECT_FALSE(GetWindowRgn(window));

  // Layered attributes are refused until WS_EX_LAYERED is in the extended style.
  EXPECT_FALSE(SetLayeredWindowAttributes(window, 0, 128, LWA_ALPHA)) << "not layered yet";
  SetWindowLong(window, GWL_EXSTYLE, WS_EX_LAYERED);
  EXPECT_TRUE(SetLayeredWindowAttributes(window, 0, 128, LWA_ALPHA));
  ASSERT_TRUE(GetLayeredWindowAttributes(window));
  EXPECT_EQ(GetLayeredWindowAttributes(window)->alpha, 128);
}

TEST(Screen, IsTheFixedVirtualScreen) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  // The work area is the 1024 by 768 screen less 30 rows at the bottom.
  EXPECT_EQ(WorkArea(), (Rect{0, 0, 1024, 738}));
}

TEST(CbtHooks, NewestFirstPassedOnAndRemovableWhileRunning) {
  std::vector<std::string> calls;
  HookHandle older = 0, newer = 0;
  older = SetWindowsHookEx(WH_CBT, [&](int code, uintptr_t, intptr_t) -> intptr_t {
    calls.push_back("older " + std::to_string(code));
    return 7;
  });
  newer = SetWindowsHookEx(WH_CBT, [&](int code, uintptr_t wp, intptr_t lp) -> intptr_t {
    calls.push_back("newer " + std::to_string(code));
    // Newer is called first and passes on to older, which returns 7, so newer returns 8; it then
    // unhooks itself while it is still running.
    const intptr_t next = CallNextHookEx(newer, code, wp, lp);
    UnhookWindowsHookEx(newer);
    return next + 1;
  });
  EXPECT_EQ(CallCbtHooks(HCBT_ACTIVATE, 0, 0), 8);
  // Only older remains, so the chain returns its 7 unchanged.
  EXPECT_EQ(CallCbtHooks(HCBT_ACTIVATE, 0, 0), 7) << "the newer hook removed itself";
  EXPECT_EQ(calls, (std::vector<std::string>{"newer 5", "older 5", "older 5"}));
  EXPECT_TRUE(UnhookWindowsHookEx(older));
  EXPECT_FALSE(UnhookWindowsHookEx(older));
  // With no hooks left, the chain returns 0.
  EXPECT_EQ(CallCbtHooks(HCBT_ACTIVATE, 0, 0), 0);
  EXPECT_EQ(SetWindowsHookEx(3, [](int, uintptr_t, intptr_t) -> intptr_t { return 0; }), 0u)
      << "only CBT hooks exist";
}

TEST(ProgressBar, KeepsRangeAndPositionAsTheControlDoes) {
  CreateWindowParams params;
  params.className = "Owner";
  ASSERT_TRUE(RegisterWindowClass({"Owner", 0, &DefWindowProc}));
  params.windowName = "Preparing";
  const WindowHandle owner = CreateWindowEx(params);
  params.className = "msctls_progress32";
  params.style = WS_CHILD | WS_VISIBLE;
  params.parent = owner;
  const WindowHandle bar = CreateWindowEx(params);
  ASSERT_NE(bar, 0u);
  // The high word of lParam holds the maximum and the low word the minimum, so this sets the range
  // 0 to 100.
  SendMessage(bar, PBM_SETRANGE, 0, 100 << 16);
  SendMessage(bar, PBM_SETSTEP, 1, 0);
  // PBM_SETPOS returns the previous position, 0 here.
  EXPECT_EQ(SendMessage(bar, PBM_SETPOS, 40, 0), 0);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 40);
  SendMessage(bar, PBM_STEPIT, 0, 0);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 41);
  SendMessage(bar, PBM_SETPOS, 500, 0);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 100) << "clamped to the range";
  // With wParam 0, PBM_GETRANGE returns the upper limit.
  EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, 0, 0), 100);
  // Destroying the owner also destroys its child bar, so the class can then be unregistered.
  EXPECT_TRUE(DestroyWindow(owner));
  EXPECT_FALSE(IsWindow(bar));
  EXPECT_TRUE(UnregisterWindowClass("Owner"));
}

}  // namespace
}  // namespace tessaly::host
