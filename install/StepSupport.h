// What the item steps share: the per-item plug-in events and the step's error box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tessaly/plugin.h"

namespace tessaly {

class TInstallActions;

// The item kinds of the item events (include/tessaly/plugin.h).
enum class ItemStep : uint16_t {
  kRegistry = TESSALY_ITEM_REGISTRY,
  kIni = TESSALY_ITEM_INI,
  kShortcuts = TESSALY_ITEM_SHORTCUTS,
  kServers = TESSALY_ITEM_SERVERS,
  kFonts = TESSALY_ITEM_FONTS,
  kProgramRuns = TESSALY_ITEM_PROGRAM_RUNS,
};

// A text's address in an item record; the record is valid while the text lives unchanged.
inline tessaly_address_t TextAddress(const std::string& text) {
  return reinterpret_cast<tessaly_address_t>(text.c_str());
}

// EV_BEFOREPROCESSITEM with the item's record, to the plug-ins until one answers non-zero: true
// when a plug-in takes the item over, so that the step passes it by.
bool PluginTakesItem(ItemStep step, const void* record);
// EV_AFTERPROCESSITEM with the item's record, to every plug-in.
void ItemProcessed(ItemStep step, const void* record);

// The message of a failure that stops a step, shown as the action log shows its own.
void ShowStepError(const TInstallActions& actions, std::string_view text);

}  // namespace tessaly
