/*
 * Holds the install state in a field that the sequence reads silently and sets with a log line
 * naming the state. LoadResumeState answers from the recorder's results; clearing the state data
 * and writing the resume command are only logged.
 */
#include "tests/engine/phases/RecordingResumePhases.h"

#include <string>

namespace tessaly::test {

namespace {

const char* StateName(InstallState state) {
  switch (state) {
    case InstallState::kUnknown: return "isUnknown";
    case InstallState::kRunAppBeforeDialogs: return "isRunAppBeforeDialogs";
    case InstallState::kRunAppBeforeInstall: return "isRunAppBeforeInstall";
    case InstallState::kRegServers: return "isRegServers";
    case InstallState::kRunAppAfterInstall: return "isRunAppAfterInstall";
  }
  // Reached only for a value outside the listed states, which then logs as "?".
  return "?";
}

}  // namespace

bool RecordingResumePhases::LoadResumeState() { return Answer("LoadResumeState"); }
InstallState RecordingResumePhases::GetInstallState() { return installState; }
void RecordingResumePhases::SetInstallState(InstallState state) {
  Record(std::string("SetInstallState ") + StateName(state));
  installState = state;
}
void RecordingResumePhases::ClearInstallStateData() { Record("ClearInstallStateData"); }
void RecordingResumePhases::WriteResumeCommand() { Record("WriteResumeCommand"); }

}  // namespace tessaly::test
