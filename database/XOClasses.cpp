#include "database/XOClasses.h"

#include "platform/Codepage.h"

namespace tessaly {

bool ConditionsEnabled = false;
TConditionEvaluator ConditionEvaluator;

TXMLObjectPtr<TxoMainDatabase> MainDatabase;
TXMLObjectPtr<TxoSilentSettings> SilentSettings;

void CreateDatabaseGlobals() {
  MainDatabase = TXMLObject::Create<TxoMainDatabase>(nullptr);
  SilentSettings = TXMLObject::Create<TxoSilentSettings>(nullptr);
}

void FreeDatabaseGlobals() {
  MainDatabase.reset();
  SilentSettings.reset();
}

bool TxoConditionObject::CheckCondition() const {
  if (!ConditionsEnabled || Condition.empty() || !ConditionEvaluator) return true;
  return ConditionEvaluator(Condition);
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
