#include "install/Environment.h"

#include <set>
#include <vector>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "install/Autoexec.h"
#include "install/Actions.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "support/FileUtils.h"
#include "support/OSVersion.h"
#include "support/RegIni.h"
#include "support/StrUtils.h"

namespace tessaly {

namespace {

// Read from the open machine at each call, so that the answer follows the machine a process
// opened (tests open many).
bool IsWindows9x() {
  const uint8_t kind = GetOSVersion().Kind;
  return kind == osWin95 || kind == osWin98 || kind == osWinMe;
}

bool HoldsLineEnd(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Calls onEntry(std::string) for each entry of a ";" list, trimmed, leaving out empty ones.
template <typename OnEntry>
void ForEachListEntry(std::string_view list, OnEntry&& onEntry) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string entry = Trim(list.substr(start, end - start));
    start = end + 1;
    if (!entry.empty()) onEntry(std::move(entry));
  }
}

std::string AutoexecText() {
  return host::ReadWholeFile(kAutoexecFile).value_or(std::string());
}

bool SetAutoexecVariable(std::string_view name, std::string_view value) {
  if (!IsAutoexecAssignment(name, value)) return false;
  const bool exists = host::FileExists(kAutoexecFile);
  if (!exists && value.empty()) return true;  // nothing to remove
  std::string text;
  if (exists) {
    std::optional<std::string> read = host::ReadWholeFile(kAutoexecFile);
    if (!read) return false;  // never replace a file that could not be read
    text = std::move(*read);
  }
  return host::ReplaceFileAtomically(kAutoexecFile, RewriteAutoexec(text, name, value));
}

bool SetUserEnvironmentValue(std::string_view name, std::string_view value) {
  if (value.empty()) {
    return !RegPathValueExists(kUserEnvironmentKey, name) ||
           RegPathDeleteValue(kUserEnvironmentKey, name);
  }
  // A value that refers to other variables (%USERPROFILE%\bin) stays expandable, or it would
  // stop working.
  if (RegPathValueType(kUserEnvironmentKey, name) == host::RegType::kExpandSz) {
    std::string data(value);
    data.push_back('\0');
    return RegPathWriteRaw(kUserEnvironmentKey, name, host::RegType::kExpandSz, data);
  }
  return RegPathWriteString(kUserEnvironmentKey, name, value);
}

}  // namespace

std::string NormalizeList(std::string_view name, std::string_view list) {
  const bool shortPaths = host::AnsiSameText(name, "PATH") && IsWindows9x();
  std::set<std::string> seen;  // upper-cased entries
  std::string result;
  ForEachListEntry(list, [&](std::string entry) {
    if (shortPaths) entry = ShortPath(entry);
    if (!seen.insert(host::AnsiUpper(entry)).second) return;
    if (!result.empty()) result.push_back(';');
    result.append(entry);
  });
  return result;
}

bool SetEnvironment(std::string_view name, std::string_view value) {
  if (name.empty() || name.find('=') != std::string_view::npos || HoldsLineEnd(name) ||
      HoldsLineEnd(value)) {
    return false;
  }
  return IsWindows9x() ? SetAutoexecVariable(name, value) : SetUserEnvironmentValue(name, value);
}

std::optional<std::string> EnvironmentValue(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::optional<std::string> value;
  if (IsWindows9x()) {
    value = AutoexecValue(AutoexecText(), name);
  } else if (RegPathValueExists(kUserEnvironmentKey, name)) {
    value = RegPathReadText(kUserEnvironmentKey, name, "");
  }
  if (value && value->empty()) value.reset();
  return value;
}

}  // namespace tessaly

namespace tessaly {

namespace {

// The entries of a list in its normal form that `list` does not hold (without regard to case).
std::string EntriesNotIn(std::string_view normalized, std::string_view list) {
  std::set<std::string> present;
  ForEachListEntry(list, [&](std::string entry) { present.insert(host::AnsiUpper(entry)); });
  std::string result;
  ForEachListEntry(normalized, [&](std::string entry) {
    if (present.count(host::AnsiUpper(entry)) > 0) return;
    if (!result.empty()) result.push_back(';');
    result.append(entry);
  });
  return result;
}

// One variable of the step; false when it cannot be set.
bool ApplyVariable(TXMLObject& scope, TxoMainDatabase& database, const TxoVariable& variable,
                   TInstallActions& actions) {
  const std::string name = ExpandVars(&scope, variable.Name());
  std::string value = ExpandVars(&scope, variable.Value);
  // The value the variable had, of the expanded name: rollback sets it back, and a variable
  // named through a reference must not be restored as a different one.
  const std::string previous = EnvironmentValue(name).value_or(std::string());
  if (variable.Flags.Has(TxoFlag::flDontOverwrite) && !previous.empty()) return true;
  const bool addPath = variable.Flags.Has(TxoFlag::flAddPath);
  if (addPath) {
    value = NormalizeList(name, value);
    if (value.empty()) return true;
  }
  TInstallEnvVar& action = actions.AddAction<TInstallEnvVar>();
  action.Log = !variable.Flags.Has(TxoFlag::flDontLog);
  action.Name = name;
  action.Value = value;
  action.OldValue = previous;
  action.AddPath = addPath;
  if (addPath) {
    // The uninstaller takes these entries out of the list again: only those that were not in it
    // before, or it would take the user's own entries with them.
    action.Value = EntriesNotIn(value, previous);
    if (action.Value.empty()) action.Log = false;
  }
  if (addPath) {
    std::string merged = previous;
    if (!merged.empty() && merged.back() != ';') merged.push_back(';');
    value = NormalizeList(name, merged + value);
  }
  if (!SetEnvironment(name, value)) return false;
  SetVarBool(&database, "Reboot", true);
  return true;
}

bool ApplyVariables(TXMLObject& scope, TxoMainDatabase& database, const TxoVariables& variables,
                    TInstallActions& actions) {
  for (const TxoVariable& variable : variables) {
    if (variable.VarType != TxoVarType::vtEnvVar || !variable.CheckCondition()) continue;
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
