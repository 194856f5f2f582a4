#include "platform/MessageQueue.h"

#include <atomic>

#include "platform/WindowsConstants.h"

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// Message queues on Windows are the system's own: posting, sending, pumping and waiting are the
// user32 calls. Log-off and shut-down reach every top-level window as WM_QUERYENDSESSION and
// WM_ENDSESSION from the system itself, so the watch only remembers which window the engine
// named.
namespace tessaly::host {

namespace {

HWND AsWindow(WindowHandle window) { return reinterpret_cast<HWND>(window); }

std::atomic<WindowHandle> gEndSessionWindow{0};

void FromMsg(const MSG& msg, Message& message) {
  message.window = reinterpret_cast<WindowHandle>(msg.hwnd);
  message.message = msg.message;
  message.wParam = msg.wParam;
  message.lParam = msg.lParam;
}

MSG ToMsg(const Message& message) {
  MSG msg{};
  msg.hwnd = AsWindow(message.window);
  msg.message = message.message;
  msg.wParam = message.wParam;
  msg.lParam = message.lParam;
  msg.time = GetMessageTime();
  return msg;
}

}  // namespace

bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (window == 0) return PostThreadMessageA(GetCurrentThreadId(), message, wParam, lParam) != FALSE;
  return PostMessageA(AsWindow(window), message, wParam, lParam) != FALSE;
}

void PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!::IsWindow(AsWindow(window))) return 0;
  return SendMessageA(AsWindow(window), message, wParam, lParam);
}

bool PeekMessage(Message& message, uint32_t flags) {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, flags)) return false;
  FromMsg(msg, message);
  return true;
}

bool GetMessage(Message& message) {
  MSG msg;
  const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
  if (got == -1) return false;
  FromMsg(msg, message);
  return got != FALSE;
}

bool TranslateMessage(const Message& message) {
  const MSG msg = ToMsg(message);
  return ::TranslateMessage(&msg) != FALSE;
}

intptr_t DispatchMessage(const Message& message) {
  if (message.window == 0) return 0;
  const MSG msg = ToMsg(message);
  return DispatchMessageA(&msg);
}

bool WaitMessage(uint32_t timeoutMs) {
  return MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_TIMEOUT;
}

bool HasMessages() { return HIWORD(GetQueueStatus(QS_ALLINPUT)) != 0; }

// A null message wakes the thread's wait; a pump dispatches it to nobody.
void WakeThread(ThreadId thread) { PostThreadMessageA(thread, WM_NULL, 0, 0); }

bool WatchEndSession(WindowHandle window) {
  if (!::IsWindow(AsWindow(window))) return false;
  gEndSessionWindow = window;
  return true;
}

void StopWatchingEndSession() { gEndSessionWindow = 0; }

WindowHandle EndSessionWindow() {
  const WindowHandle window = gEndSessionWindow.load();
  return ::IsWindow(AsWindow(window)) ? window : 0;
}

}  // namespace tessaly::host
