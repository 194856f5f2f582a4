/*
 * Emulates a Win32-style window manager inside one process. A single Desktop, guarded by one
 * mutex, holds every window object and registered class, and the free functions look windows up by
 * handle and read or change their fields under that lock. Functions that send messages
 * (CreateWindowEx, DestroyWindow, ShowWindow, UpdateWindow) release the lock first, so window
 * procedures may call back into this code. The progress bar class swaps in a per-window procedure
 * at WM_CREATE and mirrors its state onto the terminal while it is visible. CBT hooks are kept per
 * thread, newest first, and a snapshot of the chain is pushed while a notification runs.
 */
#include "platform/Window.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Codepage.h"
#include "platform/MessageQueue.h"
#include "platform/TerminalProgress.h"
#include "platform/Threading.h"
#include "platform/WindowsConstants.h"

namespace tessaly::host {

namespace {

struct WindowObject {
  // The creating thread; DestroyWindow refuses calls from any other thread.
  ThreadId thread = 0;
  std::string className;
  std::string text;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  WindowHandle parent = 0;  // parent of a child, owner of a top-level window
  Rect rect;
  // Empty until SetWindowRgn stores one; here it is only stored and handed back.
  std::optional<Region> region;
  // Set only by SetLayeredWindowAttributes while WS_EX_LAYERED is in exStyle; the getter hides it
  // again if the flag is later cleared.
  std::optional<LayeredAttributes> layered;
  WindowProc procedure;
  ModuleHandle instance = 0;
  // The owned top-level window shown most recently; ShowWindow sets it on the owner, DestroyWindow
  // clears it when that popup dies, and GetLastActivePopup checks that it is still owned and
  // visible.
  WindowHandle lastActivePopup = 0;
};

// Every window and class of the process. Window procedures are never called with the lock held.
struct Desktop {
  std::mutex mutex;
  // Handles only grow, so the map's key order is creation order and FindWindow returns the oldest
  // match.
  std::map<WindowHandle, std::shared_ptr<WindowObject>> windows;  // in creation order
  std::vector<WindowClass> classes;
  // Advanced by 4 for each window, so a handle is not handed out twice.
  WindowHandle nextHandle = 0x10020;
};

// A function-local static, so it is built on first use and that initialisation is thread-safe.
Desktop& TheDesktop() {
  static Desktop desktop;
  return desktop;
}

// The caller must hold desktop.mutex; an unknown handle gives a null pointer.
std::shared_ptr<WindowObject> Find(Desktop& desktop, WindowHandle window) {
  const auto found = desktop.windows.find(window);
  return found == desktop.windows.end() ? nullptr : found->second;
}

// Runs `action` on the window under the lock; `fallback` when there is no such window.
template <typename Action, typename Result>
Result WithWindow(WindowHandle window, Result fallback, Action action) {
  Desktop& desktop = TheDesktop();
  std::lock_guard lock(desktop.mutex);
  const std::shared_ptr<WindowObject> object = Find(desktop, window);
  // The action runs with the lock held, so it must not send messages or call any function here
  // that locks the desktop again; std::mutex is not recursive.
  return object ? action(*object) : fallback;
}

// Matches names ignoring case through AnsiSameText; the caller holds the lock. The pointer goes
// stale as soon as a class is added or removed.
const WindowClass* FindClass(const Desktop& desktop, std::string_view name) {
  for (const WindowClass& windowClass : desktop.classes) {
    if (AnsiSameText(windowClass.name, name)) return &windowClass;
  }
  return nullptr;
}

// The progress bar control: its range and position, drawn on the terminal while it is visible.
class ProgressBar {
 public:
  // Answers each progress-bar message from the member state; the setters return the previous value
  // and redraw.
  intptr_t Handle(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
      case PBM_SETRANGE:
        // PBM_SETRANGE packs two 16-bit bounds into lParam: for example, lParam 0x00C80000 gives
        // low 0 and high 200.
        return SetRange(static_cast<int32_t>(lParam & 0xFFFF),
                        static_cast<int32_t>((lParam >> 16) & 0xFFFF), window);
      case PBM_SETRANGE32:
        return SetRange(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam), window);
      case PBM_GETRANGE:
        // A nonzero wParam asks for the low bound, zero for the high bound.
        return wParam ? low_ : high_;
      case PBM_SETPOS:
        return SetPosition(static_cast<int32_t>(wParam), window);
      case PBM_DELTAPOS:
        // A relative move; SetPosition clamps the sum into the range.
        return SetPosition(position_ + static_cast<int32_t>(wParam), window);
      case PBM_SETSTEP: {
        const int32_t previous = step_;
        step_ = static_cast<int32_t>(wParam);
        return previous;
      }
      case PBM_STEPIT: {
        // Stepping past the end starts again from the bottom, as the control does.
        int32_t next = position_ + step_;
        // Example: with low 0, high 100, step 10 and position 95, next is 105, which becomes 0 +
        // (105 - 100) = 5.
        if (next > high_) next = low_ + (next - high_);
        return SetPosition(next, window);
      }
      case PBM_GETPOS:
        return position_;
      case PBM_SETBARCOLOR:
      case PBM_SETBKCOLOR:
        return 0xFF000000;  // CLR_DEFAULT: no colour was set before on the host
      // Showing or hiding both redraw, but Draw does nothing once the bar is hidden, so hiding
      // leaves the terminal as it was.
      case WM_SHOWWINDOW:
        Draw(window);
        return 0;
      case WM_DESTROY:
        // DestroyWindow sends this before it erases the window, so the terminal display is
        // finished while the bar still exists.
        terminal_.Finish();
        return 0;
      default:
        return DefWindowProc(window, message, wParam, lParam);
    }
  }

 private:
  intptr_t SetRange(int32_t low, int32_t high, WindowHandle window) {
    // The old range is returned packed in the same 16-bit halves PBM_SETRANGE takes, even for
    // PBM_SETRANGE32; a low bound of -1, for example, appears as 0xFFFF.
    const intptr_t previous = (low_ & 0xFFFF) | ((high_ & 0xFFFF) << 16);
    low_ = low;
    high_ = high;
    // The bounds may come in either order; the position is kept between the smaller and the larger
    // one.
    position_ = std::clamp(position_, std::min(low_, high_), std::max(low_, high_));
    Draw(window);
    return previous;
  }

  intptr_t SetPosition(int32_t position, WindowHandle window) {
    const int32_t previous = position_;
    position_ = std::clamp(position, std::min(low_, high_), std::max(low_, high_));
    Draw(window);
    return previous;
  }

  // Shows the text of the top-level ancestor rather than the bar's own text, climbing parents
  // while WS_CHILD is set.
  void Draw(WindowHandle window) {
    if (!IsWindowVisible(window)) return;
    WindowHandle top = window;
    while (GetWindowLong(top, GWL_STYLE) & WS_CHILD) {
      const WindowHandle parent = GetParent(top);
      if (!parent) break;
      top = parent;
    }
    // 64-bit arithmetic, so a full 32-bit range cannot overflow. For example, low 0, high 200 and
    // position 50 give 50 * 100 / 200 = 25 percent; an empty or reversed range shows 0.
    const int64_t span = static_cast<int64_t>(high_) - low_;
    const int percent =
        span <= 0 ? 0 : static_cast<int>((static_cast<int64_t>(position_) - low_) * 100 / span);
    terminal_.Show(AnsiToUtf8(GetWindowText(top)), percent);
  }

  int32_t low_ = 0;
  int32_t high_ = 100;
  int32_t position_ = 0;
  int32_t step_ = 10;
  // One terminal display per bar, owned here and finished on WM_DESTROY.
  TerminalProgress terminal_;
};

// Each progress bar gets its own state; the class procedure creates it at WM_CREATE.
WindowProc ProgressBarProcedure() {
  // Every progress bar shares this class procedure. On WM_CREATE it installs a per-window
  // procedure that owns a fresh ProgressBar, so later messages go straight to that bar; messages
  // before WM_CREATE get the default handling.
  return [](WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
    if (message != WM_CREATE) return DefWindowProc(window, message, wParam, lParam);
    auto bar = std::make_shared<ProgressBar>();
    // The captured shared_ptr keeps the bar alive for as long as the window holds this procedure.
    SetWindowProc(window, [bar](WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
      return bar->Handle(w, m, wp, lp);
    });
    return 0;
  };
}

// The desktop with the built-in classes, which exist from its first use on.
Desktop& ReadyDesktop() {
  // The dialog class is checked under the lock, so concurrent first calls add the two built-in
  // classes only once.
  Desktop& desktop = TheDesktop();
  std::lock_guard lock(desktop.mutex);
  if (!FindClass(desktop, kDialogClass)) {
    desktop.classes.push_back({std::string(kDialogClass), 0, &DefWindowProc, 0, 0, 0});
    desktop.classes.push_back({std::string(kProgressClass), 0, ProgressBarProcedure(), 0, 0, 0});
  }
  return desktop;
}

// The CBT hooks of one thread, newest first, and the chains being run on it (for CallNextHookEx).
struct HookEntry {
  HookHandle handle;
  // Shared, so a running chain's snapshot keeps a hook's procedure alive after UnhookWindowsHookEx
  // removes the entry.
  std::shared_ptr<HookProc> procedure;
};
thread_local std::vector<HookEntry> tCbtHooks;
// One snapshot for each CallCbtHooks in progress on this thread; nested notifications push more,
// and CallNextHookEx uses the innermost.
thread_local std::vector<std::vector<HookEntry>> tRunningChains;

HookHandle NextHookHandle() {
  // Process-wide and atomic, because hooks may be set from any thread.
  static std::atomic<HookHandle> next{0x2000};
  return next.fetch_add(4);
}

// Past the end of the chain the answer is 0. The procedure pointer is copied first, so the call
// holds its own reference.
intptr_t CallHookAt(const std::vector<HookEntry>& chain, size_t index, int code, uintptr_t wParam,
                    intptr_t lParam) {
  if (index >= chain.size()) return 0;
  const std::shared_ptr<HookProc> procedure = chain[index].procedure;
  return (*procedure)(code, wParam, lParam);
}

}  // namespace

// Only the screen size is known; every other metric reads as 0.
int GetSystemMetrics(int index) {
  if (index == SM_CXSCREEN) return kScreenWidth;
  if (index == SM_CYSCREEN) return kScreenHeight;
  return 0;
}

// The whole screen less a strip of kTaskBarHeight at the bottom.
Rect WorkArea() { return {0, 0, kScreenWidth, kScreenHeight - kTaskBarHeight}; }

// An empty name or an empty procedure is refused, and so is a name that matches an existing class
// ignoring case. ReadyDesktop runs first, so the built-in names can never be taken.
bool RegisterWindowClass(const WindowClass& windowClass) {
  if (windowClass.name.empty() || !windowClass.procedure) return false;
  Desktop& desktop = ReadyDesktop();
  std::lock_guard lock(desktop.mutex);
  if (FindClass(desktop, windowClass.name)) return false;
  desktop.classes.push_back(windowClass);
  return true;
}

bool UnregisterWindowClass(std::string_view name) {
  Desktop& desktop = ReadyDesktop();
  std::lock_guard lock(desktop.mutex);
  // The built-in classes can never be removed.
  if (AnsiSameText(name, kDialogClass) || AnsiSameText(name, kProgressClass)) return false;
  for (const auto& [handle, window] : desktop.windows) {
    if (AnsiSameText(window->className, name)) return false;  // still in use, as on Windows
  }
  const auto found = std::find_if(desktop.classes.begin(), desktop.classes.end(),
                                  [&](const WindowClass& c) { return AnsiSameText(c.name, name); });
  if (found == desktop.classes.end()) return false;
  desktop.classes.erase(found);
  return true;
}

bool IsWindowClassRegistered(std::string_view name) {
  Desktop& desktop = ReadyDesktop();
  std::lock_guard lock(desktop.mutex);
  return FindClass(desktop, name) != nullptr;
}

WindowHandle CreateWindowEx(const CreateWindowParams& params) {
  Desktop& desktop = ReadyDesktop();
  WindowHandle handle = 0;
  {
    std::lock_guard lock(desktop.mutex);
    const WindowClass* windowClass = FindClass(desktop, params.className);
    // Fails with 0 for an unknown class, for an unknown parent, or for a child style without a
    // parent.
    if (!windowClass) return 0;
    if (params.parent && !Find(desktop, params.parent)) return 0;
    if ((params.style & WS_CHILD) && !params.parent) return 0;
    auto object = std::make_shared<WindowObject>();
    object->thread = GetCurrentThreadId();
    object->className = windowClass->name;
    object->text = params.windowName;
    // WS_VISIBLE is held back and applied by ShowWindow after WM_CREATE, so the window is not
    // visible before its procedure has set itself up, and WM_SHOWWINDOW is then sent.
    object->style = params.style & ~WS_VISIBLE;
    object->exStyle = params.exStyle;
    object->parent = params.parent;
    // Negative sizes become 0: x 10 with width -5 gives left = right = 10.
    object->rect = {params.x, params.y, params.x + std::max(params.width, 0),
                    params.y + std::max(params.height, 0)};
    // Taken from the class now, because the class pointer goes stale when the class vector
    // changes.
    object->procedure = windowClass->procedure;
    object->instance = params.instance;
    handle = desktop.nextHandle;
    desktop.nextHandle += 4;
    desktop.windows.emplace(handle, std::move(object));
  }
  // The lock is released before WM_CREATE so the procedure can call back in, as the progress bar
  // does when it replaces its procedure; an answer of -1 undoes the creation.
  if (SendMessage(handle, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(handle);
    return 0;
  }
  if (params.style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  return handle;
}

bool DestroyWindow(WindowHandle window) {
  std::vector<WindowHandle> dependants;
  {
    Desktop& desktop = TheDesktop();
    std::lock_guard lock(desktop.mutex);
    const std::shared_ptr<WindowObject> object = Find(desktop, window);
    // Only the creating thread may destroy a window.
    if (!object || object->thread != GetCurrentThreadId()) return false;
    for (const auto& [handle, other] : desktop.windows) {
      // Children and owned top-level windows both have this window as parent, so both are
      // destroyed first, depth first through the recursion.
      if (other->parent == window) dependants.push_back(handle);
    }
  }
  // Recurses outside the lock, because each nested call locks again and sends WM_DESTROY.
  for (WindowHandle dependant : dependants) DestroyWindow(dependant);
  SendMessage(window, WM_DESTROY, 0, 0);
  if (EndSessionWindow() == window) StopWatchingEndSession();
  {
    Desktop& desktop = TheDesktop();
    std::lock_guard lock(desktop.mutex);
    // Erasing drops the desktop's reference; the object is freed once no caller holds a copy of
    // the shared_ptr.
    desktop.windows.erase(window);
    for (auto& [handle, other] : desktop.windows) {
      if (other->lastActivePopup == window) other->lastActivePopup = 0;
    }
  }
  return true;
}

bool IsWindow(WindowHandle window) {
  return WithWindow(window, false, [](WindowObject&) { return true; });
}

ThreadId GetWindowThreadId(WindowHandle window) {
  return WithWindow(window, ThreadId{0}, [](WindowObject& w) { return w.thread; });
}

// WM_CLOSE destroys the window; WM_QUERYENDSESSION and WM_ERASEBKGND answer 1; every other message
// answers 0.
intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t, intptr_t) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_QUERYENDSESSION:
    case WM_ERASEBKGND:
      return 1;
    default:
      return 0;
  }
}

// An empty procedure is refused, and an empty one is returned. Otherwise the old procedure is
// returned, so the caller can chain to it.
WindowProc SetWindowProc(WindowHandle window, WindowProc procedure) {
  if (!procedure) return {};
  return WithWindow(window, WindowProc{}, [&](WindowObject& w) {
    return std::exchange(w.procedure, std::move(procedure));
  });
}

WindowProc GetWindowProc(WindowHandle window) {
  return WithWindow(window, WindowProc{}, [](WindowObject& w) { return w.procedure; });
}

// Only GWL_STYLE and GWL_EXSTYLE are stored; any other index, or an unknown window, reads as 0.
uint32_t GetWindowLong(WindowHandle window, int index) {
  return WithWindow(window, uint32_t{0}, [index](WindowObject& w) {
    if (index == GWL_STYLE) return w.style;
    if (index == GWL_EXSTYLE) return w.exStyle;
    return uint32_t{0};
  });
}

uint32_t SetWindowLong(WindowHandle window, int index, uint32_t value) {
  return WithWindow(window, uint32_t{0}, [index, value](WindowObject& w) {
    if (index == GWL_STYLE) {
      // Visibility changes only through ShowWindow.
      const uint32_t previous = w.style;
      w.style = (value & ~WS_VISIBLE) | (previous & WS_VISIBLE);
      return previous;
    }
    if (index == GWL_EXSTYLE) return std::exchange(w.exStyle, value);
    return uint32_t{0};
  });
}

std::string GetWindowText(WindowHandle window) {
  return WithWindow(window, std::string(), [](WindowObject& w) { return w.text; });
}

bool SetWindowText(WindowHandle window, std::string_view text) {
  return WithWindow(window, false, [text](WindowObject& w) {
    w.text = text;
    return true;
  });
}

std::string GetClassName(WindowHandle window) {
  return WithWindow(window, std::string(), [](WindowObject& w) { return w.className; });
}

// Searches top-level windows only. An empty class or an empty name matches anything, and the
// oldest match wins.
WindowHandle FindWindow(std::string_view className, std::string_view windowName) {
  Desktop& desktop = TheDesktop();
  std::lock_guard lock(desktop.mutex);
  for (const auto& [handle, window] : desktop.windows) {
    if (window->style & WS_CHILD) continue;
    if (!className.empty() && !AnsiSameText(window->className, className)) continue;
    if (!windowName.empty() && !AnsiSameText(window->text, windowName)) continue;
    return handle;
  }
  return 0;
}

WindowHandle GetParent(WindowHandle window) {
  return WithWindow(window, WindowHandle{0}, [](WindowObject& w) { return w.parent; });
}

// Returns the window itself unless its recorded popup still exists, is still owned by it, and is
// visible.
WindowHandle GetLastActivePopup(WindowHandle window) {
  Desktop& desktop = TheDesktop();
  std::lock_guard lock(desktop.mutex);
  const std::shared_ptr<WindowObject> owner = Find(desktop, window);
  if (!owner) return 0;
  const std::shared_ptr<WindowObject> popup = Find(desktop, owner->lastActivePopup);
  if (popup && popup->parent == window && (popup->style & WS_VISIBLE)) return owner->lastActivePopup;
  return window;
}

std::optional<Rect> GetWindowRect(WindowHandle window) {
  return WithWindow(window, std::optional<Rect>(), [](WindowObject& w) {
    return std::optional<Rect>(w.rect);
  });
}

// SWP_NOMOVE keeps the position and SWP_NOSIZE keeps the size. A move keeps width and height: rect
// 0,0,100,50 moved to 20,30 becomes 20,30,120,80.
bool SetWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags) {
  return WithWindow(window, false, [=](WindowObject& w) {
    Rect rect = w.rect;
    if (!(flags & SWP_NOMOVE)) {
      rect = {x, y, x + rect.width(), y + rect.height()};
    }
    if (!(flags & SWP_NOSIZE)) {
      rect.right = rect.left + std::max(width, 0);
      rect.bottom = rect.top + std::max(height, 0);
    }
    w.rect = rect;
    return true;
  });
}

// Every command except SW_HIDE shows the window. Returns whether it was visible before, and false
// for an unknown window.
bool ShowWindow(WindowHandle window, int command) {
  const bool show = command != SW_HIDE;
  bool wasVisible = false;
  const bool exists = WithWindow(window, false, [&](WindowObject& w) {
    wasVisible = (w.style & WS_VISIBLE) != 0;
    if (show) {
      w.style |= WS_VISIBLE;
    } else {
      w.style &= ~WS_VISIBLE;
    }
    return true;
  });
  if (!exists) return false;
  if (show) {
    // Showing an owned top-level window records it as its owner's last active popup.
    const WindowHandle owner = GetParent(window);
    if (owner && !(GetWindowLong(window, GWL_STYLE) & WS_CHILD)) {
      WithWindow(owner, false, [window](WindowObject& w) {
        w.lastActivePopup = window;
        return true;
      });
    }
  }
  // Sent only on a real change and after the style is updated, so handlers see the new visibility.
  if (show != wasVisible) SendMessage(window, WM_SHOWWINDOW, show ? 1 : 0, 0);
  return wasVisible;
}

// A window is visible only if it and each ancestor, up to the first non-child, have WS_VISIBLE. A
// child whose parent is gone counts as visible when its own flag is set.
bool IsWindowVisible(WindowHandle window) {
  Desktop& desktop = TheDesktop();
  std::lock_guard lock(desktop.mutex);
  std::shared_ptr<WindowObject> object = Find(desktop, window);
  if (!object) return false;
  while (object) {
    if (!(object->style & WS_VISIBLE)) return false;
    if (!(object->style & WS_CHILD)) return true;
    object = Find(desktop, object->parent);
  }
  return true;
}

// WM_PAINT goes only to a visible window, yet a hidden window still answers true.
bool UpdateWindow(WindowHandle window) {
  if (!IsWindow(window)) return false;
  if (IsWindowVisible(window)) SendMessage(window, WM_PAINT, 0, 0);
  return true;
}

bool SetWindowRgn(WindowHandle window, std::optional<Region> region) {
  return WithWindow(window, false, [&](WindowObject& w) {
    w.region = std::move(region);
    return true;
  });
}

std::optional<Region> GetWindowRgn(WindowHandle window) {
  return WithWindow(window, std::optional<Region>(), [](WindowObject& w) { return w.region; });
}

// Refused unless the window has WS_EX_LAYERED.
bool SetLayeredWindowAttributes(WindowHandle window, uint32_t colorKey, uint8_t alpha,
                                uint32_t flags) {
  return WithWindow(window, false, [=](WindowObject& w) {
    if (!(w.exStyle & WS_EX_LAYERED)) return false;
    w.layered = LayeredAttributes{colorKey, alpha, flags};
    return true;
  });
}

std::optional<LayeredAttributes> GetLayeredWindowAttributes(WindowHandle window) {
  return WithWindow(window, std::optional<LayeredAttributes>(), [](WindowObject& w) {
    return (w.exStyle & WS_EX_LAYERED) ? w.layered : std::nullopt;
  });
}

// Only WH_CBT hooks are kept. The new hook goes first, so it runs before the older hooks of this
// thread.
HookHandle SetWindowsHookEx(int hookType, HookProc procedure) {
  if (hookType != WH_CBT || !procedure) return 0;
  const HookHandle handle = NextHookHandle();
  tCbtHooks.insert(tCbtHooks.begin(),
                   {handle, std::make_shared<HookProc>(std::move(procedure))});
  return handle;
}

// Removes the hook from this thread's list only; a chain already running keeps its snapshot.
bool UnhookWindowsHookEx(HookHandle hook) {
  return std::erase_if(tCbtHooks, [hook](const HookEntry& e) { return e.handle == hook; }) > 0;
}

intptr_t CallNextHookEx(HookHandle hook, int code, uintptr_t wParam, intptr_t lParam) {
  // The chain as it was when the notification started, so that hooks removing themselves while it
  // runs do not cut it short.
  const std::vector<HookEntry> chain = tRunningChains.empty() ? tCbtHooks : tRunningChains.back();
  const auto self = std::find_if(chain.begin(), chain.end(),
                                 [hook](const HookEntry& e) { return e.handle == hook; });
  if (self == chain.end()) return 0;
  // Calls the entry after this hook in that chain. After the last hook, and for a hook not in the
  // chain, the answer is 0.
  return CallHookAt(chain, static_cast<size_t>(self - chain.begin()) + 1, code, wParam, lParam);
}

// The snapshot is pushed before any call, so hooks a procedure adds or removes affect only later
// notifications; the guard pops it even if a procedure throws.
intptr_t CallCbtHooks(int code, uintptr_t wParam, intptr_t lParam) {
  if (tCbtHooks.empty()) return 0;
  tRunningChains.push_back(tCbtHooks);
  struct Pop {
    ~Pop() { tRunningChains.pop_back(); }
  } pop;
  return CallHookAt(tRunningChains.back(), 0, code, wParam, lParam);
}

// No surface to draw on: the picture is for the user's eyes only, and the host shows none.
void PaintPixels(WindowHandle, int32_t, int32_t, const uint32_t*) {}

// The host's programs carry no dialog templates: the callers build their windows themselves.
WindowHandle CreateDialogFromTemplate(std::string_view, WindowHandle) { return 0; }
// No dialog controls exist, so every lookup gives 0.
WindowHandle GetDlgItem(WindowHandle, int) { return 0; }

}  // namespace tessaly::host
