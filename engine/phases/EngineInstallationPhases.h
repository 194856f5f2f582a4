// The engine's installation phases: the programs before the dialogs, the installation run, and the
// run's action log (InstallActions) that a failed run is rolled back with.
#pragma once

#include "engine/phases/InstallationPhases.h"

namespace tessaly {

class SetupRun;

class EngineInstallationPhases final : public InstallationPhases {
 public:
  explicit EngineInstallationPhases(SetupRun& run) : run_(run) {}

  bool RunProgramsBeforeDialogs() override;
  bool RunInstallation() override;
  void SetInstallLogFile(const std::string& path) override;
  size_t ActionCount() override;
  void Rollback() override;

 private:
  SetupRun& run_;
};


}  // namespace tessaly
