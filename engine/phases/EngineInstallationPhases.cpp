#include "engine/phases/EngineInstallationPhases.h"

#include "database/XOClasses.h"
#include "engine/phases/PhaseSupport.h"
#include "install/ProgramRuns.h"
#include "support/RunState.h"

namespace tessaly {

namespace {

constexpr const char* kInstallation = "installing the application";

}  // namespace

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
bool EngineInstallationPhases::RunInstallation() { PhaseUnavailable(kInstallation); }
void EngineInstallationPhases::SetInstallLogFile(const std::string&) {
  PhaseUnavailable(kInstallation);
}
size_t EngineInstallationPhases::ActionCount() { return 0; }
void EngineInstallationPhases::Rollback() { PhaseUnavailable(kInstallation); }

}  // namespace tessaly
