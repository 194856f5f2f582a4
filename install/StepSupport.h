// What the item steps share: the per-item plug-in events and the step's error box.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessaly {

class TInstallActions;

// The item kinds of the item events (include/tessaly/plugin.h).
enum class ItemStep : uint16_t { kRegistry = 1, kIni = 2, kServers = 4, kFonts = 5 };

// EV_BEFOREPROCESSITEM with the item's record, to the plug-ins until one answers non-zero: true
// when a plug-in takes the item over, so that the step passes it by.
bool PluginTakesItem(ItemStep step, const void* record);
// EV_AFTERPROCESSITEM with the item's record, to every plug-in.
void ItemProcessed(ItemStep step, const void* record);

// The message of a failure that stops a step, shown as the action log shows its own.
void ShowStepError(const TInstallActions& actions, std::string_view text);

}  // namespace tessaly
