#include "engine/phases/EnginePluginPhases.h"

#include "engine/phases/PhaseSupport.h"

namespace tessaly {

namespace {

constexpr const char* kPlugins = "loading the installer's plug-ins";

}  // namespace

bool EnginePluginPhases::LoadPlugins(size_t) { PhaseUnavailable(kPlugins); }
intptr_t EnginePluginPhases::Broadcast(uint32_t, intptr_t, intptr_t, Delivery) { return 0; }
intptr_t EnginePluginPhases::BroadcastByName(std::string_view, intptr_t, intptr_t, Delivery) {
  return 0;
}
void EnginePluginPhases::UnloadAllPlugins() {}

}  // namespace tessaly
