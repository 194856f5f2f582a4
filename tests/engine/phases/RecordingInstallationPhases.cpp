/*
 * Both runs answer from the recorder's results, the log path and rollback are only logged, and
 * ActionCount returns actionCount silently.
 */
#include "tests/engine/phases/RecordingInstallationPhases.h"

namespace tessaly::test {

bool RecordingInstallationPhases::RunProgramsBeforeDialogs() {
  return Answer("RunProgramsBeforeDialogs");
}
bool RecordingInstallationPhases::RunInstallation() { return Answer("RunInstallation"); }
void RecordingInstallationPhases::SetInstallLogFile(const std::string& path) {
  Record("SetInstallLogFile " + path);
}
size_t RecordingInstallationPhases::ActionCount() { return actionCount; }
void RecordingInstallationPhases::Rollback() { Record("Rollback"); }

}  // namespace tessaly::test
