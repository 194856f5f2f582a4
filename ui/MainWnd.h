// The engine's hidden main window: owner of the engine's other windows, receiver of Windows'
// log-off and shut-down messages, and the way other threads get plug-in broadcasts performed on the
// main thread.
//
// Later parts of the engine plug their work in through EngineHooks: the resume machinery (what to
// do when the session ends) and the plug-in host (broadcasts, the plug-ins' active window).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Abi.h"
#include "platform/Handles.h"

namespace tessaly::ui {

inline constexpr char kMainWindowClass[] = "XonsMainWindow";
// The main window's class styles: redraw on every resize, no close item.
inline constexpr uint32_t kMainWindowClassStyle = 515;
// caption, system menu, sizing border, maximise box
inline constexpr uint32_t kMainWindowStyle = 13434880;

// The message by which another thread asks the main thread for a plug-in broadcast; wParam points
// to a BroadcastRequest, lParam is 0.
inline constexpr uint32_t kBroadcastMessage = 22801;

// A plug-in broadcast requested from another thread: the arguments of the broadcast. The sender
// owns the record; it lives until SendMessage returns.
struct BroadcastRequest {
  uint32_t excluded;  // number of the plug-in that does not get the message (0: none)
  uint32_t number;    // message number
  tessaly_param_t param1;
  tessaly_param_t param2;
  uint8_t toAll;      // non-zero: every plug-in gets it; zero: up to the first non-zero answer
};
TESSALY_ABI_FIRST_FIELD(BroadcastRequest, excluded);
TESSALY_ABI_FIELD_AFTER(BroadcastRequest, excluded, number, 4);
TESSALY_ABI_FIELD_AFTER(BroadcastRequest, number, param1, 8);
TESSALY_ABI_FIELD_AFTER(BroadcastRequest, param1, param2, 12);
TESSALY_ABI_FIELD_AFTER(BroadcastRequest, param2, toAll, 16);
TESSALY_ABI_SIZE(BroadcastRequest, 20);

// What the windows need from the rest of the engine. Unset hooks mean "nothing to do": the
// session's end is refused as not resumable, broadcasts answer 0, and boxes have no plug-in owner.
struct EngineHooks {
  // Whether the installation is at a phase it can be resumed from (InstallState is not isUnknown).
  std::function<bool()> isResumable;
  // SuspendForResume with the current InstallState and InstallStateData.
  std::function<void()> suspendForResume;
  // WriteResumeCommand: pending replacements, and the resume command when a resume is pending.
  std::function<void()> writeResumeCommand;
  // Performs a broadcast on the main thread and answers its result.
  std::function<intptr_t(const BroadcastRequest&)> broadcast;
  // The window the plug-ins report for "CM_GETACTIVEWINDOW" (0 when none answers).
  std::function<host::WindowHandle()> activePluginWindow;
};

// The hooks are the engine's work, which lies above this layer; being functions rather than
// settings, they live here and not in the run state.
void SetEngineHooks(EngineHooks hooks);
const EngineHooks& GetEngineHooks();

// Registers the class "XonsMainWindow" and creates the hidden main window, which then receives
// log-off and shut-down. 0 after the error box "Cannot register main window class!" when the class
// cannot be registered.
host::WindowHandle CreateMainWindow();

// The main window's procedure (also the class procedure of the splash and presetup windows until
// they replace it).
intptr_t MainWindowProc(host::WindowHandle window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam);

}  // namespace tessaly::ui
