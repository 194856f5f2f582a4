#include "install/Environment.h"

#include <set>
#include <vector>

#include "install/Autoexec.h"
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
