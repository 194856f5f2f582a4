// A double of the installation run: runs answered from the test, and an action log of the size
// the test sets.
#pragma once

#include <cstddef>

#include "engine/phases/InstallationPhases.h"
#include "tests/engine/phases/PhaseRecorder.h"

namespace tessaly::test {

class RecordingInstallationPhases final : public InstallationPhases, RecordingDouble {
 public:
  using RecordingDouble::RecordingDouble;

  size_t actionCount = 0;

  bool RunProgramsBeforeDialogs() override;
  bool RunInstallation() override;
  void SetInstallLogFile(const std::string& path) override;
  size_t ActionCount() override;
  void Rollback() override;
};

}  // namespace tessaly::test
