// The engine's resume phases: the install state kept in the project database, and the saved
// database of an interrupted run. The action log that a saved run also needs, and the resume
// command, are not part of this build yet.
#pragma once

#include "engine/phases/ResumePhases.h"

namespace tessaly {

class EngineResumePhases final : public ResumePhases {
 public:
  bool LoadResumeState() override;
  InstallState GetInstallState() override;
  void SetInstallState(InstallState state) override;
  void ClearInstallStateData() override;
  void WriteResumeCommand() override;
};

}  // namespace tessaly
