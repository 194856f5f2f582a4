/*
 * Defines the engine-wide state of Globals.h; every value starts empty, zero or false.
 */
#include "engine/Globals.h"

namespace tessaly {

std::string ExePath;
std::string TempDir;
host::ModuleHandle EngineInstance = 0;
host::WindowHandle MainWindow = 0;
host::IconHandle MainIcon = 0;

// All flags start false: a run counts as fresh, not repaired and not aborted until something sets
// them.
std::atomic<bool> ResumeMode{false};
std::atomic<bool> RepairMode{false};
std::atomic<bool> AbortRequested{false};
std::atomic<bool> ResumePending{false};
std::atomic<bool> ShutdownStarted{false};
std::atomic<bool> StopWaiting{false};
std::atomic<bool> RollbackDisabled{false};
std::atomic<bool> RebootAtExit{false};

std::vector<std::string> LanguageList;
std::string AppTitle;
uint32_t MsgBoxExtraFlags = 0;
host::WindowHandle MsgBoxOwner = 0;
std::string SavedCurrentDir;

}  // namespace tessaly
