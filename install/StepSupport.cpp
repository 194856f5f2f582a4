#include "install/StepSupport.h"

#include "install/Actions.h"
#include "support/PluginEvents.h"
#include "tessaly/plugin.h"

namespace tessaly {

namespace {

// The item kind travels in the high word of the events' first parameter.
intptr_t StepParam(ItemStep step) { return static_cast<intptr_t>(step) << 16; }

intptr_t RecordParam(const void* record) { return reinterpret_cast<intptr_t>(record); }

}  // namespace

bool PluginTakesItem(ItemStep step, const void* record) {
  return CurrentPluginEvents().Broadcast(EV_BEFOREPROCESSITEM, StepParam(step), RecordParam(record),
                                         false) != 0;
}

void ItemProcessed(ItemStep step, const void* record) {
  CurrentPluginEvents().Broadcast(EV_AFTERPROCESSITEM, StepParam(step), RecordParam(record), true);
}

void ShowStepError(const TInstallActions& actions, std::string_view text) {
  CompleteServices(actions.Services).showError(text);
}

}  // namespace tessaly
