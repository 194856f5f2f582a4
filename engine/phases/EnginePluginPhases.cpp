/*
 * Keeps the run's plug-in host alive from the first LoadPlugins until StopHost. StartHost builds
 * the host from the run's database, evaluator, uninstall log and lock, then points the main
 * window's hooks and the database's selection events at it. StopHost unloads the plug-ins, clears
 * each of those connections and only then destroys the host, so nothing keeps calling into a
 * destroyed host. Broadcasts made while no host exists answer 0.
 */
#include "engine/phases/EnginePluginPhases.h"

#include <exception>

#include "database/XOClasses.h"
#include "engine/SetupRun.h"
#include "engine/phases/PhaseSupport.h"
#include "plugins/PlugImpl.h"
#include "ui/MainWnd.h"
#include "ui/MessageBoxes.h"

namespace tessaly {

namespace {

void ConnectSelectionEvents(TxoMainDatabase& database) {
  // Each feature change goes to every plug-in (last argument true), with a pointer into the
  // feature's ID text as the first parameter and its state as the second.
  database.OnFeatureChanged = [](TxoFeature& feature) {
    CurrentPluginEvents().Broadcast(EV_FEATURESTATECHANGED,
                                    reinterpret_cast<intptr_t>(feature.ID().c_str()),
                                    feature.State(), true);
  };
  database.OnInstallTypeChanged = [](TxoInstallType& type) {
    CurrentPluginEvents().Broadcast(EV_INSTALLTYPECHANGED,
                                    reinterpret_cast<intptr_t>(type.ID().c_str()), 0, true);
  };
}

}  // namespace

EnginePluginPhases::~EnginePluginPhases() {
  // The catch is required: a destructor that let StopHost's rethrown failure escape would
  // terminate the program.
  try {
    StopHost();
  } catch (...) {
    // The sequence unloads the plug-ins in its finishing steps, where failures are reported.
  }
}

void EnginePluginPhases::StartHost() {
  const PluginHostContext context{.database = ProjectDatabase(run_),
                                  .evaluator = *run_.Evaluator,
                                  .evaluatorEnvironment = run_.EvaluatorEnvironment,
                                  .uninstallLog = run_.UninstallLog,
                                  .runLock = run_.Lock};
  run_.PluginHost =
      std::make_unique<TPluginHost>(context, PluginHostServices{.errorBox = &ui::ErrorBoxCaption});
  TPluginHost& host = *run_.PluginHost;
  // These lambdas capture the host by reference, which is why StopHost must clear them before
  // resetting the host.
  run_.WindowHooks.broadcast = [&host](const BroadcastRequest& request) {
    return host.BroadcastRequested(request);
  };
  run_.WindowHooks.calcFunction = [&host](CalcFunctionRequest& request) {
    host.CalcFunctionRequested(request);
  };
  run_.WindowHooks.activePluginWindow = [&host] { return host.ActiveWindow(); };
  ConnectSelectionEvents(ProjectDatabase(run_));
}

// The host is disconnected and gone also when a plug-in's unloading raised; that is raised after.
void EnginePluginPhases::StopHost() {
  if (!run_.PluginHost) return;
  std::exception_ptr failure;
  try {
    run_.PluginHost->UnloadAll();
  } catch (...) {
    failure = std::current_exception();
  }
  TxoMainDatabase& database = ProjectDatabase(run_);
  database.OnFeatureChanged = nullptr;
  database.OnInstallTypeChanged = nullptr;
  run_.WindowHooks.broadcast = nullptr;
  run_.WindowHooks.calcFunction = nullptr;
  run_.WindowHooks.activePluginWindow = nullptr;
  run_.PluginHost.reset();
  if (failure) std::rethrow_exception(failure);
}

bool EnginePluginPhases::LoadPlugins(size_t packageIndex) {
  // The first load creates the host and later packages reuse it; a load after UnloadAllPlugins
  // starts a new host.
  if (!run_.PluginHost) StartHost();
  return run_.PluginHost->LoadPlugins(ProjectPackage(run_, packageIndex));
}

intptr_t EnginePluginPhases::Broadcast(uint32_t event, intptr_t param1, intptr_t param2,
                                       Delivery delivery) {
  if (!run_.PluginHost) return 0;
  // Only kToAll passes true to the host; kUntilAnswered passes false.
  return run_.PluginHost->Broadcast(event, param1, param2, delivery == Delivery::kToAll);
}

intptr_t EnginePluginPhases::BroadcastByName(std::string_view name, intptr_t param1,
                                             intptr_t param2, Delivery delivery) {
  if (!run_.PluginHost) return 0;
  return run_.PluginHost->BroadcastByName(name, param1, param2, delivery == Delivery::kToAll);
}

void EnginePluginPhases::UnloadAllPlugins() { StopHost(); }

}  // namespace tessaly
