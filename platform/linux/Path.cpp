#include "platform/Path.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Codepage.h"
#include "platform/Machine.h"
#include "platform/ShortName.h"
#include "platform/linux/FolderIndex.h"
#include "platform/linux/HostEntry.h"

namespace tessaly::host {

namespace {

// ---------------------------------------------------------------------------------------------
// Text of Windows paths. The work is done on UTF-8 text: in a double-byte code page the second byte
// of a character may be 0x5C, the backslash, and must not split a name.

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool StartsWithDrive(std::string_view path) { return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':'; }


// "\\?\C:\x" and the native "\??\C:\x" name the same file as "C:\x".
std::string_view WithoutDevicePrefix(std::string_view path) {
  if (path.size() >= 6 && (path.substr(0, 4) == "\\\\?\\" || path.substr(0, 4) == "\\??\\") &&
      StartsWithDrive(path.substr(4))) {
    return path.substr(4);
  }
  return path;
}

// The segments of `text` between separators; empty segments (doubled separators) are dropped.
void AppendSegments(std::vector<std::string>& segments, std::string_view text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (end > start) segments.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

bool IsAllDots(std::string_view segment) {
  return std::all_of(segment.begin(), segment.end(), [](char c) { return c == '.'; });
}

// Windows' rules for the names in a path: "." stays, ".." climbs (never above the root); a name
// followed by a separator loses one trailing dot; the last name, when the path does not end in a
// separator, loses all trailing dots and spaces. Names made only of three or more dots are kept.
std::vector<std::string> NormaliseSegments(const std::vector<std::string>& segments, bool endsWithSeparator) {
  std::vector<std::string> out;
  for (size_t i = 0; i < segments.size(); ++i) {
    std::string segment = segments[i];
    if (segment == ".") continue;
    if (segment == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    const bool last = i + 1 == segments.size() && !endsWithSeparator;
    if (!IsAllDots(segment)) {
      if (last) {
        while (!segment.empty() && (segment.back() == '.' || segment.back() == ' ')) segment.pop_back();
      } else if (segment.back() == '.') {
        segment.pop_back();
      }
    }
    if (!segment.empty()) out.push_back(std::move(segment));
  }
  return out;
}

// A parsed absolute path: its root ("C:\" or "\\server\share\") and its names.
struct AbsolutePath {
  std::string root;
  std::vector<std::string> names;
};

std::string Join(const AbsolutePath& path, bool trailingSeparator) {
  std::string out = path.root;
  for (size_t i = 0; i < path.names.size(); ++i) {
    if (i > 0) out += '\\';
    out += path.names[i];
  }
  if (trailingSeparator && !path.names.empty()) out += '\\';
  return out;
}

// Splits a path that starts with a root. "\\server\share\rest" keeps server and share in its root.
AbsolutePath SplitRooted(std::string_view path) {
  AbsolutePath result;
  if (StartsWithDrive(path)) {
    result.root = std::string(path.substr(0, 2)) + "\\";
    AppendSegments(result.names, path.substr(2));
    return result;
  }
  // UNC: the first two names belong to the root.
  std::vector<std::string> segments;
  AppendSegments(segments, path);
  result.root = "\\\\";
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i < 2) {
      result.root += segments[i] + "\\";
    } else {
      result.names.push_back(segments[i]);
    }
  }
  return result;
}

// The directory SetCurrentDirectory chose, for the machine it was chosen on. A machine opened later
// starts again from the host's current directory, as a new process on it would.
struct CurrentDirectoryState {
  std::mutex mutex;
  std::string path;  // ANSI; empty while the host's is taken
  std::string machine;
};

CurrentDirectoryState& CurrentState() {
  static CurrentDirectoryState state;
  return state;
}

std::string HostCurrentDirectory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return "/";
  return buffer;
}

// The normalised absolute Windows path, in UTF-8.
std::string FullPathUtf8(std::string_view utf8) {
  std::string path(utf8);
  if (path.empty()) return path;
  std::replace(path.begin(), path.end(), '/', '\\');
  // Device paths are taken literally, as Windows does.
  if (path.rfind("\\\\?\\", 0) == 0 || path.rfind("\\\\.\\", 0) == 0) return path;

  const bool trailing = IsSeparator(path.back());
  std::vector<std::string> segments;
  AbsolutePath base;
  if (StartsWithDrive(path) && path.size() > 2 && IsSeparator(path[2])) {
    base = SplitRooted(path);
    segments = std::move(base.names);
    base.names.clear();
  } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    base = SplitRooted(path);
    segments = std::move(base.names);
    base.names.clear();
  } else {
    const AbsolutePath current = SplitRooted(AnsiToUtf8(CurrentDirectory()));
    if (StartsWithDrive(path)) {
      // "D:name" is relative to the current directory when that is on D:, else to D:'s root.
      const bool sameDrive = StartsWithDrive(current.root) && AnsiUpper(path[0]) == AnsiUpper(current.root[0]);
      base.root = sameDrive ? current.root : path.substr(0, 2) + "\\";
      if (sameDrive) segments = current.names;
      AppendSegments(segments, std::string_view(path).substr(2));
    } else if (IsSeparator(path[0])) {
      base.root = current.root;  // "\name": the root of the current drive
      AppendSegments(segments, path);
    } else {
      base.root = current.root;
      segments = current.names;
      AppendSegments(segments, path);
    }
  }
  base.names = NormaliseSegments(segments, trailing);
  return Join(base, trailing);
}

// ---------------------------------------------------------------------------------------------
// Host side.

std::string JoinHost(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

bool EntryExists(const std::string& hostPath) {
  struct stat info {};
  return ::lstat(hostPath.c_str(), &info) == 0;
}

bool IsHostFolder(const std::string& hostPath) {
  struct stat info {};
  return ::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The host entry of `folder` that an 8.3 name stands for, when one of its long names has it as
// its made-up short name.
std::optional<std::string> FindByShortName(const std::string& folder, std::string_view ansiName) {
  const auto entries = FolderIndex::ReadFolder(folder);
  std::vector<std::string> ansiNames;
  ansiNames.reserve(entries.size());
  for (const auto& entry : entries) ansiNames.push_back(entry.second);
  const std::vector<std::string> shortNames = AssignShortNames(ansiNames);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (AnsiSameText(shortNames[i], ansiName)) return entries[i].first;
  }
  return std::nullopt;
}

// The host name of the entry of `folder` that the Windows name `utf8Name` means when its exact
// spelling does not exist: the first one equal under ANSI upper-casing, else the long name whose
// short name it is. `folderInfo` is the folder's stat, just taken.
std::optional<std::string> FindOtherSpelling(const std::string& folder, const struct stat& folderInfo,
                                             const std::string& utf8Name) {
  const std::string ansiName = Utf8ToAnsi(utf8Name);
  if (std::optional<std::string> found = FolderIndex::Find(folder, folderInfo, AnsiUpper(ansiName))) return found;
  if (IsMangledShortName(ansiName)) return FindByShortName(folder, ansiName);
  return std::nullopt;
}

// The same, the exact name first.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& utf8Name) {
  if (EntryExists(JoinHost(folder, utf8Name))) return utf8Name;
  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) return std::nullopt;
  return FindOtherSpelling(folder, folderInfo, utf8Name);
}

// A Windows path with a drive, for mapping: the drive's host folder and the names below it in
// UTF-8, joined by "/" ("" for the drive's root).
struct DrivePath {
  std::string target;
  std::string names;
};

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether FullPathName would leave the path as it is: "X:\" and ASCII names between single
// backslashes, none ending in a dot or a space ("." and ".." among them), perhaps one trailing
// backslash. Nearly every path the engine resolves is one, and is mapped without splitting.
bool IsPlainDrivePath(std::string_view path) {
  if (path.size() < 3 || !StartsWithDrive(path) || path[2] != '\\' || !IsAscii(path)) return false;
  if (path.find('/') != std::string_view::npos) return false;
  for (size_t start = 3; start < path.size();) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end == start || path[end - 1] == '.' || path[end - 1] == ' ') return false;
    start = end + 1;
  }
  return true;
}

std::optional<DrivePath> SplitDrivePath(std::string_view windowsPath) {
  DrivePath result;
  std::string_view rest;
  std::string full;
  if (IsPlainDrivePath(windowsPath)) {
    rest = windowsPath.substr(3);
  } else {
    full = FullPathUtf8(AnsiToUtf8(WithoutDevicePrefix(windowsPath)));
    if (!StartsWithDrive(full) || full.size() < 3 || full[2] != '\\') return std::nullopt;
    rest = std::string_view(full).substr(3);
    windowsPath = full;
  }
  result.target = DriveTarget(windowsPath[0]);
  if (result.target.empty()) return std::nullopt;
  if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  result.names.assign(rest.begin(), rest.end());
  std::replace(result.names.begin(), result.names.end(), '\\', '/');
  return result;
}

bool LstatInto(HostEntry& entry) {
  entry.exists = ::lstat(entry.path.c_str(), &entry.linkInfo) == 0;
  return entry.exists;
}

// Name by name from the drive's folder, for paths whose folder does not exist as spelled.
HostEntry ResolveEachName(const DrivePath& path) {
  std::vector<std::string> names;
  AppendSegments(names, path.names);
  HostEntry entry;
  entry.path = path.target;
  for (size_t i = 0; i < names.size(); ++i) {
    if (std::optional<std::string> found = FindEntry(entry.path, names[i])) {
      entry.path = JoinHost(entry.path, *found);
      continue;
    }
    // Nothing below a missing name can exist: the rest keeps the spelling it was given.
    for (size_t j = i; j < names.size(); ++j) entry.path = JoinHost(entry.path, names[j]);
    return entry;
  }
  LstatInto(entry);
  return entry;
}

HostEntry ResolveNames(const DrivePath& path) {
  HostEntry entry;
  entry.path = path.names.empty() ? path.target : JoinHost(path.target, path.names);
  if (LstatInto(entry) || path.names.empty()) return entry;

  // Most misses are a new name in a folder that exists as spelled: one more stat settles that, and
  // the folder's index (checked against that stat) says whether the name exists in another case.
  const size_t slash = path.names.rfind('/');
  const std::string name = path.names.substr(slash == std::string::npos ? 0 : slash + 1);
  std::string folder = entry.path.substr(0, entry.path.size() - name.size() - 1);
  if (folder.empty()) folder = "/";
  struct stat parentInfo {};
  if (::stat(folder.c_str(), &parentInfo) != 0 || !S_ISDIR(parentInfo.st_mode)) return ResolveEachName(path);
  if (const std::optional<std::string> found = FindOtherSpelling(folder, parentInfo, name)) {
    HostEntry other;
    other.path = JoinHost(folder, *found);
    if (LstatInto(other)) return other;
    // The index named an entry that is gone: it was removed behind the layer's back. The name as
    // given is the one to create, and the index is read again when next needed.
    FolderIndex::NoteRemoved(other.path);
  }
  return entry;
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

std::string CanonicalHostPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return {};
  return buffer;
}

std::string ResolvedHostPath(std::string_view windowsPath) {
  const std::optional<std::string> host = HostPath(windowsPath);
  return host ? CanonicalHostPath(*host) : std::string();
}

std::optional<HostEntry> ResolveHostEntry(std::string_view windowsPath) {
  const std::optional<DrivePath> path = SplitDrivePath(windowsPath);
  if (!path) return std::nullopt;
  return ResolveNames(*path);
}

std::optional<std::string> HostPath(std::string_view windowsPath) {
  std::optional<HostEntry> entry = ResolveHostEntry(windowsPath);
  if (!entry) return std::nullopt;
  return std::move(entry->path);
}

std::optional<std::string> HostFolderPath(std::string_view windowsFolder) {
  std::string folder(windowsFolder);
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  std::optional<std::string> host = HostPath(folder);
  if (host && (host->empty() || host->back() != '/')) *host += '/';
  return host;
}

std::string WindowsFolderFromHost(std::string_view hostFolder) {
  while (hostFolder.size() > 1 && hostFolder.back() == '/') hostFolder.remove_suffix(1);
  std::string folder = WindowsPathFromHost(hostFolder);
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

void NoteCreatedOutsideLayer(const std::string& hostPath) { FolderIndex::NoteAdded(hostPath); }

bool FolderHolds(std::string_view folder, std::string_view path) {
  const std::string resolvedFolder = ResolvedHostPath(folder);
  const std::string resolvedPath = ResolvedHostPath(path);
  return !resolvedFolder.empty() && !resolvedPath.empty() && IsInsideFolder(resolvedPath, resolvedFolder);
}

bool FolderHoldsMachine(std::string_view folder) {
  const std::string target = ResolvedHostPath(folder);
  if (target.empty()) return false;
  const std::string machine = MachineFolder();
  for (const std::string& kept : {machine, machine + "/dosdevices"}) {
    const std::string resolved = CanonicalHostPath(kept);
    if (!resolved.empty() && IsInsideFolder(resolved, target)) return true;
  }
  return false;
}

std::string PathFromOutside(std::string_view ansiPath) {
  if (ansiPath.empty()) return {};
  if (ansiPath.front() == '/') return WindowsPathFromHost(AnsiToUtf8(ansiPath));
  return FullPathName(ansiPath);
}

std::string WindowsPathFromHost(std::string_view hostPath) {
  std::string absolute(hostPath);
  if (absolute.empty() || absolute[0] != '/') absolute = HostCurrentDirectory() + "/" + absolute;
  absolute = NormalHostPath(absolute);

  // The deepest drive that holds the path; a drive's folder may also be reached through links.
  char bestDrive = 0;
  size_t bestLength = 0;
  std::string bestFolder;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const std::string target = DriveTarget(letter);
    if (target.empty()) continue;
    for (const std::string& folder : {target, CanonicalHostPath(target)}) {
      if (folder.empty() || !IsInsideFolder(absolute, folder)) continue;
      const size_t length = folder == "/" ? 0 : folder.size();
      if (bestDrive == 0 || length > bestLength) {
        bestDrive = letter;
        bestLength = length;
        bestFolder = folder;
      }
    }
  }
  std::string rest = absolute.substr(bestDrive == 0 || bestFolder == "/" ? 0 : bestFolder.size());
  std::replace(rest.begin(), rest.end(), '/', '\\');
  if (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
  const char drive = bestDrive == 0 ? 'Z' : static_cast<char>(bestDrive - 'a' + 'A');
  return std::string{drive, ':', '\\'} + Utf8ToAnsi(rest);
}

std::string RunningProgramPath(std::string_view argument0) {
  if (const char* setupProgram = std::getenv(kSetupProgramVariable);
      setupProgram != nullptr && setupProgram[0] == '/') {
    return WindowsPathFromHost(setupProgram);
  }
  char program[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program);
  if (length > 0 && static_cast<size_t>(length) < sizeof program) {
    return WindowsPathFromHost(std::string_view(program, static_cast<size_t>(length)));
  }
  return WindowsPathFromHost(argument0);
}

std::string FullPathName(std::string_view windowsPath) {
  if (IsPlainDrivePath(windowsPath)) return std::string(windowsPath);
  return Utf8ToAnsi(FullPathUtf8(AnsiToUtf8(windowsPath)));
}

std::string CurrentDirectory() {
  CurrentDirectoryState& state = CurrentState();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.path.empty() && state.machine == MachineFolder()) return state.path;
  }
  // Until the engine sets one, the host's current directory is the engine's, seen through the
  // machine's drives.
  return WindowsPathFromHost(HostCurrentDirectory());
}

bool SetCurrentDirectory(std::string_view windowsPath) {
  if (windowsPath.empty()) return false;
  std::string full = FullPathName(windowsPath);
  const std::optional<std::string> host = HostPath(full);
  if (!host || !IsHostFolder(*host)) return false;
  if (full.size() > 3 && full.back() == '\\') full.pop_back();
  CurrentDirectoryState& state = CurrentState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.path = std::move(full);
  state.machine = MachineFolder();
  return true;
}

std::string ShortPathName(std::string_view windowsPath) {
  const std::optional<DrivePath> path = SplitDrivePath(windowsPath);
  if (!path) return {};
  const std::string full = FullPathName(WithoutDevicePrefix(windowsPath));
  std::string out = full.substr(0, 3);
  std::string resolved = path->target;
  if (!EntryExists(resolved)) return {};
  std::vector<std::string> names;
  AppendSegments(names, path->names);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const std::optional<std::string> found = FindEntry(resolved, name);
    if (!found) return {};
    const std::string ansiName = Utf8ToAnsi(name);
    std::string shortName;
    if (IsValidShortName(ansiName)) {
      shortName = ansiName;  // already short: kept as it was written
    } else {
      const auto entries = FolderIndex::ReadFolder(resolved);
      std::vector<std::string> ansiNames;
      ansiNames.reserve(entries.size());
      size_t self = entries.size();
      for (size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].first == *found) self = k;
        ansiNames.push_back(entries[k].second);
      }
      if (self == entries.size()) return {};
      shortName = AssignShortNames(ansiNames)[self];
    }
    resolved = JoinHost(resolved, *found);
    if (i > 0) out += '\\';
    out += shortName;
  }
  if (!path->names.empty() && full.back() == '\\') out += '\\';
  return out;
}

}  // namespace tessaly::host
