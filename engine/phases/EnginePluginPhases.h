// The engine's plug-in phases. No plug-in can be loaded in this build: loading says so, and with
// nothing loaded no plug-in answers a broadcast and there is nothing to unload.
#pragma once

#include "engine/phases/PluginPhases.h"

namespace tessaly {

class EnginePluginPhases final : public PluginPhases {
 public:
  bool LoadPlugins(size_t packageIndex) override;
  intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t param2,
                     Delivery delivery) override;
  intptr_t BroadcastByName(std::string_view name, intptr_t param1, intptr_t param2,
                           Delivery delivery) override;
  void UnloadAllPlugins() override;
};

}  // namespace tessaly
