#include "engine/phases/EngineResumePhases.h"

#include <utility>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "engine/phases/PhaseSupport.h"
#include "install/Actions.h"
#include "install/ResumeState.h"
#include "support/RunState.h"
#include "ui/MainWnd.h"

namespace tessaly {

namespace {

bool RunIsResumable() {
  return MainDatabase != nullptr && MainDatabase->InstallState != TxoInstallState::isUnknown;
}

// A run that has not changed anything yet has an empty action log to save.
void EnsureActionLog() {
  if (!InstallActions) CreateInstallActions();
}

void SuspendCurrentRun() {
  EnsureActionLog();
  TxoMainDatabase& database = ProjectDatabase();
  SuspendForResume(database.InstallState, database.InstallStateData);
}

void WriteCommand() {
  EnsureActionLog();
  WriteResumeCommand();
}

void SetSessionEndHooks(bool connected) {
  ui::EngineHooks hooks = ui::GetEngineHooks();
  hooks.isResumable = connected ? &RunIsResumable : nullptr;
  hooks.suspendForResume = connected ? &SuspendCurrentRun : nullptr;
  hooks.writeResumeCommand = connected ? &WriteCommand : nullptr;
  ui::SetEngineHooks(std::move(hooks));
}

}  // namespace

EngineResumePhases::EngineResumePhases() { SetSessionEndHooks(true); }

EngineResumePhases::~EngineResumePhases() { SetSessionEndHooks(false); }

bool EngineResumePhases::LoadResumeState() {
  ProjectDatabase();
  EnsureActionLog();
  if (!tessaly::LoadResumeState()) return false;
  // The saved language stays chosen, so no language choice sets the title again; a run suspended
  // a second time names the application in its resume command as the first one did.
  gRun.ui.AppTitle = GetVar(&ProjectDatabase(), "AppName", "Application");
  return true;
}

InstallState EngineResumePhases::GetInstallState() {
  return static_cast<InstallState>(static_cast<int>(ProjectDatabase().InstallState));
}

void EngineResumePhases::SetInstallState(InstallState state) {
  ProjectDatabase().InstallState = static_cast<TxoInstallState>(static_cast<int>(state));
}

void EngineResumePhases::ClearInstallStateData() { ProjectDatabase().InstallStateData.clear(); }

void EngineResumePhases::WriteResumeCommand() { WriteCommand(); }

}  // namespace tessaly
