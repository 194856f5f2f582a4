/*
 * Answers about the running machine for setup: its Windows family, the temporary folder, free disk
 * space, special folders, administrator rights and a restart. The temporary folder comes from the
 * TMP or TEMP values of the user's and then the machine's environment in the registry, with the
 * folder variables expanded. Free space accounts for the old disk-free call, and special folders
 * are looked up by index in a fixed table.
 */
#include "support/SystemUtils.h"

#include <iterator>
#include <optional>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "platform/Shutdown.h"
#include "platform/SystemInfo.h"
#include "support/FileNames.h"
#include "support/FileUtils.h"
#include "support/OSVersion.h"

namespace tessaly {

namespace {

struct SpecialFolderEntry {
  int csidl;
  std::optional<int> fallback;
};

// SpecialFolder's index is the position in this table, so the order must not change: index 0 is
// the desktop, and index 10, the common Start menu, falls back to the user's own.
constexpr SpecialFolderEntry kSpecialFolders[] = {
    {host::Csidl::kDesktopDirectory, std::nullopt},
    {host::Csidl::kFonts, std::nullopt},
    {host::Csidl::kNetHood, std::nullopt},
    {host::Csidl::kPersonal, std::nullopt},
    {host::Csidl::kPrograms, std::nullopt},
    {host::Csidl::kRecent, std::nullopt},
    {host::Csidl::kSendTo, std::nullopt},
    {host::Csidl::kStartMenu, std::nullopt},
    {host::Csidl::kStartup, std::nullopt},
    {host::Csidl::kTemplates, std::nullopt},
    {host::Csidl::kCommonStartMenu, host::Csidl::kStartMenu},
    {host::Csidl::kCommonPrograms, host::Csidl::kPrograms},
    {host::Csidl::kCommonStartup, host::Csidl::kStartup},
    {host::Csidl::kCommonDesktopDirectory, host::Csidl::kDesktopDirectory},
};

constexpr std::string_view kSystemEnvironment =
    "System\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Only string and expandable string values count; the data is cut at its first zero, and an empty
// value counts as absent so that the search moves on to the next name.
std::optional<std::string> ReadEnvironmentString(host::RootKey root, std::string_view key,
                                                 std::string_view name) {
  const auto value = host::Registry::QueryValue(root, key, name);
  if (!value || (value->type != host::RegType::kSz && value->type != host::RegType::kExpandSz)) {
    return std::nullopt;
  }
  std::string text = value->data.substr(0, value->data.find('\0'));
  if (text.empty()) return std::nullopt;
  return text;
}

std::string ReplaceVariable(std::string text, std::string_view name, std::string_view value) {
  // The search resumes after the inserted value, so a value holding the name is not expanded
  // again.
  for (size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += value.size()) {
    text.replace(at, name.size(), value);
  }
  return text;
}

// The variables a temporary folder's setting is written with, as Windows expands them.
std::string ExpandFolderVariables(std::string folder) {
  const std::string windows = host::SpecialFolderPath(host::Csidl::kWindows);
  const std::string desktop = host::SpecialFolderPath(host::Csidl::kDesktopDirectory);
  // The profile is taken as the folder holding the desktop folder, without its trailing backslash.
  const std::string profile = RemoveBackslash(ExtractFilePath(desktop));
  folder = ReplaceVariable(std::move(folder), "%USERPROFILE%", profile);
  folder = ReplaceVariable(std::move(folder), "%SystemRoot%", windows);
  return ReplaceVariable(std::move(folder), "%windir%", windows);
}

// Windows 95 before OSR2 (build 1111) has only GetDiskFreeSpaceA, whose answer stops at 2 GB.
bool HasOnlyOldDiskFreeCall() {
  const TOSVersion version = GetOSVersion();
  return (version.Kind == osWin32s || version.Kind == osWin95) && version.Build < 1111;
}

// "C:\" for any path on drive C:.
std::string DriveRoot(std::string_view path) {
  const std::string full = host::FullPathName(path);
  // A full path without a drive letter, such as a network path, is returned whole.
  return full.size() >= 2 && full[1] == ':' ? full.substr(0, 2) + "\\" : full;
}

}  // namespace

// The Windows version is read from the open machine on each call (these calls are rare), so the
// answers follow the machine even when a process opens another one.
bool IsWindows9x() {
  const uint8_t kind = GetOSVersion().Kind;
  return kind == osWin95 || kind == osWin98 || kind == osWinMe;
}

std::string GetTempPath() {
  const std::pair<host::RootKey, std::string_view> sources[] = {
      {host::RootKey::kCurrentUser, "Environment"},
      {host::RootKey::kLocalMachine, kSystemEnvironment},
  };
  // The order is the user's TMP, the user's TEMP, the machine's TMP, then the machine's TEMP; the
  // first non-empty one wins.
  for (const auto& [root, key] : sources) {
    for (const char* name : {"TMP", "TEMP"}) {
      if (auto folder = ReadEnvironmentString(root, key, name)) {
        return AddBackslash(ExpandFolderVariables(std::move(*folder)));
      }
    }
  }
  // With none of them set, the Windows folder is used.
  return AddBackslash(host::SpecialFolderPath(host::Csidl::kWindows));
}

uint64_t DiskFreeKB(std::string_view path) {
  if (!DirExists(path)) return 0;
  // On Windows 9x the query goes to the drive's root rather than to the folder itself.
  const auto bytes = host::FreeBytesAvailable(IsWindows9x() ? DriveRoot(path) : std::string(path));
  if (!bytes) return 0;
  constexpr uint64_t kOldCallLimit = 0x7FFFFFFF;
  // The cap is applied before the division by 1024, so 5 GB free on the old call reports 2097151
  // KB.
  return (HasOnlyOldDiskFreeCall() && *bytes > kOldCallLimit ? kOldCallLimit : *bytes) / 1024;
}

std::string SpecialFolder(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kSpecialFolders))) return {};
  const SpecialFolderEntry& entry = kSpecialFolders[index];
  std::string folder = host::SpecialFolderPath(entry.csidl);
  if (folder.empty() && entry.fallback) folder = host::SpecialFolderPath(*entry.fallback);
  return folder;
}

// Every user on Windows 9x counts as an administrator.
bool IsAdmin() { return IsWindows9x() || host::IsUserAdmin(); }

// On NT the shutdown privilege would be enabled first; a machine folder has no privileges to hold.
bool RestartComputer(int mode) {
  uint32_t flags = host::EWX_REBOOT;
  // Mode 1 adds forcing; any other mode is a plain reboot.
  if (mode == 1) flags |= host::EWX_FORCE;
  return host::ExitWindows(flags);
}

}  // namespace tessaly
