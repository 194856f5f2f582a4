/*
 * Sends the per-item plug-in events and builds the item steps' error texts. Each event carries the
 * item kind, shifted into the high word of its first parameter, and the record's address as its
 * second. A condition error is rethrown with the item named in its text.
 */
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
  // Any non-zero result of the broadcast counts as a plug-in having taken the item.
  return CurrentPluginEvents().Broadcast(EV_BEFOREPROCESSITEM, StepParam(step), RecordParam(record),
                                         false) != 0;
}

void ItemProcessed(ItemStep step, const void* record) {
  CurrentPluginEvents().Broadcast(EV_AFTERPROCESSITEM, StepParam(step), RecordParam(record), true);
}

void RaiseItemConditionError(std::string_view what, const std::runtime_error& error) {
  throw std::runtime_error("The condition of " + std::string(what) + " cannot be evaluated: " +
                           error.what());
}

std::string NamedItem(std::string_view kind, std::string_view name) {
  return std::string(kind) + " \"" + std::string(name) + "\"";
}

void ShowStepError(const TInstallActions& actions, std::string_view text) {
  CompleteServices(actions.Services).showError(text);
}

}  // namespace tessaly
