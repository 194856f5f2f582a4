// The engine's plug-in phases: the run's plug-in host (SetupRun::PluginHost), from the loading of
// the main package's plug-ins to their unloading in the finishing steps.
//
// While the host lives it is connected to the rest of the engine: the main window performs the
// broadcasts of other threads and asks it for the window that owns the engine's boxes, and every
// change of a feature's selection or of the install type reaches the plug-ins as
// EV_FEATURESTATECHANGED and EV_INSTALLTYPECHANGED. Before the first load and after the unloading
// no plug-in answers a broadcast.
#pragma once

#include "engine/phases/PluginPhases.h"

namespace tessaly {

class SetupRun;

class EnginePluginPhases final : public PluginPhases {
 public:
  explicit EnginePluginPhases(SetupRun& run) : run_(run) {}
  ~EnginePluginPhases();
  EnginePluginPhases(const EnginePluginPhases&) = delete;
  EnginePluginPhases& operator=(const EnginePluginPhases&) = delete;

  bool LoadPlugins(size_t packageIndex) override;
  intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t param2,
                     Delivery delivery) override;
  intptr_t BroadcastByName(std::string_view name, intptr_t param1, intptr_t param2,
                           Delivery delivery) override;
  void UnloadAllPlugins() override;

 private:
  void StartHost();
  void StopHost();

  SetupRun& run_;
};

}  // namespace tessaly
