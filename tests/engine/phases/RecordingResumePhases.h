// A double of the resume phases: an install state the sequence reads and sets, logged by its
// database name ("isRegServers").
#pragma once

#include "engine/phases/ResumePhases.h"
#include "tests/engine/phases/PhaseRecorder.h"

namespace tessaly::test {

class RecordingResumePhases final : public ResumePhases, RecordingDouble {
 public:
  using RecordingDouble::RecordingDouble;

  InstallState installState = InstallState::kUnknown;

  bool LoadResumeState() override;
  InstallState GetInstallState() override;
  void SetInstallState(InstallState state) override;
  void ClearInstallStateData() override;
  void WriteResumeCommand() override;
};

}  // namespace tessaly::test
