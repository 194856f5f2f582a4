/*
 * Puts user32 windows, classes, dialogs, regions, layered attributes and CBT hooks behind the
 * layer's handle and callable types. A process-wide table under one mutex maps upper-cased class
 * names and single windows to callables. RegisterWindowClass fills the class entry, ProcedureOf
 * copies it to a window on that window's first message, SetWindowProc overrides it for one window,
 * and Dispatch drops the window's entry after WM_NCDESTROY. CBT hooks are kept per thread: one
 * system hook per thread feeds a chain of the layer's hooks, each of which passes on through
 * CallNextHookEx with its own handle until the chain reaches the system's next hook.
 */
#include "platform/Window.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Codepage.h"
#include "platform/Threading.h"
#include "platform/WindowsConstants.h"

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

#include <commctrl.h>

// Windows of Windows: real windows of user32, whose procedures are the layer's callables. Every
// class the layer registers has one window procedure, Dispatch, which finds the callable of the
// window (or, before the window has one, of its class) and calls it. A system class's window
// (dialogs, progress bars) keeps the system's procedure until SetWindowProc subclasses it; the
// procedure it replaces is then reached through CallWindowProcA.
namespace tessaly::host {

namespace {

struct Procedures {
  Mutex mutex;
  // Upper-cased because Windows compares class names without regard to case, so "Panel" and
  // "PANEL" must find one entry.
  std::map<std::string, WindowProc> classes;  // upper-cased class name -> procedure
  // Entries stay for a window's whole life, so a class unregistered or registered again later does
  // not change windows that already exist.
  std::map<HWND, WindowProc> windows;
};

Procedures& Table() {
  static Procedures table;
  return table;
}

HWND AsWindow(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle AsHandle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

std::string ClassKey(std::string_view name) { return AnsiUpper(name); }

// GetClassNameA returns 0 on failure, which gives an empty name; that never matches, because
// RegisterWindowClass refuses empty names.
std::string ClassOf(HWND window) {
  char name[256];
  const int length = ::GetClassNameA(window, name, sizeof name);
  return length > 0 ? std::string(name, static_cast<size_t>(length)) : std::string();
}

// Hands back a copy of the callable, and the lock is held only for the lookups. The first message
// a window of a registered class gets (often while CreateWindowExA is still running) caches the
// class's callable under the window.
WindowProc ProcedureOf(HWND window) {
  Procedures& table = Table();
  const std::lock_guard lock(table.mutex);
  if (const auto found = table.windows.find(window); found != table.windows.end()) return found->second;
  if (const auto found = table.classes.find(ClassKey(ClassOf(window))); found != table.classes.end()) {
    table.windows[window] = found->second;
    return found->second;
  }
  return nullptr;
}

LRESULT CALLBACK Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The lock is released before the callable runs, so the callable may call SetWindowProc, create
  // windows or destroy this one, all of which touch the table again.
  const WindowProc procedure = ProcedureOf(window);
  LRESULT result = procedure ? procedure(AsHandle(window), message, wParam, lParam)
                             : DefWindowProcA(window, message, wParam, lParam);
  // WM_NCDESTROY is a window's last message; erasing after the call still lets the procedure see
  // it, and keeps a later window that reuses the handle value from inheriting the old entry.
  if (message == WM_NCDESTROY) {
    Procedures& table = Table();
    const std::lock_guard lock(table.mutex);
    table.windows.erase(window);
  }
  return result;
}

// The procedure a system class gives its windows, as a callable.
WindowProc SystemProcedure(WNDPROC original) {
  // The original procedure is captured by value, so it can still be reached after GWLP_WNDPROC has
  // been switched to Dispatch.
  return [original](WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
    return CallWindowProcA(original, AsWindow(window), message, wParam, lParam);
  };
}

// The thread's CBT chain: the layer's hooks, newest first, behind one system hook per thread.
struct HookEntry {
  HookHandle handle;
  HookProc procedure;
};
// Per thread because a hook installed with a thread id sees only that thread's windows.
struct ThreadHooks {
  HHOOK system = nullptr;
  std::vector<HookEntry> chain;  // oldest first
};
thread_local ThreadHooks tHooks;
// Shared by all threads and incremented atomically, so handles are unique in the process; the
// first is 1, which leaves 0 free to mean failure.
HookHandle gNextHook = 0;

// For a chain [A=1, B=2, C=3], CbtHook calls CallHookAt(3), which runs C. C's CallNextHookEx(3)
// finds index 2 and runs B through CallHookAt(2), and B's reaches A the same way. A's
// CallNextHookEx(1) finds index 0, so CallHookAt(0) reaches the system's next hook.
intptr_t CallHookAt(size_t count, int code, uintptr_t wParam, intptr_t lParam) {
  // Entries below `count` (from the newest) are still to be called.
  if (count == 0) return tHooks.system ? CallNextHookEx(tHooks.system, code, wParam, lParam) : 0;
  const HookProc procedure = tHooks.chain[count - 1].procedure;  // a copy: the hook may remove itself
  return procedure(code, wParam, lParam);
}

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
  // Negative codes are not meant for hooks to handle and go straight on to the next hook, skipping
  // the layer's chain.
  if (code < 0) return ::CallNextHookEx(tHooks.system, code, wParam, lParam);
  return CallHookAt(tHooks.chain.size(), code, wParam, lParam);
}

}  // namespace

int GetSystemMetrics(int index) { return ::GetSystemMetrics(index); }

// If the query fails, the whole primary screen is used instead. The Rect takes right and bottom
// edges, not width and height.
Rect WorkArea() {
  RECT area{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) {
    return {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  }
  return {area.left, area.top, area.right, area.bottom};
}

bool RegisterWindowClass(const WindowClass& windowClass) {
  if (!windowClass.procedure || windowClass.name.empty()) return false;
  WNDCLASSEXA registered{};
  registered.cbSize = sizeof registered;
  registered.style = windowClass.style;
  registered.lpfnWndProc = Dispatch;
  // With no instance given, the class belongs to the executable's module, which is the module
  // UnregisterWindowClass and IsWindowClassRegistered look in.
  registered.hInstance = windowClass.instance ? reinterpret_cast<HINSTANCE>(windowClass.instance)
                                              : GetModuleHandleA(nullptr);
  registered.hIcon = reinterpret_cast<HICON>(windowClass.icon);
  registered.hIconSm = reinterpret_cast<HICON>(windowClass.smallIcon);
  registered.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  // A system colour index plus one is the form a class takes for a system-colour background brush.
  registered.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  registered.lpszClassName = windowClass.name.c_str();
  {
    Procedures& table = Table();
    const std::lock_guard lock(table.mutex);
    // The check and the insert happen under one lock, so two threads registering the same name
    // cannot both pass. If the system then refuses the class, the entry is removed again.
    if (table.classes.count(ClassKey(windowClass.name)) != 0) return false;
    table.classes[ClassKey(windowClass.name)] = windowClass.procedure;
  }
  if (RegisterClassExA(&registered) != 0) return true;
  Procedures& table = Table();
  const std::lock_guard lock(table.mutex);
  table.classes.erase(ClassKey(windowClass.name));
  return false;
}

bool UnregisterWindowClass(std::string_view name) {
  const std::string className(name);
  // The table entry goes only once the system has unregistered the class; windows already made
  // keep their cached callables.
  if (!UnregisterClassA(className.c_str(), GetModuleHandleA(nullptr))) return false;
  Procedures& table = Table();
  const std::lock_guard lock(table.mutex);
  table.classes.erase(ClassKey(name));
  return true;
}

bool IsWindowClassRegistered(std::string_view name) {
  const std::string className(name);
  WNDCLASSEXA found{};
  found.cbSize = sizeof found;
  // A null instance searches the system's own classes, so built-in classes count as registered
  // even though the table has no entry for them.
  return GetClassInfoExA(GetModuleHandleA(nullptr), className.c_str(), &found) ||
         GetClassInfoExA(nullptr, className.c_str(), &found);
}

WindowHandle CreateWindowEx(const CreateWindowParams& params) {
  // Progress bars are common controls, whose class exists only after InitCommonControlsEx has
  // asked for it.
  if (AnsiSameText(params.className, kProgressClass)) {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
  }
  const HINSTANCE instance = params.instance ? reinterpret_cast<HINSTANCE>(params.instance) : GetModuleHandleA(nullptr);
  return AsHandle(CreateWindowExA(params.exStyle, params.className.c_str(), params.windowName.c_str(), params.style,
                                  params.x, params.y, params.width, params.height, AsWindow(params.parent), nullptr,
                                  instance, nullptr));
}

bool DestroyWindow(WindowHandle window) { return ::DestroyWindow(AsWindow(window)) != FALSE; }
// Handle 0 is refused without asking the system.
bool IsWindow(WindowHandle window) { return window != 0 && ::IsWindow(AsWindow(window)) != FALSE; }

// Returns 0 for a window that is gone; Windows never numbers a live thread 0.
ThreadId GetWindowThreadId(WindowHandle window) {
  if (!IsWindow(window)) return 0;
  return GetWindowThreadProcessId(AsWindow(window), nullptr);
}

intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return DefWindowProcA(AsWindow(window), message, wParam, lParam);
}

// For a window already on Dispatch, previous is its current callable, which may be null when it
// has none (Dispatch then uses DefWindowProcA). For any other window, previous wraps the system
// procedure. The table is written before GWLP_WNDPROC is switched, so the first message Dispatch
// receives finds the new callable. A second call sees Dispatch already in place, so callables
// chain through the returned previous ones.
WindowProc SetWindowProc(WindowHandle window, WindowProc procedure) {
  if (!IsWindow(window) || !procedure) return nullptr;
  const HWND handle = AsWindow(window);
  WindowProc previous = ProcedureOf(handle);
  const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(handle, GWLP_WNDPROC));
  if (current != Dispatch) {
    previous = SystemProcedure(current);  // a system class's window: subclassed from now on
  }
  {
    Procedures& table = Table();
    const std::lock_guard lock(table.mutex);
    table.windows[handle] = std::move(procedure);
  }
  if (current != Dispatch) SetWindowLongPtrA(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Dispatch));
  return previous;
}

// Only reads: a window that is not yet subclassed keeps its system procedure.
WindowProc GetWindowProc(WindowHandle window) {
  if (!IsWindow(window)) return nullptr;
  const HWND handle = AsWindow(window);
  const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(handle, GWLP_WNDPROC));
  if (current != Dispatch) return SystemProcedure(current);
  return ProcedureOf(handle);
}

uint32_t GetWindowLong(WindowHandle window, int index) {
  return static_cast<uint32_t>(GetWindowLongA(AsWindow(window), index));
}

uint32_t SetWindowLong(WindowHandle window, int index, uint32_t value) {
  return static_cast<uint32_t>(SetWindowLongA(AsWindow(window), index, static_cast<LONG>(value)));
}

std::string GetWindowText(WindowHandle window) {
  // The reported length can be more than what is copied, so the text is cut to the count
  // GetWindowTextA returns; the extra byte is for its terminator.
  const int length = GetWindowTextLengthA(AsWindow(window));
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowTextA(AsWindow(window), text.data(), length + 1)));
  return text;
}

bool SetWindowText(WindowHandle window, std::string_view text) {
  return SetWindowTextA(AsWindow(window), std::string(text).c_str()) != FALSE;
}

std::string GetClassName(WindowHandle window) { return ClassOf(AsWindow(window)); }

// An empty name is passed as null, which matches any class or any title.
WindowHandle FindWindow(std::string_view className, std::string_view windowName) {
  const std::string classText(className);
  const std::string nameText(windowName);
  return AsHandle(FindWindowA(classText.empty() ? nullptr : classText.c_str(),
                              nameText.empty() ? nullptr : nameText.c_str()));
}

WindowHandle GetParent(WindowHandle window) {
  const HWND handle = AsWindow(window);
  // A child window reports its parent, and a top-level window reports its owner (0 when it has
  // none).
  if (GetWindowLongA(handle, GWL_STYLE) & WS_CHILD) return AsHandle(GetAncestor(handle, GA_PARENT));
  return AsHandle(GetWindow(handle, GW_OWNER));
}

WindowHandle GetLastActivePopup(WindowHandle window) { return AsHandle(::GetLastActivePopup(AsWindow(window))); }

std::optional<Rect> GetWindowRect(WindowHandle window) {
  RECT rect{};
  if (!::GetWindowRect(AsWindow(window), &rect)) return std::nullopt;
  return Rect{rect.left, rect.top, rect.right, rect.bottom};
}

bool SetWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
  // No insert-after window is passed, so the Z order is always left as it is.
  return ::SetWindowPos(AsWindow(window), nullptr, x, y, width, height, flags | SWP_NOZORDER) != FALSE;
}

bool ShowWindow(WindowHandle window, int command) { return ::ShowWindow(AsWindow(window), command) != FALSE; }
bool IsWindowVisible(WindowHandle window) { return ::IsWindowVisible(AsWindow(window)) != FALSE; }
bool UpdateWindow(WindowHandle window) { return ::UpdateWindow(AsWindow(window)) != FALSE; }

// BeginPaint is used, so this belongs in WM_PAINT handling. pixels must hold width*height 32-bit
// values, row by row. EndPaint runs even without pixels, so the update region is still validated.
void PaintPixels(WindowHandle window, int32_t width, int32_t height, const uint32_t* pixels) {
  PAINTSTRUCT paint;
  const HDC device = BeginPaint(AsWindow(window), &paint);
  if (device == nullptr) return;
  if (pixels != nullptr && width > 0 && height > 0) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(device, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS);
  }
  EndPaint(AsWindow(window), &paint);
}

namespace {

// The dialog manager does all: no message is handled here, and the focus goes where it puts it.
INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

}  // namespace

WindowHandle CreateDialogFromTemplate(std::string_view name, WindowHandle owner) {
  const std::string templateName(name);
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  // Looks only in the executable's resources; returns 0 when the template is not there.
  if (FindResourceA(instance, templateName.c_str(), reinterpret_cast<LPCSTR>(RT_DIALOG)) == nullptr) return 0;
  // A template may hold common controls, whose classes exist once they are asked for.
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  return AsHandle(CreateDialogParamA(instance, templateName.c_str(), AsWindow(owner), PlainDialog, 0));
}

WindowHandle GetDlgItem(WindowHandle dialog, int id) { return AsHandle(::GetDlgItem(AsWindow(dialog), id)); }

// The system owns a region once it is set: the handle made here is handed over.
bool SetWindowRgn(WindowHandle window, std::optional<Region> region) {
  // No region gives a null shape, which removes the window's region. A region with no rectangles
  // gives the empty region 0,0,0,0, so nothing of the window shows.
  HRGN shape = nullptr;
  if (region) {
    shape = CreateRectRgn(0, 0, 0, 0);
    for (const Rect& rect : region->Rects()) {
      const HRGN part = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
      CombineRgn(shape, shape, part, RGN_OR);
      DeleteObject(part);
    }
  }
  if (::SetWindowRgn(AsWindow(window), shape, TRUE)) return true;
  // Deleted only on failure: once the call succeeds, the system owns the shape.
  if (shape != nullptr) DeleteObject(shape);
  return false;
}

std::optional<Region> GetWindowRgn(WindowHandle window) {
  const HRGN shape = CreateRectRgn(0, 0, 0, 0);
  std::optional<Region> region;
  // ERROR here includes a window with no region set, which gives nullopt.
  if (::GetWindowRgn(AsWindow(window), shape) != ERROR) {
    // The first call asks for the size; the region's rectangles follow the header in Buffer,
    // rdh.nCount of them.
    const DWORD size = GetRegionData(shape, 0, nullptr);
    std::vector<char> bytes(size);
    auto* data = reinterpret_cast<RGNDATA*>(bytes.data());
    if (size != 0 && GetRegionData(shape, size, data) == size) {
      const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
      std::vector<Rect> parts;
      for (DWORD i = 0; i < data->rdh.nCount; ++i) {
        parts.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
      }
      region = Region::FromRects(parts);
    }
  }
  DeleteObject(shape);
  return region;
}

bool SetLayeredWindowAttributes(WindowHandle window, uint32_t colorKey, uint8_t alpha, uint32_t flags) {
  return ::SetLayeredWindowAttributes(AsWindow(window), colorKey, alpha, flags) != FALSE;
}

std::optional<LayeredAttributes> GetLayeredWindowAttributes(WindowHandle window) {
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  if (!::GetLayeredWindowAttributes(AsWindow(window), &key, &alpha, &flags)) return std::nullopt;
  return LayeredAttributes{key, alpha, flags};
}

HookHandle SetWindowsHookEx(int hookType, HookProc procedure) {
  // Only WH_CBT is supported; any other type returns 0.
  if (hookType != WH_CBT || !procedure) return 0;
  if (tHooks.system == nullptr) {
    // The system hook is made on the thread's first layer hook, with no module, for this thread
    // alone.
    tHooks.system = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
    if (tHooks.system == nullptr) return 0;
  }
  const HookHandle handle = __atomic_add_fetch(&gNextHook, 1, __ATOMIC_RELAXED);
  tHooks.chain.push_back({handle, std::move(procedure)});
  return handle;
}

// Searches only the calling thread's chain. When the chain empties, the system hook goes too, and
// the next SetWindowsHookEx installs it again.
bool UnhookWindowsHookEx(HookHandle hook) {
  for (auto entry = tHooks.chain.begin(); entry != tHooks.chain.end(); ++entry) {
    if (entry->handle != hook) continue;
    tHooks.chain.erase(entry);
    if (tHooks.chain.empty() && tHooks.system != nullptr) {
      ::UnhookWindowsHookEx(tHooks.system);
      tHooks.system = nullptr;
    }
    return true;
  }
  return false;
}

intptr_t CallNextHookEx(HookHandle hook, int code, uintptr_t wParam, intptr_t lParam) {
  for (size_t i = tHooks.chain.size(); i-- > 0;) {
    if (tHooks.chain[i].handle == hook) return CallHookAt(i, code, wParam, lParam);
  }
  // An unknown handle goes straight to the system's next hook.
  return tHooks.system ? ::CallNextHookEx(tHooks.system, code, wParam, lParam) : 0;
}

// Runs the layer's chain without a system event; with no hooks it returns 0 and does not reach the
// system's hooks.
intptr_t CallCbtHooks(int code, uintptr_t wParam, intptr_t lParam) {
  if (tHooks.chain.empty()) return 0;
  return CallHookAt(tHooks.chain.size(), code, wParam, lParam);
}

}  // namespace tessaly::host
