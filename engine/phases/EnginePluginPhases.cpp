#include "engine/phases/EnginePluginPhases.h"

#include <exception>

#include "database/XOClasses.h"
#include "engine/phases/PhaseSupport.h"
#include "plugins/PlugImpl.h"
#include "ui/MainWnd.h"
#include "ui/MessageBoxes.h"

namespace tessaly {

namespace {

void ConnectSelectionEvents(TxoMainDatabase& database) {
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

intptr_t BroadcastRequested(const BroadcastRequest& request) {
  TPluginHost* host = CurrentPluginHost();
  return host ? host->BroadcastRequested(request) : 0;
}

host::WindowHandle ActivePluginWindow() {
  TPluginHost* host = CurrentPluginHost();
  return host ? host->ActiveWindow() : 0;
}

}  // namespace

EnginePluginPhases::EnginePluginPhases() = default;

EnginePluginPhases::~EnginePluginPhases() {
  try {
    StopHost();
  } catch (...) {
    // The sequence unloads the plug-ins in its finishing steps, where failures are reported.
  }
}

void EnginePluginPhases::StartHost() {
  host_ = std::make_unique<TPluginHost>(PluginHostServices{.errorBox = &ui::ErrorBoxCaption});
  ui::EngineHooks hooks = ui::GetEngineHooks();
  hooks.broadcast = &BroadcastRequested;
  hooks.activePluginWindow = &ActivePluginWindow;
  ui::SetEngineHooks(std::move(hooks));
  ConnectSelectionEvents(ProjectDatabase());
}

// The host is disconnected and gone also when a plug-in's unloading raised; that is raised after.
void EnginePluginPhases::StopHost() {
  if (!host_) return;
  std::exception_ptr failure;
  try {
    host_->UnloadAll();
  } catch (...) {
    failure = std::current_exception();
  }
  if (MainDatabase) {
    MainDatabase->OnFeatureChanged = nullptr;
    MainDatabase->OnInstallTypeChanged = nullptr;
  }
  ui::EngineHooks hooks = ui::GetEngineHooks();
  hooks.broadcast = nullptr;
  hooks.activePluginWindow = nullptr;
  ui::SetEngineHooks(std::move(hooks));
  host_.reset();
  if (failure) std::rethrow_exception(failure);
}

bool EnginePluginPhases::LoadPlugins(size_t packageIndex) {
  if (!host_) StartHost();
  return host_->LoadPlugins(ProjectPackage(packageIndex));
}

intptr_t EnginePluginPhases::Broadcast(uint32_t event, intptr_t param1, intptr_t param2,
                                       Delivery delivery) {
  if (!host_) return 0;
  return host_->Broadcast(event, param1, param2, delivery == Delivery::kToAll);
}

intptr_t EnginePluginPhases::BroadcastByName(std::string_view name, intptr_t param1,
                                             intptr_t param2, Delivery delivery) {
  if (!host_) return 0;
  return host_->BroadcastByName(name, param1, param2, delivery == Delivery::kToAll);
}

void EnginePluginPhases::UnloadAllPlugins() { StopHost(); }

}  // namespace tessaly
