// The engine's installation phases. The programs before the dialogs run; the installation run and
// its action log are not part of this build yet: running says so, and with no action log nothing
// was logged that a rollback could undo.
#pragma once

#include "engine/phases/InstallationPhases.h"

namespace tessaly {

class EngineInstallationPhases final : public InstallationPhases {
 public:
  bool RunProgramsBeforeDialogs() override;
  bool RunInstallation() override;
  void SetInstallLogFile(const std::string& path) override;
  size_t ActionCount() override;
  void Rollback() override;
};

}  // namespace tessaly
