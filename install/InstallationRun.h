// The installation run: the one call between EV_BEFOREINSTALL and EV_AFTERINSTALL that installs
// the selected components. It checks the password, prepares the uninstall log, runs the steps in a
// fixed order (programs, removal and extraction of files on a worker thread, servers, registry, INI
// files, fonts, shortcuts, environment, programs), registers the application for uninstallation,
// keeps the silent settings a repair needs and enters every logged change in the uninstall log.
//
// It works on the objects of the run it is handed (InstallationRunContext), the plug-ins
// (CurrentPluginEvents) and gRun. A false result leaves the rollback to the caller; the uninstall
// log's pending lines are dropped then, so that the log the rollback restores stays as it was.
//
// Every group of steps is framed by EV_BEFOREPROCESSITEMS / EV_AFTERPROCESSITEMS with the step's
// code in the high word of the first parameter; a plug-in that answers the first one non-zero takes
// the group over, and it counts as done.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "install/FileInstall.h"
#include "support/RunLock.h"
#include "platform/MachineLock.h"

namespace tessaly {

class TInstallActions;
class TUninstallLog;

// The step codes of the step events.
enum class RunStep : int { kFiles = 0, kRegistry = 1, kIni = 2, kShortcuts = 3, kServers = 4,
                           kFonts = 5, kProgramRuns = 6 };

inline constexpr const char* kIncorrectPassword = "Incorrect password has been specified!";
inline constexpr const char* kUninstallRegistryKey =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// What one run works on; none of it is owned.
struct InstallationRunContext {
  TxoMainDatabase& database;          // the selected components, their packages, the variables
  TxoSilentSettings& silentSettings;  // refilled with what a repair starts from
  TInstallActions& actions;           // every change, for rollback and for the uninstall log
  TUninstallLog& uninstallLog;
  // Held by the extraction worker while it runs, and by the plug-ins' service calls.
  RunLock& runLock;
  // One run per application on the machine: the run takes the application's lock here, and its
  // owner keeps it until the run's rollback and registry writes are done. Null runs without it.
  std::optional<host::MachineLock>* applicationLock = nullptr;
};

// The extraction worker's contract: all it may touch while it runs. The file step (the database,
// the action log, the uninstall log, the counters and services it was made with) is the worker's
// alone until it ends: the main thread only pumps messages meanwhile. The worker holds the run's
// lock throughout, so no plug-in service runs beside it. It reaches the plug-ins only through
// CurrentPluginEvents() and the evaluator's plug-in functions; both hand the call to the main
// thread and let go of the lock while they wait, so every handler runs on the main thread.
struct ExtractionWorkerContext {
  TFileStep& step;
  RunLock& runLock;
};

// How long a run waits for another run of the same application before it gives up.
inline constexpr uint32_t kApplicationLockWait = 60000;

struct InstallationRunServices {
  // A message box with its caption. Default: the host's error box.
  std::function<void(std::string_view caption, std::string_view text)> errorBox;
  // The file, server and font steps' services. An empty cannotInstallFormat takes message 11 of
  // the language file (an English text when the file lacks it).
  FileStepServices fileServices;
  // Puts back the runs that ended without cleaning up; called once the run holds its application's
  // lock. Empty: nothing to do.
  std::function<void()> recoverAbandonedRuns;
};

// The run; true when the installation completed or was suspended for a restart.
bool RunInstallation(const InstallationRunContext& run, const InstallationRunServices& services = {});

// Removes what a previous installation's uninstall log (`logPath`, the log path of this run)
// lists: its links (backed up in `actions` for rollback), its created folders that are empty now,
// and its uninstall keys.
void RemoveOldReferences(const std::string& logPath, TInstallActions& actions);

// Copies a program the package carries (the uninstaller, gacutil.exe) into the machine, recorded
// in `actions`; `log` enters it in the uninstall log. True when there is nothing to copy.
bool CopySystemFile(TInstallActions& actions, std::string_view source, std::string_view target,
                    bool log, const InstallationRunServices& services = {});

}  // namespace tessaly
