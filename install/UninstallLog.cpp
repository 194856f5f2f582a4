/*
 * Writes the uninstall log's entries. A section code is masked to its low seven bits and mapped to
 * a section name. Each key goes through UninstallLogKey and must then pass IsUninstallLogKey.
 * Section and value have their line breaks turned into "||" before the INI cache writes them. The
 * run and assembly sections number their entries from counters that move only after a write
 * succeeds, and every refused or failed write to a writable log adds one to failures_.
 */
#include "install/UninstallLog.h"

#include <array>
#include <string>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "install/Uninstaller.h"
#include "support/RegIni.h"
#include "support/StrUtils.h"

namespace tessaly {

namespace {

// Indexed by section code, so the order must match the UninstallSection enum: index 9 is
// "PreRunApp" and index 11 is "SharedAssemblies".
constexpr std::array<std::string_view, kUninstallSectionCount> kSectionNames = {
    "CopyFiles", "AddReg",     "AddIni",  "Shortcuts",        "CreateDirs",
    "CreateKeys", "RegServers", "RegFonts", "SharedFiles",     "PreRunApp",
    "RunApp",     "SharedAssemblies", "EnvVars"};

// What IsLogged reads a key with: no value written by the log can be it, since "=" is where a
// line's key ends.
constexpr std::string_view kAbsent = "=";

}  // namespace

std::string_view UninstallSectionName(int code) {
  // Example: code 0x83 masks to 3, which is "Shortcuts"; code 0x7F masks to 127, past the table,
  // so the name is empty.
  const int index = code & kUninstallSectionMask;
  return index < kUninstallSectionCount ? kSectionNames[static_cast<size_t>(index)]
                                        : std::string_view();
}

std::string UninstallLogText(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      result += "||";
      // A CR followed by LF is one break: "a\r\nb" becomes "a||b", not "a||||b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      result += c;
    }
  }
  return result;
}

bool IsUninstallLogKey(std::string_view key) {
  // An empty key would erase the section; "=" would move the rest of the key into the value; a
  // line starting with ";" is a comment and one starting with "[" may read as a section header.
  return !key.empty() && key.find('=') == std::string_view::npos && key.front() != ';' &&
         key.front() != '[';
}

void TUninstallLog::WriteEntry(int code, std::string_view key, std::string_view value) {
  const std::string_view section = UninstallSectionName(code);
  if (!section.empty()) WriteSectionEntry(section, key, value);
}

bool TUninstallLog::WriteSectionEntry(std::string_view section, std::string_view key,
                                      std::string_view value) {
  if (!Writable()) return false;
  const std::string logKey = UninstallLogKey(key);
  // The section is checked in its written form too, since a section name holding "=" or starting
  // with "[" would break its header line in the same way.
  if (!IsUninstallLogKey(logKey) || !IsUninstallLogKey(UninstallLogText(section)) ||
      !IniWriteString(path_, UninstallLogText(section), logKey, UninstallLogText(value))) {
    ++failures_;
    return false;
  }
  return true;
}

bool TUninstallLog::IsLogged(int code, std::string_view key) const {
  const std::string_view section = UninstallSectionName(code);
  if (!Writable() || section.empty()) return false;
  const std::string logKey = UninstallLogKey(key);
  if (!IsUninstallLogKey(logKey)) return false;
  // Reading with the "=" default tells an absent key apart from one whose value is empty.
  return IniReadString(path_, section, logKey, kAbsent) != kAbsent;
}

bool TUninstallLog::WriteRunEntry(int code, std::string_view value) {
  const int index = code & kUninstallSectionMask;
  if (index != kLogPreRunApp && index != kLogRunApp) return false;
  // Both run sections number their entries from the one runCounter_, so a PreRunApp entry and a
  // RunApp entry take different numbers.
  if (!WriteSectionEntry(kSectionNames[static_cast<size_t>(index)], std::to_string(runCounter_),
                         value)) {
    return false;
  }
  ++runCounter_;
  return true;
}

bool TUninstallLog::WriteAssemblyEntry(std::string_view value) {
  if (!WriteSectionEntry(kSectionNames[kLogSharedAssemblies], std::to_string(assemblyCounter_),
                         value)) {
    return false;
  }
  ++assemblyCounter_;
  return true;
}

bool TUninstallLog::AddLogRecord(std::string_view section, std::string_view line,
                                 TXMLObject& scope) {
  if (!enabled_) return false;
  const std::string expandedSection = ExpandVars(&scope, section);
  const std::string expandedLine = ExpandVars(&scope, line);
  const auto [key, value] = SplitNameValue(expandedLine);
  return WriteSectionEntry(expandedSection, key, value);
}

}  // namespace tessaly
