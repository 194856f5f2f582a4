// The installation run: the one call between EV_BEFOREINSTALL and EV_AFTERINSTALL that installs
// the selected components. It checks the password, prepares the uninstall log, runs the steps in a
// fixed order (programs, removal and extraction of files on a worker thread, servers, registry, INI
// files, fonts, shortcuts, environment, programs), registers the application for uninstallation,
// keeps the silent settings a repair needs and enters every logged change in the uninstall log.
//
// It works on the process's objects: MainDatabase (with its selected components and their
// packages), InstallActions, the uninstall log, the plug-ins (CurrentPluginEvents) and gRun. A false
// result leaves the rollback to the caller; the uninstall log's pending lines are dropped then, so
// that the log the rollback restores stays as it was.
//
// Every group of steps is framed by EV_BEFOREPROCESSITEMS / EV_AFTERPROCESSITEMS with the step's
// code in the high word of the first parameter; a plug-in that answers the first one non-zero takes
// the group over, and it counts as done.
#pragma once

#include <functional>
#include <string_view>

#include "install/FileInstall.h"

namespace tessaly {

// The step codes of the step events.
enum class RunStep : int { kFiles = 0, kRegistry = 1, kIni = 2, kShortcuts = 3, kServers = 4,
                           kFonts = 5, kProgramRuns = 6 };

inline constexpr const char* kIncorrectPassword = "Incorrect password has been specified!";
inline constexpr const char* kUninstallRegistryKey =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

struct InstallationRunServices {
  // A message box with its caption. Default: the host's error box.
  std::function<void(std::string_view caption, std::string_view text)> errorBox;
  // The file, server and font steps' services. An empty cannotInstallFormat takes message 11 of
  // the language file (an English text when the file lacks it).
  FileStepServices fileServices;
};

// The run; true when the installation completed or was suspended for a restart.
bool RunInstallation(const InstallationRunServices& services = {});

// Removes what a previous installation's uninstall log (the log path of this run) lists: its links
// (backed up for rollback), its created folders that are empty now, and its uninstall keys.
void RemoveOldReferences();

// Copies a program the package carries (the uninstaller, gacutil.exe) into the machine, recorded
// in the action log; `log` enters it in the uninstall log. True when there is nothing to copy.
bool CopySystemFile(std::string_view source, std::string_view target, bool log,
                    const InstallationRunServices& services = {});

}  // namespace tessaly
