// One run of the setup program and everything it owns.
//
// The setup program's main makes one, before RunEngine, and the engine's phases receive it by
// reference (EnginePhases); each subsystem's functions take the part they work on. The members
// carry the names the engine has always given these objects.
//
// What a subsystem cannot be handed (the database layer's condition checks, the plug-ins' service
// entry points, the main window's procedure) is installed for the run's lifetime and removed when
// it ends: the condition evaluator here, the plug-in host by itself, the window hooks by the window
// that answers with them. The state groups of gRun (support/RunState.h) belong to the run as well;
// a run starts them fresh, and Reset makes everything fresh again.
#pragma once

#include <memory>

#include "database/XOClasses.h"
#include "expr/EngineEvalEnvironment.h"
#include "expr/Evaluator.h"
#include "install/Actions.h"
#include "install/UninstallLog.h"
#include "support/RunLock.h"
#include "support/RunState.h"
#include "ui/MainWnd.h"

namespace tessaly {

class TPluginHost;

class SetupRun {
 public:
  SetupRun();
  // Unloads the plug-ins that are still loaded and removes what the run installed.
  ~SetupRun();
  SetupRun(const SetupRun&) = delete;
  SetupRun& operator=(const SetupRun&) = delete;

  // Everything back to a run that has not started: for tests, which run many engines in one
  // process. Not while the installation's worker runs.
  void Reset();

  // The project database of the run ends with it; a phase of the same run after it meets an empty
  // one, as the action log does.
  void FreeProjectDatabase();

  // Held by the installation's worker while it runs and by every plug-in service call: what
  // both reach (the database, the evaluator, the uninstall log, the plug-in host's tables) is
  // never used by two threads at once. It outlives everything below.
  RunLock Lock;
  // The run's state groups: paths, flags, message-box settings, languages.
  RunState& State = gRun;
  TXMLObjectPtr<TxoMainDatabase> MainDatabase;
  TXMLObjectPtr<TxoSilentSettings> SilentSettings;
  // The installer's evaluator over MainDatabase; ConditionEvaluator is it as the database's
  // condition hook.
  EngineEvalEnvironment EvaluatorEnvironment{MainDatabase};
  std::unique_ptr<TxoEvaluator> Evaluator;
  TConditionEvaluator ConditionEvaluator;
  // With the engine's error boxes and the machine's environment as its services.
  TXMLObjectPtr<TInstallActions> InstallActions;
  TUninstallLog UninstallLog;
  // What the main window answers with; set by the phases that own the work behind each hook.
  ui::EngineHooks WindowHooks;
  // From the loading of the main package's plug-ins to their unloading.
  std::unique_ptr<TPluginHost> PluginHost;

 private:
  void MakeObjects();
  void ReleaseObjects();

  const TConditionEvaluator* replacedEvaluator_ = nullptr;
};

}  // namespace tessaly
