// The engine's resume phases: the install state kept in the run's project database, the saved state
// of an interrupted run and the resume command. For as long as it lives, the main window's log-off
// and shut-down handling suspends a resumable run through it (the run's WindowHooks).
#pragma once

#include "engine/phases/ResumePhases.h"

namespace tessaly {

class SetupRun;

class EngineResumePhases final : public ResumePhases {
 public:
  explicit EngineResumePhases(SetupRun& run);
  ~EngineResumePhases();
  EngineResumePhases(const EngineResumePhases&) = delete;
  EngineResumePhases& operator=(const EngineResumePhases&) = delete;

  bool LoadResumeState() override;
  InstallState GetInstallState() override;
  void SetInstallState(InstallState state) override;
  void ClearInstallStateData() override;
  void WriteResumeCommand() override;

 private:
  void SetSessionEndHooks(bool connected);

  SetupRun& run_;
};

}  // namespace tessaly
