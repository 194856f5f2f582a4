#include "database/XOClasses.h"

#include <atomic>

#include "platform/Codepage.h"

namespace tessaly {

bool ConditionsEnabled = false;

namespace {

// Installed and removed on the main thread while no worker runs; read by every thread.
std::atomic<const TConditionEvaluator*> gConditionEvaluator{nullptr};

}  // namespace

const TConditionEvaluator* InstallConditionEvaluator(const TConditionEvaluator* evaluator) {
  return gConditionEvaluator.exchange(evaluator, std::memory_order_acq_rel);
}

const TConditionEvaluator* InstalledConditionEvaluator() {
  return gConditionEvaluator.load(std::memory_order_acquire);
}

bool TxoConditionObject::CheckCondition() const {
  if (!ConditionsEnabled || Condition.empty()) return true;
  const TConditionEvaluator* evaluator = InstalledConditionEvaluator();
  if (evaluator == nullptr || !*evaluator) return true;
  return (*evaluator)(Condition);
}

bool TxoVariable::CanSave(const TXMLTag& /*tag*/) const { return !BuiltIn; }

TxoVariable* TxoVariables::FindByName(std::string_view name) const {
  return static_cast<TxoVariable*>(FindFirstByKey(name, [](const TXMLObject& item) {
    const auto& variable = static_cast<const TxoVariable&>(item);
    return variable.VarType != TxoVarType::vtEnvVar && variable.CheckCondition();
  }));
}

bool TxoVariables::SameItem(const TXMLObject& a, const TXMLObject& b) const {
  const auto* first = dynamic_cast<const TxoVariable*>(&a);
  const auto* second = dynamic_cast<const TxoVariable*>(&b);
  return first && second && host::AnsiSameText(first->Name(), second->Name()) &&
         first->Condition == second->Condition;
}

void TxoComponent::SetID(std::string id) {
  if (id == id_) return;
  if (Name.empty()) Name = id;
  SetKey(id_, std::move(id));
}

TxoFileInfo* TxoFileInfos::FindByName(std::string_view name) const {
  return static_cast<TxoFileInfo*>(FindByProp("Name", name, false));
}

TxoPackage* TxoPackages::FindByFileName(std::string_view fileName) const {
  return static_cast<TxoPackage*>(FindByProp("FileName", fileName, false));
}

std::string TxoPluginSimpleConfig::GetParam(std::string_view group, std::string_view param,
                                            std::string_view fallback) const {
  const auto* found = static_cast<const TxoParamGroup*>(FindByProp("Name", group, false));
  if (!found) return std::string(fallback);
  const auto* value = static_cast<const TxoParam*>(found->FindByProp("Name", param, false));
  return value ? value->Value : std::string(fallback);
}

std::vector<std::string> TxoPluginSimpleConfig::GetGroupNames() const {
  std::vector<std::string> names;
  names.reserve(Count());
  for (const TxoParamGroup& group : *this) names.push_back(group.Name);
  return names;
}

std::vector<std::string> TxoPluginSimpleConfig::GetParamNames(std::string_view group) const {
  std::vector<std::string> names;
  const auto* found = static_cast<const TxoParamGroup*>(FindByProp("Name", group, false));
  if (!found) return names;
  for (const TxoParam& param : *found) names.push_back(param.Name);
  return names;
}

}  // namespace tessaly
