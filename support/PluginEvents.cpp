/*
 * Keeps the plug-in event sink that broadcasts go to. Until one is installed, or after null is
 * set, a silent default answers every broadcast with 0 and reports that it reaches no plug-in.
 */
#include "support/PluginEvents.h"

#include <atomic>

namespace tessaly {

namespace {

class NoPlugins final : public PluginEvents {
 public:
  intptr_t Broadcast(uint32_t, intptr_t, intptr_t, bool) override { return 0; }
  intptr_t BroadcastByName(std::string_view, intptr_t, intptr_t, bool) override { return 0; }
  bool Reaches() const override { return false; }
};

NoPlugins gNoPlugins;
std::atomic<PluginEvents*> gInstalled{nullptr};

}  // namespace

PluginEvents& CurrentPluginEvents() {
  PluginEvents* installed = gInstalled.load(std::memory_order_acquire);
  return installed ? *installed : gNoPlugins;
}

void SetPluginEvents(PluginEvents* events) { gInstalled.store(events, std::memory_order_release); }

}  // namespace tessaly
