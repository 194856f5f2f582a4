/*
 * Implements the hidden main window's procedure and its creation. MainWindowProc sends the
 * session-end messages and the engine's private messages to the EngineHooks it is given, and
 * passes all other messages to DefWindowProc. CreateMainWindow registers the class with a
 * procedure that keeps a reference to the hooks, so they must outlive the window. The static
 * asserts tie the numeric style constants in the header to the flags they stand for.
 */
#include "ui/MainWnd.h"

#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"
#include "support/RunState.h"
#include "ui/MessageBoxes.h"

namespace tessaly::ui {

static_assert(kMainWindowClassStyle == (host::CS_VREDRAW | host::CS_HREDRAW | host::CS_NOCLOSE));
static_assert(kMainWindowStyle ==
              (host::WS_CAPTION | host::WS_SYSMENU | host::WS_THICKFRAME | host::WS_MAXIMIZEBOX));

namespace {

// Windows asks whether the session may end. An installation that can be resumed later is saved and
// lets it end; any other keeps it from ending.
intptr_t OnQueryEndSession(const EngineHooks& hooks) {
  // Returning 0 keeps the session from ending. This happens when a resume run is already under
  // way, or when the resumable hook is unset or answers false; suspendForResume is then not
  // called.
  if (gRun.flags.ResumeMode || !hooks.isResumable || !hooks.isResumable()) return 0;
  if (hooks.suspendForResume) hooks.suspendForResume();
  // These flags are set only after the state is saved, and the answer 1 lets the session end.
  gRun.flags.ShutdownStarted = true;
  gRun.flags.StopWaiting = true;
  return 1;
}

}  // namespace

intptr_t MainWindowProc(const EngineHooks& hooks, host::WindowHandle window, uint32_t message,
                        uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case host::WM_QUERYENDSESSION:
      return OnQueryEndSession(hooks);
    case host::WM_ENDSESSION:
      // A non-zero wParam means the session really ends. The resume command is written only then
      // and only if the hook is set.
      if (wParam != 0 && hooks.writeResumeCommand) hooks.writeResumeCommand();
      return 0;
    case kBroadcastMessage: {
      if (wParam == 0 || !hooks.broadcast) return 0;
      // wParam is read as a pointer to the sender's request. A zero wParam or an unset hook
      // answers 0 without reading it.
      const auto* request = reinterpret_cast<const BroadcastRequest*>(wParam);
      return hooks.broadcast(*request);
    }
    case kCalcFunctionMessage: {
      if (wParam == 0 || !hooks.calcFunction) return 0;
      hooks.calcFunction(*reinterpret_cast<CalcFunctionRequest*>(wParam));
      // The answer 1 tells the sender that the hook ran and filled in its request.
      return 1;
    }
    case kActivePluginWindowMessage:
      return hooks.activePluginWindow ? static_cast<intptr_t>(hooks.activePluginWindow()) : 0;
    default:
      return host::DefWindowProc(window, message, wParam, lParam);
  }
}

host::WindowHandle CreateMainWindow(const EngineHooks& hooks) {
  host::WindowClass windowClass;
  windowClass.name = kMainWindowClass;
  windowClass.style = kMainWindowClassStyle;
  // The lambda holds hooks by reference, so later changes to the caller's EngineHooks reach the
  // window.
  windowClass.procedure = [&hooks](host::WindowHandle window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) {
    return MainWindowProc(hooks, window, message, wParam, lParam);
  };
  windowClass.instance = gRun.context.EngineInstance;
  windowClass.icon = gRun.context.MainIcon;
  windowClass.smallIcon = gRun.context.MainIcon;
  // If the first registration fails, it is retried once without the small icon. Only a second
  // failure shows the error box and returns 0.
  if (!host::RegisterWindowClass(windowClass)) {
    // The plain class structure, without the small icon, as older systems take it.
    windowClass.smallIcon = 0;
    if (!host::RegisterWindowClass(windowClass)) {
      ErrorBox("Cannot register main window class!");
      return 0;
    }
  }
  host::CreateWindowParams params;
  params.className = kMainWindowClass;
  params.style = kMainWindowStyle;
  params.instance = gRun.context.EngineInstance;
  const host::WindowHandle window = host::CreateWindowEx(params);
  // Only a window that was actually created is handed to WatchEndSession.
  if (window) host::WatchEndSession(window);
  return window;
}

}  // namespace tessaly::ui
