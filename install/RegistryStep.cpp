#include "install/RegistryStep.h"

#include <string>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "install/InstallActions.h"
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

TRegItemRecord RecordOf(const RegItem& texts, const TxoReg& item) {
  return {reinterpret_cast<tessaly_address_t>(texts.key.c_str()),
          reinterpret_cast<tessaly_address_t>(texts.param.c_str()),
          reinterpret_cast<tessaly_address_t>(texts.value.c_str()),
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

void Remove(const RegItem& texts, bool valueExists) {
  if (!texts.param.empty()) {
    if (valueExists) RegPathDeleteValue(texts.key, texts.param);
  } else if (RegPathKeyExists(texts.key)) {
    RegPathDeleteKey(texts.key, false);
  }
}

enum class Outcome { kDone, kLeft, kFailed };

Outcome Add(const RegItem& texts, const TxoReg& item, bool valueExists, TInstallActions& actions) {
  if (valueExists && item.Flags.Has(TxoFlag::flDontOverwrite)) return Outcome::kLeft;
  const bool log = !item.Flags.Has(TxoFlag::flDontLog);
  actions.ForceRegKey(texts.key, log);
  uint32_t oldType = 0;
  std::string oldValue;
  if (valueExists) {
    oldType = RegPathValueType(texts.key, texts.param);
    oldValue = RegPathReadText(texts.key, texts.param, "");
  }
  if (!WriteValue(texts, item.ParamType)) {
    ShowStepError(kRegistryErrorMessage);
    return Outcome::kFailed;
  }
  TInstallReg& action = actions.AddAction<TInstallReg>();
  action.Log = log;
  action.Key = texts.key;
  action.Param = texts.param;
  if (valueExists) {
    action.Existed = true;
    action.OldType = static_cast<int32_t>(oldType);
    action.OldValue = std::move(oldValue);
  }
  return Outcome::kDone;
}

}  // namespace

bool ApplyRegistry(TXMLObject& scope, const TxoComponent& component, TInstallActions& actions) {
  for (const TxoReg& item : component.Registry) {
    if (!item.CheckCondition()) continue;
    RegItem texts = Expand(scope, item);
    TRegItemRecord record = RecordOf(texts, item);
    if (PluginTakesItem(ItemStep::kRegistry, &record)) continue;
    // A plug-in may have changed variables while it handled the event.
    texts = Expand(scope, item);
    record = RecordOf(texts, item);
    const bool valueExists = RegPathValueExists(texts.key, texts.param);
    if (item.Action == TxoAction::acRemove) {
      Remove(texts, valueExists);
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
