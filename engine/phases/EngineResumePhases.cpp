/*
 * Ties the resume phases to the run's project database and action log. The constructor connects
 * three window hooks, through which the main window's session-end handling asks whether the run is
 * resumable, suspends it and writes its resume command. The destructor disconnects them again. The
 * other methods read or write InstallState and InstallStateData, or load and write the saved state
 * through install/ResumeState.h.
 */
#include "engine/phases/EngineResumePhases.h"

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "engine/SetupRun.h"
#include "engine/phases/PhaseSupport.h"
#include "install/Actions.h"
#include "install/ResumeState.h"
#include "support/RunState.h"

namespace tessaly {

EngineResumePhases::EngineResumePhases(SetupRun& run) : run_(run) { SetSessionEndHooks(true); }

EngineResumePhases::~EngineResumePhases() { SetSessionEndHooks(false); }

void EngineResumePhases::SetSessionEndHooks(bool connected) {
  ui::EngineHooks& hooks = run_.WindowHooks;
  if (!connected) {
    hooks.isResumable = nullptr;
    hooks.suspendForResume = nullptr;
    hooks.writeResumeCommand = nullptr;
    return;
  }
  // The lambdas capture the run, not this, so they rely only on the run staying alive while the
  // hooks are connected.
  SetupRun& run = run_;
  hooks.isResumable = [&run] {
    return run.MainDatabase->InstallState != TxoInstallState::isUnknown;
  };
  hooks.suspendForResume = [&run] {
    TxoMainDatabase& database = *run.MainDatabase;
    SuspendForResume(database, *run.InstallActions, database.InstallState,
                     database.InstallStateData);
  };
  hooks.writeResumeCommand = [&run] {
    tessaly::WriteResumeCommand(*run.MainDatabase, *run.InstallActions);
  };
}

bool EngineResumePhases::LoadResumeState() {
  TxoMainDatabase& database = ProjectDatabase(run_);
  if (!tessaly::LoadResumeState(database, *run_.InstallActions)) return false;
  // The saved language stays chosen, so no language choice sets the title again; a run suspended
  // a second time names the application in its resume command as the first one did.
  gRun.ui.AppTitle = GetVar(&database, "AppName", "Application");
  return true;
}

InstallState EngineResumePhases::GetInstallState() {
  // The conversion goes through int, so InstallState's enumerators must stay in the same order as
  // TxoInstallState's.
  return static_cast<InstallState>(static_cast<int>(ProjectDatabase(run_).InstallState));
}

void EngineResumePhases::SetInstallState(InstallState state) {
  ProjectDatabase(run_).InstallState = static_cast<TxoInstallState>(static_cast<int>(state));
}

void EngineResumePhases::ClearInstallStateData() {
  ProjectDatabase(run_).InstallStateData.clear();
}

void EngineResumePhases::WriteResumeCommand() {
  tessaly::WriteResumeCommand(ProjectDatabase(run_), *run_.InstallActions);
}

}  // namespace tessaly
