#include "engine/phases/EngineInstallationPhases.h"

#include "engine/phases/PhaseSupport.h"

namespace tessaly {

namespace {

constexpr const char* kProgramRuns = "running the installation's programs";
constexpr const char* kInstallation = "installing the application";

}  // namespace

bool EngineInstallationPhases::RunProgramsBeforeDialogs() { PhaseUnavailable(kProgramRuns); }
bool EngineInstallationPhases::RunInstallation() { PhaseUnavailable(kInstallation); }
void EngineInstallationPhases::SetInstallLogFile(const std::string&) {
  PhaseUnavailable(kInstallation);
}
size_t EngineInstallationPhases::ActionCount() { return 0; }
void EngineInstallationPhases::Rollback() { PhaseUnavailable(kInstallation); }

}  // namespace tessaly
