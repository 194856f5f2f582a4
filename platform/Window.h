// Windows of the host: objects with a class, a name, a style, an owner, a rectangle, a region and a
// window procedure, on a fixed virtual screen.
//
// Nothing is drawn: the engine's windows keep their logic (placement, shape, ownership, messages)
// and show themselves in the terminal where that means something (see MessageBox.h and the
// progress bar class below). A window belongs to the thread that created it; its procedure runs on
// that thread only (see MessageQueue.h for sending and posting messages).
//
// The screen is 1024 x 768 pixels; the work area leaves out a task bar 30 pixels high at the
// bottom.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Handles.h"
#include "platform/Region.h"

namespace tessaly::host {

// A window procedure: (window, message, wParam, lParam) -> answer. State lives in the callable.
using WindowProc = std::function<intptr_t(WindowHandle, uint32_t, uintptr_t, intptr_t)>;

// The virtual screen.
inline constexpr int32_t kScreenWidth = 1024;
inline constexpr int32_t kScreenHeight = 768;
inline constexpr int32_t kTaskBarHeight = 30;

// GetSystemMetrics for SM_CXSCREEN and SM_CYSCREEN; 0 for other indexes.
int GetSystemMetrics(int index);
// SystemParametersInfo(SPI_GETWORKAREA): the screen without the task bar.
Rect WorkArea();

// WNDCLASSEX, as far as the host uses it. Class names compare without regard to case.
struct WindowClass {
  std::string name;
  uint32_t style = 0;
  WindowProc procedure;  // required
  ModuleHandle instance = 0;
  IconHandle icon = 0;
  IconHandle smallIcon = 0;
};

// RegisterClassEx: fails when a class of that name exists (also the built-in ones) or the procedure
// is missing.
bool RegisterWindowClass(const WindowClass& windowClass);
bool UnregisterWindowClass(std::string_view name);
bool IsWindowClassRegistered(std::string_view name);

// The built-in classes: "#32770" (dialogs and message boxes, default procedure) and
// "MSCTLS_PROGRESS32" (the progress bar: PBM_* messages; while it and its top-level window are
// visible, its position shows on stderr when stderr is a terminal, captioned with that window's
// name).
inline constexpr std::string_view kDialogClass = "#32770";
inline constexpr std::string_view kProgressClass = "MSCTLS_PROGRESS32";

// CreateWindowEx. `parent` is the parent of a WS_CHILD window and the owner of any other. The
// procedure receives WM_CREATE (lParam 0) before the handle is returned; an answer of -1 destroys
// the window again and the call fails. A WS_VISIBLE window is shown. 0 on failure.
struct CreateWindowParams {
  uint32_t exStyle = 0;
  std::string className;
  std::string windowName;
  uint32_t style = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  WindowHandle parent = 0;
  ModuleHandle instance = 0;
};
WindowHandle CreateWindowEx(const CreateWindowParams& params);

// DestroyWindow: destroys the windows it owns and its children first, sends WM_DESTROY, answers
// pending sent messages with 0. Only the window's own thread may destroy it.
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);
// The thread that created the window; 0 when there is no such window.
ThreadId GetWindowThreadId(WindowHandle window);

// DefWindowProc: WM_CLOSE destroys the window, WM_QUERYENDSESSION and WM_ERASEBKGND answer 1, the
// rest 0.
intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Replaces the window procedure (SetWindowLongPtr with GWLP_WNDPROC) and returns the previous one,
// which the new procedure may call on; empty for no such window.
WindowProc SetWindowProc(WindowHandle window, WindowProc procedure);
WindowProc GetWindowProc(WindowHandle window);

// GetWindowLong/SetWindowLong for GWL_STYLE and GWL_EXSTYLE; Set returns the previous value.
uint32_t GetWindowLong(WindowHandle window, int index);
uint32_t SetWindowLong(WindowHandle window, int index, uint32_t value);

std::string GetWindowText(WindowHandle window);
bool SetWindowText(WindowHandle window, std::string_view text);
std::string GetClassName(WindowHandle window);
// FindWindow: the first top-level window (in creation order) of the class and the name, both
// without regard to case; an empty class or name matches any.
WindowHandle FindWindow(std::string_view className, std::string_view windowName);

// The owner of a top-level window or the parent of a child window; 0 for none.
WindowHandle GetParent(WindowHandle window);
// The owned pop-up that was last shown while owned by `window`, if it is still shown and owned by
// it; otherwise `window` itself.
WindowHandle GetLastActivePopup(WindowHandle window);

// Window rectangle in screen coordinates (children: relative to the parent's client area, which
// has no frame on the host). Empty for no such window.
std::optional<Rect> GetWindowRect(WindowHandle window);
// SetWindowPos without z-order: SWP_NOMOVE and SWP_NOSIZE keep the position or the size.
bool SetWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags);

// ShowWindow: SW_HIDE hides, every other command shows; the answer tells whether the window was
// visible before. Showing a window sends it WM_SHOWWINDOW and makes it its owner's last active
// pop-up.
bool ShowWindow(WindowHandle window, int command);
bool IsWindowVisible(WindowHandle window);  // the window and all its parents are visible
// UpdateWindow: sends WM_PAINT to a visible window at once.
bool UpdateWindow(WindowHandle window);

// Answers WM_PAINT by drawing a picture at the window's client origin: `pixels` holds `height` rows
// of `width` pixels from top to bottom, each 0x00RRGGBB (SetDIBitsToDevice between BeginPaint and
// EndPaint). The host has no surface and draws nothing.
void PaintPixels(WindowHandle window, int32_t width, int32_t height, const uint32_t* pixels);

// CreateDialogParam of the dialog template `name` in the program's resources, owned by `owner`,
// with a procedure that leaves everything to the dialog manager; 0 when the program carries no
// such template (the host's programs carry none). GetDlgItem: the dialog's control with the id.
WindowHandle CreateDialogFromTemplate(std::string_view name, WindowHandle owner);
WindowHandle GetDlgItem(WindowHandle dialog, int id);

// SetWindowRgn: the window keeps the region (in window coordinates); empty removes the shape.
bool SetWindowRgn(WindowHandle window, std::optional<Region> region);
std::optional<Region> GetWindowRgn(WindowHandle window);

// SetLayeredWindowAttributes: only for windows with WS_EX_LAYERED, as on Windows.
struct LayeredAttributes {
  uint32_t colorKey = 0;
  uint8_t alpha = 255;
  uint32_t flags = 0;
};
bool SetLayeredWindowAttributes(WindowHandle window, uint32_t colorKey, uint8_t alpha,
                                uint32_t flags);
std::optional<LayeredAttributes> GetLayeredWindowAttributes(WindowHandle window);

// Computer-based-training hooks (SetWindowsHookEx with WH_CBT) of the calling thread. The newest
// hook is called first and passes a notification on with CallNextHookEx; a hook may remove itself
// while it runs. The host sends HCBT_ACTIVATE (wParam: the window) when a message box is about to
// appear.
using HookProc = std::function<intptr_t(int code, uintptr_t wParam, intptr_t lParam)>;
HookHandle SetWindowsHookEx(int hookType, HookProc procedure);
bool UnhookWindowsHookEx(HookHandle hook);
intptr_t CallNextHookEx(HookHandle hook, int code, uintptr_t wParam, intptr_t lParam);
// Runs the calling thread's CBT chain for one notification; 0 when it has no hooks.
intptr_t CallCbtHooks(int code, uintptr_t wParam, intptr_t lParam);

}  // namespace tessaly::host
