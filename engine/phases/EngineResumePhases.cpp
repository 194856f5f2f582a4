#include "engine/phases/EngineResumePhases.h"

#include "database/XOClasses.h"
#include "engine/phases/PhaseSupport.h"
#include "install/ResumeState.h"
#include "support/RunState.h"

namespace tessaly {

namespace {

constexpr const char* kResume = "resuming an installation after a restart";

}  // namespace

// The saved database comes back here; the action log it belongs with does not exist in this build,
// so a folder that holds a saved database cannot be resumed yet.
bool EngineResumePhases::LoadResumeState() {
  const std::string saved = gRun.context.TempDir + kSavedDatabaseFile;
  if (!ProjectDatabase().LoadFromFile(saved, kProjectRootName)) return false;
  PhaseUnavailable(kResume);
}

InstallState EngineResumePhases::GetInstallState() {
  return static_cast<InstallState>(static_cast<int>(ProjectDatabase().InstallState));
}

void EngineResumePhases::SetInstallState(InstallState state) {
  ProjectDatabase().InstallState = static_cast<TxoInstallState>(static_cast<int>(state));
}

void EngineResumePhases::ClearInstallStateData() { ProjectDatabase().InstallStateData.clear(); }

void EngineResumePhases::WriteResumeCommand() { tessaly::WriteResumeCommand(); }

}  // namespace tessaly
