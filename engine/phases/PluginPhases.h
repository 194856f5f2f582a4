// The sequence's view of the plug-in host: loading the plug-ins of a package, sending them events,
// unloading them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessaly {

// How a broadcast is delivered: to every plug-in, or until the first one answers non-zero.
enum class Delivery { kToAll, kUntilAnswered };

class PluginPhases {
 public:
  virtual bool LoadPlugins(size_t packageIndex) = 0;  // false: it has shown its message
  virtual intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t param2,
                             Delivery delivery) = 0;
  virtual intptr_t BroadcastByName(std::string_view name, intptr_t param1, intptr_t param2,
                                   Delivery delivery) = 0;
  virtual void UnloadAllPlugins() = 0;

 protected:
  // Its implementations are held by value and never deleted through the interface.
  ~PluginPhases() = default;
};

}  // namespace tessaly
