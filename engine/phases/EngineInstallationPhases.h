// The engine's installation phases: the programs before the dialogs, the installation run, and the
// process's action log (InstallActions) that a failed run is rolled back with.
#pragma once

#include "engine/phases/InstallationPhases.h"

namespace tessaly {

class TInstallActions;

class EngineInstallationPhases final : public InstallationPhases {
 public:
  bool RunProgramsBeforeDialogs() override;
  bool RunInstallation() override;
  void SetInstallLogFile(const std::string& path) override;
  size_t ActionCount() override;
  void Rollback() override;
};

// The process's action log, created on first use with the services the engine supplies: its error
// boxes and the machine's environment.
TInstallActions& EngineActionLog();

}  // namespace tessaly
