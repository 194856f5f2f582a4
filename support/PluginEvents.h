// How the subsystems below the plug-in host reach the plug-ins: the package search, the launch
// conditions, the installation steps' item events and version conflicts. The plug-in host installs
// itself here when it starts; until then, and in tools that load no plug-ins, every event reaches
// nobody and answers 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessaly {

class PluginEvents {
 public:
  // `toAll` false: the plug-ins in load order until one answers non-zero. The result is the last
  // answer, 0 when no plug-in was called. Any thread may call; handlers run on the main thread.
  virtual intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t param2, bool toAll) = 0;
  // The same for a message known by name; the name is registered when new.
  virtual intptr_t BroadcastByName(std::string_view name, intptr_t param1, intptr_t param2,
                                   bool toAll) = 0;

 protected:
  // Installed by reference and never deleted through the interface.
  ~PluginEvents() = default;
};

PluginEvents& CurrentPluginEvents();
// Installs `events` (not owned; it must outlive its installation); null restores the silent default.
void SetPluginEvents(PluginEvents* events);

}  // namespace tessaly
