// The engine's message boxes: centred in the work area, task-modal, with the engine's caption.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Handles.h"

namespace tessaly::ui {

// A message box that is centred in the work area when it appears (whatever its owner, also a
// hidden one), with the style MsgBoxExtraFlags | MB_TASKMODAL | style. Answers the pressed button.
int ShowMessageBox(host::WindowHandle owner, std::string_view caption, std::string_view text,
                   uint32_t style);

// The caption of the engine's own boxes: AppTitle once a language set it, else `fallback`.
std::string_view EngineCaption(std::string_view fallback);

// An error (warning) box with the engine's caption ("Error" / "Warning" until AppTitle is known),
// owned by the last active pop-up of MsgBoxOwner.
void ErrorBox(std::string_view text);
void WarningBox(std::string_view text);
// An error box with the given caption, owned by the window the plug-ins report as active.
void ErrorBoxCaption(std::string_view caption, std::string_view text);

}  // namespace tessaly::ui
