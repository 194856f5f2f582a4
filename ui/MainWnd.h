// The engine's hidden main window: owner of the engine's other windows, receiver of Windows'
// log-off and shut-down messages, and the way other threads get plug-in broadcasts performed on the
// main thread.
//
// Later parts of the engine plug their work in through EngineHooks, which the run owns and hands to
// the window when it creates it: the resume machinery (what to do when the session ends) and the
// plug-in host (broadcasts, the plug-ins' active window). The rest of the engine reaches the hooks
// through the window's messages, so that from any thread they run on the main thread.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Handles.h"
#include "support/PluginEvents.h"

namespace tessaly::ui {

inline constexpr char kMainWindowClass[] = "XonsMainWindow";
// The main window's class styles: redraw on every resize, no close item.
inline constexpr uint32_t kMainWindowClassStyle = 515;
// caption, system menu, sizing border, maximise box
inline constexpr uint32_t kMainWindowStyle = 13434880;
// The main window's answer is the window the plug-ins report as active (CM_GETACTIVEWINDOW), the
// owner of the engine's boxes with a fixed caption; 0 when none answers.
inline constexpr uint32_t kActivePluginWindowMessage = 22803;

// What the windows need from the rest of the engine. Unset hooks mean "nothing to do": the
// session's end is refused as not resumable, broadcasts answer 0, and boxes have no plug-in owner.
struct EngineHooks {
  // Whether the installation is at a phase it can be resumed from (InstallState is not isUnknown).
  std::function<bool()> isResumable;
  // SuspendForResume with the current InstallState and InstallStateData.
  std::function<void()> suspendForResume;
  // WriteResumeCommand: pending replacements, and the resume command when a resume is pending.
  std::function<void()> writeResumeCommand;
  // Performs a broadcast on the main thread and answers its result (the message
  // kBroadcastMessage, support/PluginEvents.h).
  std::function<intptr_t(const BroadcastRequest&)> broadcast;
  // Calls a plug-in's function on the main thread and fills in the request (the message
  // kCalcFunctionMessage, support/PluginEvents.h).
  std::function<void(CalcFunctionRequest&)> calcFunction;
  // The window the plug-ins report for "CM_GETACTIVEWINDOW" (0 when none answers).
  std::function<host::WindowHandle()> activePluginWindow;
};

// Registers the class "XonsMainWindow" and creates the hidden main window, which then receives
// log-off and shut-down and answers with `hooks` (not owned; they must outlive the window, and may
// change while it lives). 0 after the error box "Cannot register main window class!" when the class
// cannot be registered.
host::WindowHandle CreateMainWindow(const EngineHooks& hooks);

// The main window's procedure over `hooks`.
intptr_t MainWindowProc(const EngineHooks& hooks, host::WindowHandle window, uint32_t message,
                        uintptr_t wParam, intptr_t lParam);

}  // namespace tessaly::ui
