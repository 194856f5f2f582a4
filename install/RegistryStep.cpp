#include "install/RegistryStep.h"

#include <optional>
#include <string>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "install/Actions.h"
#include "install/StepSupport.h"
#include "support/RegIni.h"
#include "support/StrUtils.h"

namespace tessaly {

namespace {

struct RegItem {
  std::string key;
  std::string param;
  std::string value;
};

RegItem Expand(TXMLObject& scope, const TxoReg& item) {
  return {ExpandVars(&scope, item.Key), ExpandVars(&scope, item.Param),
          ExpandVars(&scope, item.Value)};
}

TessalyRegistryItem RecordOf(const RegItem& texts, const TxoReg& item) {
  return {TextAddress(texts.key), TextAddress(texts.param), TextAddress(texts.value),
          static_cast<int32_t>(item.ParamType), static_cast<int32_t>(item.Action)};
}

bool WriteValue(const RegItem& texts, TxoRegType type) {
  switch (type) {
    case TxoRegType::rtStr:
      return RegPathWriteString(texts.key, texts.param, texts.value);
    case TxoRegType::rtInt:
      return RegPathWriteInteger(texts.key, texts.param, StrToIntDef(texts.value, 0));
    case TxoRegType::rtBin:
      return RegPathWriteHex(texts.key, texts.param, texts.value);
    case TxoRegType::rtMStr:
      return RegPathWriteMultiText(texts.key, texts.param, texts.value);
  }
  return false;
}

// What a value holds, for rollback: its type and its bytes.
struct OldValue {
  uint32_t type = 0;
  std::string data;
};

OldValue ReadOldValue(const RegItem& texts) {
  return {RegPathValueType(texts.key, texts.param),
          RegPathReadBinary(texts.key, texts.param).value_or(std::string())};
}

// Recorded before the change is made: on Windows the value changes at once, and a run killed
// right after must find it in its journal. A value of the user's that is overwritten or removed
// has its record on the disk first.
void RecordChange(TInstallActions& actions, const RegItem& texts, bool log,
                  std::optional<OldValue> old) {
  TInstallReg& action = actions.AddAction<TInstallReg>();
  action.Log = log;
  action.Key = texts.key;
  action.Param = texts.param;
  if (old) action.SetOldValue(old->type, old->data);
  actions.WriteAhead(old.has_value());
}

// A removed value is recorded as a change of an existing value, so that rollback writes it back;
// it is never the uninstaller's to remove.
void Remove(const RegItem& texts, bool valueExists, TInstallActions& actions) {
  if (texts.param.empty()) {
    if (RegPathKeyExists(texts.key)) RegPathDeleteKey(texts.key, false);
    return;
  }
  if (!valueExists) return;
  RecordChange(actions, texts, false, ReadOldValue(texts));
  RegPathDeleteValue(texts.key, texts.param);
}

enum class Outcome { kDone, kLeft, kFailed };

Outcome Add(const RegItem& texts, const TxoReg& item, bool valueExists, TInstallActions& actions) {
  if (valueExists && item.Flags.Has(TxoFlag::flDontOverwrite)) return Outcome::kLeft;
  const bool log = !item.Flags.Has(TxoFlag::flDontLog);
  actions.ForceRegKey(texts.key, log);
  std::optional<OldValue> old;
  if (valueExists) old = ReadOldValue(texts);
  RecordChange(actions, texts, log, std::move(old));
  if (!WriteValue(texts, item.ParamType)) {
    ShowStepError(actions, kRegistryErrorMessage);
    return Outcome::kFailed;
  }
  return Outcome::kDone;
}

}  // namespace

bool ApplyRegistry(TXMLObject& scope, const TxoComponent& component, TInstallActions& actions) {
  for (const TxoReg& item : component.Registry) {
    const bool holds = ItemConditionHolds(item, [&] {
      return item.Param.empty() ? NamedItem("the registry key", item.Key)
                                : NamedItem("the registry value", item.Param) + " of \"" + item.Key + "\"";
    });
    if (!holds) continue;
    RegItem texts = Expand(scope, item);
    TessalyRegistryItem record = RecordOf(texts, item);
    if (PluginTakesItem(ItemStep::kRegistry, &record)) continue;
    // A plug-in may have changed variables while it handled the event.
    texts = Expand(scope, item);
    record = RecordOf(texts, item);
    const bool valueExists = RegPathValueExists(texts.key, texts.param);
    if (item.Action == TxoAction::acRemove) {
      Remove(texts, valueExists, actions);
    } else {
      const Outcome outcome = Add(texts, item, valueExists, actions);
      if (outcome == Outcome::kFailed) return false;
      if (outcome == Outcome::kLeft) continue;
    }
    ItemProcessed(ItemStep::kRegistry, &record);
  }
  return true;
}

}  // namespace tessaly
