// What the item steps share: the items' conditions, the per-item plug-in events and the step's
// error box.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "database/XOClasses.h"
#include "support/SetupLog.h"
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

// Whether an item's condition holds. A condition that cannot be evaluated (an expression or
// expansion error) fails the run with the error's own text and the item it belongs to: "The
// condition of <what> cannot be evaluated: <the error's text>". `describe` names the item ("the
// shortcut \"Demo\""); it is called only then.
template <class Describe>
bool ItemConditionHolds(const TxoConditionObject& item, Describe describe);

[[noreturn]] void RaiseItemConditionError(std::string_view what, const std::runtime_error& error);

template <class Describe>
bool ItemConditionHolds(const TxoConditionObject& item, Describe describe) {
  try {
    const bool holds = item.CheckCondition();
    if (!holds && SetupLogOpen()) {
      LogItem(describe(), "skipped: its condition \"" + item.Condition + "\" does not hold");
    }
    return holds;
  } catch (const std::runtime_error& error) {
    RaiseItemConditionError(describe(), error);
  }
}

// "<kind> \"<name>\"", as the item condition errors name items.
std::string NamedItem(std::string_view kind, std::string_view name);

// The message of a failure that stops a step, shown as the action log shows its own.
void ShowStepError(const TInstallActions& actions, std::string_view text);

}  // namespace tessaly
