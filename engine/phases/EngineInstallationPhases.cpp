#include "engine/phases/EngineInstallationPhases.h"

#include "database/XOClasses.h"
#include "engine/phases/PhaseSupport.h"
#include "install/Actions.h"
#include "install/Environment.h"
#include "install/InstallationRun.h"
#include "install/ProgramRuns.h"
#include "install/UninstallLog.h"
#include "packages/PackageContainer.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "ui/MessageBoxes.h"

namespace tessaly {

TInstallActions& EngineActionLog() {
  if (!InstallActions) CreateInstallActions();
  InstallActionServices& services = InstallActions->Services;
  services.showError = [](std::string_view text) { ui::ErrorBox(text); };
  services.setEnvironment = [](std::string_view name, std::string_view value) {
    return SetEnvironment(name, value);
  };
  return *InstallActions;
}

// The components of package 0's own database, in order; a run that fails, or a restart that
// suspends the installation meanwhile, ends the moment.
bool EngineInstallationPhases::RunProgramsBeforeDialogs() {
  TxoPackage& mainPackage = ProjectPackage(0);
  for (size_t i = 0; i < mainPackage.Components.Count(); ++i) {
    if (!ApplyRunApps(ProjectDatabase(), mainPackage, mainPackage.Components.Items(i),
                      TxoWhenStart::wsBeforeDialogs)) {
      return false;
    }
    if (gRun.flags.ResumePending) break;
  }
  return true;
}

bool EngineInstallationPhases::RunInstallation() {
  ProjectDatabase();
  EngineActionLog();
  InstallationRunServices services;
  services.errorBox = [](std::string_view caption, std::string_view text) {
    ui::ErrorBoxCaption(caption, text);
  };
  services.fileServices.locateCabinet = [](const std::string& name, std::string& folder) {
    return LocatePackage(name, folder);
  };
  return tessaly::RunInstallation(services);
}

void EngineInstallationPhases::SetInstallLogFile(const std::string& path) {
  UninstallLog().SetPath(path);
}

size_t EngineInstallationPhases::ActionCount() { return InstallActions ? InstallActions->Count() : 0; }

// What was written into the uninstall log since the run (plug-ins may add records after it) stays
// out of the log the rollback restores.
void EngineInstallationPhases::Rollback() {
  IniDiscard(UninstallLog().Path());
  EngineActionLog().Rollback();
}

}  // namespace tessaly
