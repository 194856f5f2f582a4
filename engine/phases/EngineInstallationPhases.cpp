#include "engine/phases/EngineInstallationPhases.h"

#include "database/XOClasses.h"
#include "engine/RunEngine.h"
#include "engine/SetupRun.h"
#include "engine/phases/PhaseSupport.h"
#include "install/Actions.h"
#include "install/InstallationRun.h"
#include "install/ProgramRuns.h"
#include "install/UninstallLog.h"
#include "packages/PackageContainer.h"
#include "support/RegIni.h"
#include "support/RunLock.h"
#include "support/RunState.h"
#include "ui/MessageBoxes.h"

namespace tessaly {

// The components of package 0's own database, in order; a run that fails, or a restart that
// suspends the installation meanwhile, ends the moment.
bool EngineInstallationPhases::RunProgramsBeforeDialogs() {
  TxoPackage& mainPackage = ProjectPackage(run_, 0);
  for (size_t i = 0; i < mainPackage.Components.Count(); ++i) {
    if (!ApplyRunApps(ProjectDatabase(run_), mainPackage, mainPackage.Components.Items(i),
                      TxoWhenStart::wsBeforeDialogs, run_.UninstallLog)) {
      return false;
    }
    if (gRun.flags.ResumePending) break;
  }
  return true;
}

bool EngineInstallationPhases::RunInstallation() {
  const InstallationRunContext context{.database = ProjectDatabase(run_),
                                       .silentSettings = *run_.SilentSettings,
                                       .actions = *run_.InstallActions,
                                       .uninstallLog = run_.UninstallLog,
                                       .runLock = run_.Lock,
                                       .applicationLock = &run_.ApplicationLock};
  InstallationRunServices services;
  // The box asks the main thread for the plug-ins' active window, and the plug-ins answer under the
  // run's lock: the extraction worker, which holds it, lets go while the box is up, as it does for
  // every call it hands over to the main thread (holding it, the two threads would wait for each
  // other for ever).
  services.errorBox = [this](std::string_view caption, std::string_view text) {
    const RunLock::Released waiting(run_.Lock);
    ui::ErrorBoxCaption(caption, text);
  };
  services.fileServices.locateCabinet = [](const std::string& name, std::string& folder) {
    return LocatePackage(name, folder);
  };
  services.recoverAbandonedRuns = [] { RecoverAbandonedRuns(gRun.context.ExePath); };
  return tessaly::RunInstallation(context, services);
}

void EngineInstallationPhases::SetInstallLogFile(const std::string& path) {
  run_.UninstallLog.SetPath(path);
}

size_t EngineInstallationPhases::ActionCount() { return run_.InstallActions->Count(); }

// What was written into the uninstall log since the run (plug-ins may add records after it) stays
// out of the log the rollback restores.
void EngineInstallationPhases::Rollback() {
  IniDiscard(run_.UninstallLog.Path());
  run_.InstallActions->Rollback();
}

}  // namespace tessaly
