/*
 * Shows the engine's message boxes and logs them. ShowMessageBox installs a CBT hook that centres
 * the box when it is first activated and then removes itself; a scope guard removes the hook if
 * activation never came. Error boxes are logged before they are shown, and other boxes are logged
 * with the pressed button afterwards. The wrappers choose the caption and the owner: either the
 * last active pop-up of MsgBoxOwner, or the window the main window reports as the plug-ins' active
 * one.
 */
#include "ui/MessageBoxes.h"

#include <memory>
#include <string>

#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"
#include "support/RunState.h"
#include "support/SetupLog.h"
#include "ui/MainWnd.h"
#include "ui/WindowUtils.h"

namespace tessaly::ui {

int ShowMessageBox(host::WindowHandle owner, std::string_view caption, std::string_view text,
                   uint32_t style) {
  // A one-shot hook: the box is centred when it is about to be activated, and the hook leaves.
  struct CentringHook {
    host::HookHandle handle = 0;
  };
  // The handle is shared by the hook callback and the guard below. Whichever of them unhooks first
  // sets it to 0, so the hook is removed only once.
  auto hook = std::make_shared<CentringHook>();
  hook->handle = host::SetWindowsHookEx(
      host::WH_CBT, [hook](int code, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        if (code != host::HCBT_ACTIVATE) return 0;
        CentreWindow(static_cast<host::WindowHandle>(wParam));
        // The next hook is called while the handle is still valid, and only then is the hook
        // removed.
        const intptr_t result = host::CallNextHookEx(hook->handle, code, wParam, lParam);
        host::UnhookWindowsHookEx(hook->handle);
        hook->handle = 0;
        return result;
      });
  struct Unhook {
    std::shared_ptr<CentringHook> hook;
    ~Unhook() {
      if (hook->handle) host::UnhookWindowsHookEx(hook->handle);
    }
  } unhook{hook};
  // Only the icon bits are compared, so other style flags do not stop a box from counting as an
  // error.
  const bool error = (style & host::MB_ICONMASK) == host::MB_ICONERROR;
  if (error) LogError(text);
  const int answer = host::MessageBox(owner, text, caption,
                                      gRun.ui.MsgBoxExtraFlags | host::MB_TASKMODAL | style);
  if (!error) LogNote("message \"" + std::string(text) + "\": answer " + std::to_string(answer));
  return answer;
}

std::string_view EngineCaption(std::string_view fallback) {
  // The returned view points into AppTitle and is only valid while AppTitle is left unchanged.
  return gRun.ui.AppTitle.empty() ? fallback : std::string_view(gRun.ui.AppTitle);
}

void ErrorBox(std::string_view text) {
  ShowMessageBox(host::GetLastActivePopup(gRun.ui.MsgBoxOwner), EngineCaption("Error"), text,
                 host::MB_ICONERROR);
}

void WarningBox(std::string_view text) {
  ShowMessageBox(host::GetLastActivePopup(gRun.ui.MsgBoxOwner), EngineCaption("Warning"), text,
                 host::MB_ICONWARNING);
}

void ErrorBoxCaption(std::string_view caption, std::string_view text) {
  const host::WindowHandle mainWindow = gRun.context.MainWindow;
  // Without a main window the box has no owner. Otherwise its answer to kActivePluginWindowMessage
  // is used as the owner, and that answer is 0 when no plug-in hook is set.
  const host::WindowHandle owner =
      mainWindow != 0 ? static_cast<host::WindowHandle>(
                            host::SendMessage(mainWindow, kActivePluginWindowMessage, 0, 0))
                      : 0;
  ShowMessageBox(owner, caption, text, host::MB_ICONERROR);
}

}  // namespace tessaly::ui
