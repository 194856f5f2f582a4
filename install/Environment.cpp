#include "install/Environment.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "install/Autoexec.h"
#include "install/Actions.h"
#include "install/StepSupport.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "support/FileUtils.h"
#include "support/RegIni.h"
#include "support/StrUtils.h"
#include "support/SystemUtils.h"

namespace tessaly {

namespace {

bool HoldsLineEnd(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The list form: each entry trimmed, in its short form with `shortPaths`, empty ones and repeats
// (without regard to case) left out.
std::string ListForm(std::string_view list, bool shortPaths) {
  std::set<std::string> seen;  // upper-cased entries
  std::string result;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string entry = Trim(list.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    if (shortPaths) entry = ShortPath(entry);
    if (!seen.insert(host::AnsiUpper(entry)).second) continue;
    if (!result.empty()) result.push_back(';');
    result.append(entry);
  }
  return result;
}

std::string AutoexecText() {
  return host::ReadWholeFile(kAutoexecFile).value_or(std::string());
}

bool SetAutoexecVariable(std::string_view name, std::string_view value) {
  if (!IsAutoexecAssignment(name, value)) return false;
  std::optional<std::string> text = host::ReadWholeFile(kAutoexecFile);
  if (!text) {
    if (host::FileExists(kAutoexecFile)) return false;  // never replace what could not be read
    if (value.empty()) return true;                     // nothing to remove
    text.emplace();
  }
  return host::ReplaceFileAtomically(kAutoexecFile, RewriteAutoexec(*text, name, value));
}

bool SetUserEnvironmentValue(std::string_view name, std::string_view value) {
  if (value.empty()) {
    return !RegPathValueExists(kUserEnvironmentKey, name) ||
           RegPathDeleteValue(kUserEnvironmentKey, name);
  }
  // A value that refers to other variables (%USERPROFILE%\bin) stays expandable, or it would
  // stop working.
  const uint32_t type = RegPathValueType(kUserEnvironmentKey, name) == host::RegType::kExpandSz
                            ? host::RegType::kExpandSz
                            : host::RegType::kSz;
  std::string data(value);
  data.push_back('\0');
  return RegPathWriteRaw(kUserEnvironmentKey, name, type, data);
}

}  // namespace

std::string NormalizeList(std::string_view name, std::string_view list) {
  return ListForm(list, host::AnsiSameText(name, "PATH") && IsWindows9x());
}

bool SetEnvironment(std::string_view name, std::string_view value) {
  if (name.empty() || name.find('=') != std::string_view::npos || HoldsLineEnd(name) ||
      HoldsLineEnd(value)) {
    return false;
  }
  return IsWindows9x() ? SetAutoexecVariable(name, value) : SetUserEnvironmentValue(name, value);
}

std::string EnvironmentValue(std::string_view name) {
  if (name.empty()) return std::string();
  if (IsWindows9x()) return AutoexecValue(AutoexecText(), name).value_or(std::string());
  return RegPathReadText(kUserEnvironmentKey, name, "");
}

namespace {

// One variable of the step; false when it cannot be set.
bool ApplyVariable(TXMLObject& scope, TxoMainDatabase& database, const TxoVariable& variable,
                   TInstallActions& actions) {
  const std::string name = ExpandVars(&scope, variable.Name());
  std::string value = ExpandVars(&scope, variable.Value);
  // The value the variable had, of the expanded name: rollback sets it back, and a variable
  // named through a reference must not be restored as a different one.
  const std::string previous = EnvironmentValue(name);
  if (variable.Flags.Has(TxoFlag::flDontOverwrite) && !previous.empty()) return true;
  const bool addPath = variable.Flags.Has(TxoFlag::flAddPath);
  std::string added = value;
  if (addPath) {
    const std::string entries = NormalizeList(name, value);
    if (entries.empty()) return true;
    // The list form keeps the first of each entry in order, so the merged list is the previous
    // one's list form followed by the entries that it did not hold. Only those are recorded: the
    // uninstaller takes them out again, and must not take the user's own entries with them.
    const std::string before = NormalizeList(name, previous);
    value = NormalizeList(name, previous + ";" + entries);
    added = value.substr(std::min(value.size(), before.empty() ? 0 : before.size() + 1));
  }
  TInstallEnvVar& action = actions.AddAction<TInstallEnvVar>();
  action.Log = !variable.Flags.Has(TxoFlag::flDontLog) && !(addPath && added.empty());
  action.Name = name;
  action.Value = std::move(added);
  action.OldValue = previous;
  action.AddPath = addPath;
  actions.WriteAhead(!previous.empty());
  if (!SetEnvironment(name, value)) return false;
  SetVarBool(&database, "Reboot", true);
  return true;
}

bool ApplyVariables(TXMLObject& scope, TxoMainDatabase& database, const TxoVariables& variables,
                    TInstallActions& actions) {
  for (const TxoVariable& variable : variables) {
    if (variable.VarType != TxoVarType::vtEnvVar) continue;
    const bool holds = ItemConditionHolds(
        variable, [&] { return NamedItem("the environment variable", variable.Name()); });
    if (!holds) continue;
    if (!ApplyVariable(scope, database, variable, actions)) return false;
  }
  return true;
}

}  // namespace

bool ApplyEnvironment(TxoMainDatabase& database, TInstallActions& actions) {
  // Rollback must undo these changes where they were made (autoexec.bat on Windows 9x).
  if (!actions.Services.setEnvironment) actions.Services.setEnvironment = SetEnvironment;
  if (!ApplyVariables(database, database, database.Variables, actions)) return false;
  for (TxoPackage& package : database.Packages) {
    if (!ApplyVariables(package, database, package.Variables, actions)) return false;
  }
  return true;
}

}  // namespace tessaly
