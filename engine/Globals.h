// The engine's global state: what every part of the engine reads for the whole run.
//
// Strings are ANSI text; folder paths carry a trailing backslash. The flags are atomic because the
// installation's worker thread reads some of them (the abort flag above all) while the main thread
// may set them; everything else is used on the main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Handles.h"

namespace tessaly {

extern std::string ExePath;          // full path of the running engine (argument 0)
extern std::string TempDir;          // the engine's temporary working folder
extern host::ModuleHandle EngineInstance;  // instance handle for resources, windows and images
extern host::WindowHandle MainWindow;      // the hidden main window
extern host::IconHandle MainIcon;          // the icon resource "MAINICON"

extern std::atomic<bool> ResumeMode;        // started with the resume switch
extern std::atomic<bool> RepairMode;        // started with the repair switch
extern std::atomic<bool> AbortRequested;    // the installation was aborted
extern std::atomic<bool> ResumePending;     // the state is saved for a resume after a restart
extern std::atomic<bool> ShutdownStarted;   // Windows announced log-off or shut-down meanwhile
extern std::atomic<bool> StopWaiting;       // the wait for a started program ends at once
extern std::atomic<bool> RollbackDisabled;  // the variable "DisableRollback"
extern std::atomic<bool> RebootAtExit;      // restart Windows when the engine ends successfully

extern std::vector<std::string> LanguageList;  // "ID=Name", one entry per language
extern std::string AppTitle;                   // caption of message boxes once a language is chosen
extern uint32_t MsgBoxExtraFlags;              // style bits added to every message box
extern host::WindowHandle MsgBoxOwner;         // default owner of message boxes
extern std::string SavedCurrentDir;            // the current directory at start, restored at the end

}  // namespace tessaly
