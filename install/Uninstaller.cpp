/*
 * Reads the uninstall log, checks it against the digest its installation registered, and undoes
 * what it lists. Parse builds case-insensitive sections in which a repeated key overwrites the
 * earlier value, and the entry parsers unpack run, registry and INI entries. Undo works through
 * the sections in a fixed order: first the PreRunApp programs and a started mark, then shortcuts,
 * fonts, servers, files, values, INI and environment entries, and empty folders and keys. Only
 * when nothing stayed unremoved do the registration, the uninstaller's own files and the RunApp
 * programs go. Every step writes to one UninstallReport.
 */
#include "install/Uninstaller.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>
#include <utility>

#include "packages/Haval.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/StringExtras.h"
#include "platform/WindowsConstants.h"
#include "support/FileNames.h"
#include "support/FileUtils.h"
#include "support/RegIni.h"
#include "support/ServerRegistration.h"
#include "support/StrUtils.h"
#include "support/SystemUtils.h"

namespace tessaly {

namespace {

constexpr char kSharedDllsKey[] = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs\\";
constexpr char kFontsKey9x[] = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts\\";
constexpr char kFontsKeyNT[] = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\";
constexpr char kUninstallKeyPrefix[] = "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\";
constexpr char kEnvironmentKey[] = "Environment";

// A drive's root ("C:\\") keeps its backslash: without it, it would name the drive's current folder.
std::string WithoutBackslashBelowRoot(std::string_view path) {
  // Example: "C:\" (three characters) stays as it is, while "C:\App\" loses its trailing
  // backslash.
  return path.size() > 3 ? RemoveBackslash(path) : std::string(path);
}

size_t Depth(std::string_view path) { return static_cast<size_t>(std::count(path.begin(), path.end(), '\\')); }

// Deepest first; among equals the later name first, so that "A\B" goes before "A" at any depth.
void SortDeepestFirst(std::vector<std::string>& paths) {
  std::vector<std::pair<std::string, size_t>> keyed;
  keyed.reserve(paths.size());
  // Upper-cased copies carry the original index, so the sort compares without case while the paths
  // keep their own spelling.
  for (size_t i = 0; i < paths.size(); ++i) keyed.emplace_back(host::AnsiUpper(paths[i]), i);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const size_t da = Depth(a.first), db = Depth(b.first);
    // Example: "C:\A\B" (depth 2) comes before "C:\A" (depth 1); at equal depth "C:\B" comes
    // before "C:\A".
    return da != db ? da > db : a.first > b.first;
  });
  std::vector<std::string> sorted;
  sorted.reserve(paths.size());
  for (const auto& [upper, index] : keyed) sorted.push_back(std::move(paths[index]));
  paths = std::move(sorted);
}

std::optional<int> ParseInteger(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Empty text, trailing non-digits such as "12x", or a value beyond int's range all give nullopt.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The text from `pos` up to `separator`; moves `pos` past the separator.
std::optional<std::string> FieldUpTo(std::string_view text, size_t& pos, std::string_view separator) {
  const size_t end = text.find(separator, pos);
  // A missing separator leaves pos unchanged.
  if (end == std::string_view::npos) return std::nullopt;
  std::string field(text.substr(pos, end - pos));
  pos = end + separator.size();
  return field;
}

// Answers, per path, whether a symbolic link lies on the way to it inside a guarded folder. The
// answers for folders are kept: a log of many files names the same folders again and again.
class LinkGuard {
 public:
  void Guard(std::string_view folder) {
    if (!folder.empty()) guarded_.insert(host::AnsiUpper(WithoutBackslashBelowRoot(folder)));
  }
  // The first linked folder on the way to `path`, or empty.
  std::string LinkOnTheWay(std::string_view path) {
    bool inside = false;
    // Stops at each backslash in turn, so every ancestor folder from the drive down is tested,
    // shallowest first.
    for (size_t pos = path.find('\\'); pos != std::string_view::npos; pos = path.find('\\', pos + 1)) {
      if (pos < 3) continue;  // the drive itself is the machine's own link
      const std::string folder(path.substr(0, pos));
      const std::string upper = host::AnsiUpper(folder);
      // Once a guarded folder is reached, it and every deeper folder on the path are tested for
      // links; folders above it never are.
      if (!inside) inside = guarded_.contains(upper);
      if (inside && IsLink(upper, folder)) return folder;
    }
    return {};
  }

 private:
  bool IsLink(const std::string& upper, const std::string& folder) {
    auto found = isLink_.find(upper);
    // The file system is asked about each folder once, and later paths reuse the cached answer.
    if (found == isLink_.end()) found = isLink_.emplace(upper, host::IsSymbolicLink(folder)).first;
    return found->second;
  }

  std::unordered_set<std::string> guarded_;
  std::unordered_map<std::string, bool> isLink_;
};

class Undo {
 public:
  Undo(const UninstallLogContents& log, const UninstallOptions& options) : log_(log), options_(options) {
    // The guarded folders are the log's own folder and each folder the installation created, so
    // links inside them stop removals.
    guard_.Guard(ExtractFilePath(options.logPath));
    for (const auto& entry : log.Section("CreateDirs")) guard_.Guard(entry.key);
  }

  UninstallReport Run() {
    // kUninstallStartedValue marks a run that got past the PreRunApp programs, so a rerun after an
    // unfinished run goes straight to removing.
    if (!Recorded(kUninstallStartedValue)) {
      // A checked program that fails stops everything before anything is removed.
      if (!RunPrograms("PreRunApp", true)) {
        report_.stoppedBeforeStart = true;
        return std::move(report_);
      }
      // They expect the whole application: the run that finishes this one must not start them again.
      if (!Record(kUninstallStartedValue) || !WriteRegistry()) return Unfinished();
    }
    RemoveShortcuts();
    RemoveFonts();
    UnregisterServers();
    RemoveFiles();
    RemoveRegistryValues();
    RemoveIniEntries();
    RemoveEnvironmentEntries();
    // Folders go before keys, and each list runs deepest first, so a parent is tried only after
    // its children.
    std::vector<std::string> folders = RemoveEmptyFolders(CreatedFolders());
    std::vector<std::string> keys = RemoveEmptyKeys(CreatedKeys(false));
    // Until all of that is gone and written, the registration and the log stay for the next run.
    if (!WriteRegistry() || unremoved_ > 0 || !RemoveRegistration()) return Unfinished();
    RemoveOwnFiles();
    // RunApp failures never stop the run, because this result is ignored.
    RunPrograms("RunApp", false);
    // The uninstaller and its log lived in folders that the first pass found in use.
    for (const std::string& folder : RemoveEmptyFolders(std::move(folders))) Note(Kind::kKept, folder, "not empty");
    for (const std::string& key : RemoveEmptyKeys(std::move(keys))) Note(Kind::kKept, key, "not empty");
    // A flush failure at this point only adds a note, since the registration is already gone.
    if (!host::Registry::Flush()) Note(Kind::kFailed, "the registry", "cannot be written");
    return std::move(report_);
  }

 private:
  using Kind = UninstallReport::Kind;

  void Done(std::string_view step, std::string_view item) {
    report_.done.push_back(std::string(step) + " " + std::string(item));
  }
  void Note(Kind kind, std::string what, std::string reason) {
    report_.notes.push_back({kind, std::move(what), std::move(reason)});
  }
  // A failure that leaves part of the application on the machine, which a later run may remove.
  void Unremoved(std::string what, std::string reason) {
    // Only this count, not kFailed notes in general, keeps the registration; a server that cannot
    // be unregistered is noted but does not block it.
    ++unremoved_;
    Note(Kind::kFailed, std::move(what), std::move(reason));
  }
  UninstallReport Unfinished() {
    report_.unfinished = true;
    return std::move(report_);
  }

  bool Recorded(const char* value) const {
    // Without a registration key nothing is ever recorded, so every run starts from the PreRunApp
    // programs.
    return !options_.registrationKey.empty() && !RegPathReadText(options_.registrationKey, value, "").empty();
  }
  bool Record(const char* value) {
    // Without a registration key, Record succeeds without writing anything.
    if (options_.registrationKey.empty() || RegPathWriteString(options_.registrationKey, value, "1")) return true;
    Unremoved(options_.registrationKey, "cannot be written");
    return false;
  }
  bool WriteRegistry() {
    if (host::Registry::Flush()) return true;
    Unremoved("the registry", "cannot be written");
    return false;
  }

  // Removes one file or link; `step` names it in the report.
  void RemoveFile(std::string_view step, const std::string& path) {
    // Checked first, so nothing beneath a linked folder inside a guarded folder is looked at any
    // further.
    if (const std::string link = guard_.LinkOnTheWay(path); !link.empty()) {
      Note(Kind::kFailed, path, "left alone: " + link + " is a symbolic link");
      return;
    }
    if (!host::FileExists(path) && !host::IsSymbolicLink(path)) {
      Note(Kind::kMissing, path, "already removed");
      return;
    }
    // A link goes as itself: clearing attributes would change what it points to.
    const bool deleted = host::IsSymbolicLink(path) ? host::DeleteFile(path) : DeleteFileForced(path);
    if (!deleted) {
      Unremoved(path, "cannot be deleted");
      return;
    }
    Done(step, path);
  }

  bool RunPrograms(std::string_view section, bool stopOnFailedCheck) {
    std::vector<std::pair<int, const UninstallLogContents::Entry*>> runs;
    for (const auto& entry : log_.Section(section)) {
      // Keys that are not numbers sort as 0; stable_sort keeps log order among entries with equal
      // numbers.
      runs.emplace_back(ParseInteger(entry.key).value_or(0), &entry);
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, entry] : runs) {
      const std::optional<UninstallRun> run = ParseUninstallRun(entry->value);
      if (!run) {
        Note(Kind::kFailed, std::string(section) + " " + entry->key, "not a program entry");
        continue;
      }
      // Only a program with check set can stop the PreRunApp pass; an unchecked program that fails
      // to start is noted and passed by.
      if (!RunProgram(*run) && stopOnFailedCheck && run->check) return false;
    }
    return true;
  }

  // False when the program could not start or, with check, ended with another code than 0.
  bool RunProgram(const UninstallRun& run) {
    if (!options_.silent && options_.showMessage && !run.message.empty()) {
      // The log stores line breaks as "||", and they become real ones for the message.
      options_.showMessage(ReplaceAll(run.message, "||", "\n"));
    }
    host::ShellExecuteResult started = host::ShellExecute("", run.commandLine, run.arguments, run.folder);
    if (!started.ok()) {
      Note(Kind::kFailed, run.commandLine, "cannot be started");
      return false;
    }
    Done("run", run.commandLine);
    // Without wait, or without a process handle, a successful start counts as success and the exit
    // code is not read.
    if (!run.wait || !started.process) return true;
    started.process->Wait(host::INFINITE);
    const uint32_t code = started.process->ExitCode();
    if (run.check && code != 0) {
      Note(Kind::kFailed, run.commandLine, "ended with exit code " + std::to_string(code));
      return false;
    }
    return true;
  }

  void RemoveShortcuts() {
    for (const auto& entry : log_.Section("Shortcuts")) RemoveFile("shortcut", entry.key);
  }

  void RemoveFonts() {
    // Fonts are registered under different keys on Windows 9x and NT, so the value is removed from
    // the key this system uses.
    const std::string key = IsWindows9x() ? kFontsKey9x : kFontsKeyNT;
    for (const auto& entry : log_.Section("RegFonts")) {
      // A value that is already gone counts neither as done nor as a failure.
      if (!RegPathValueExists(key, entry.key)) continue;
      if (RegPathDeleteValue(key, entry.key)) {
        Done("font", entry.key);
      } else {
        Unremoved("font " + entry.key, "cannot be unregistered");
      }
    }
  }

  void UnregisterServers() {
    for (const auto& entry : log_.Section("RegServers")) {
      // A missing server file is passed by without a note; a failed unregistration is noted as
      // kFailed but does not keep the registration.
      if (!host::FileExists(entry.key)) continue;
      if (UnregisterServer(entry.key)) {
        Done("server", entry.key);
      } else {
        Note(Kind::kFailed, entry.key, "cannot be unregistered as a server");
      }
    }
  }

  void RemoveFiles() {
    std::unordered_set<std::string> shared;
    // Upper-cased so that a shared file listed in CopyFiles with a different case is still left to
    // the shared-file pass.
    for (const auto& entry : log_.Section("SharedFiles")) shared.insert(host::AnsiUpper(entry.key));
    for (const auto& entry : log_.Section("CopyFiles")) {
      if (!shared.contains(host::AnsiUpper(entry.key))) RemoveFile("file", entry.key);
    }
    if (shared.empty()) return;
    // The uses are given back once: the record goes to the disk with the counts it changed.
    const bool released = Recorded(kSharedFilesReleasedValue);
    if (!released) Record(kSharedFilesReleasedValue);
    for (const auto& entry : log_.Section("SharedFiles")) RemoveSharedFile(entry.key, released);
  }

  // One use less; the file goes only with the last one, and in interactive use only when the user
  // agrees (other programs may use it without having counted themselves). When an earlier run gave
  // the use back, a count that is left is other installations' own.
  void RemoveSharedFile(const std::string& path, bool released) {
    const int32_t count = RegPathReadInteger(kSharedDllsKey, path, 0);
    // Example: an earlier run already gave its use back and the value still holds 2. Both uses are
    // other installations', so nothing is decremented and the file stays.
    if (released && RegPathValueExists(kSharedDllsKey, path)) {
      Note(Kind::kKept, path, "shared file still used by " + std::to_string(count) + " other installation(s)");
      return;
    }
    // Example: a count of 3 becomes 2 and the file stays; a count of 1, or an absent value read as
    // 0, falls through to deletion.
    if (count > 1) {
      RegPathWriteInteger(kSharedDllsKey, path, count - 1);
      Note(Kind::kKept, path, "shared file still used by " + std::to_string(count - 1) + " other installation(s)");
      return;
    }
    RegPathDeleteValue(kSharedDllsKey, path);
    // Silent runs remove without asking; interactive runs without a confirm callback keep the
    // file.
    const bool remove = options_.silent || (options_.confirmSharedRemoval && options_.confirmSharedRemoval(path));
    if (remove) {
      RemoveFile("shared-file", path);
    } else {
      Note(Kind::kKept, path, "shared file kept");
    }
  }

  void RemoveRegistryValues() {
    for (const auto& entry : log_.Section("AddReg")) {
      const std::optional<UninstallRegValue> value = ParseUninstallRegValue(entry.key);
      if (!value) {
        Note(Kind::kFailed, entry.key, "not a registry value entry");
        continue;
      }
      // A value that is already absent is passed by without a note.
      if (!RegPathValueExists(value->key, value->name)) continue;
      if (RegPathDeleteValue(value->key, value->name)) {
        Done("value", entry.key);
      } else {
        Unremoved(entry.key, "cannot be deleted");
      }
    }
  }

  void RemoveIniEntries() {
    constexpr std::string_view kAbsent = "=";  // no value can be it: "=" ends a line's key
    for (const auto& entry : log_.Section("AddIni")) {
      const std::optional<UninstallIniEntry> ini = ParseUninstallIniEntry(entry.key);
      if (!ini) {
        Note(Kind::kFailed, entry.key, "not an INI entry");
        continue;
      }
      // The "=" default tells a missing key apart from an empty one, so only keys that are present
      // are deleted.
      if (IniReadString(ini->file, ini->section, ini->key, kAbsent) == kAbsent) continue;
      if (IniDeleteKey(ini->file, ini->section, ini->key)) {
        Done("ini", entry.key);
      } else {
        Unremoved(entry.key, "cannot be deleted");
      }
    }
    std::vector<std::string> unwritten;
    // The deletions go through the INI cache and only this flush writes them; each file it could
    // not write counts as unremoved.
    if (!IniFlushAll(&unwritten)) {
      for (const std::string& file : unwritten) Unremoved(file, "cannot be written");
    }
  }

  void RemoveEnvironmentEntries() {
    const auto& entries = log_.Section("EnvVars");
    if (entries.empty()) return;
    // On 9x the environment entries are only noted as failures, and nothing is changed.
    if (IsWindows9x()) {
      for (const auto& entry : entries) Note(Kind::kFailed, "environment " + entry.key, "autoexec.bat is not changed");
      return;
    }
    for (const auto& entry : entries) RemoveEnvironmentEntry(entry.key, entry.value);
  }

  // A whole variable goes; added list entries (the value) leave the others in place.
  void RemoveEnvironmentEntry(const std::string& name, const std::string& added) {
    const auto root = host::RootKey::kCurrentUser;
    const std::optional<host::RegValue> current = host::Registry::QueryValue(root, kEnvironmentKey, name);
    // A variable that is not there is passed by without a note.
    if (!current) return;
    std::string kept;
    if (!added.empty()) {
      std::unordered_set<std::string> removed;
      for (const std::string& item : SplitList(added)) removed.insert(host::AnsiUpper(item));
      std::string_view text(current->data);
      while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
      for (const std::string& item : SplitList(text)) {
        // Example: with "C:\A;C:\B;c:\x" stored and "C:\X" added, "C:\A;C:\B" is kept, because the
        // comparison ignores case.
        if (removed.contains(host::AnsiUpper(item))) continue;
        if (!kept.empty()) kept += ';';
        kept += item;
      }
    }
    // An empty result deletes the value instead of writing an empty one. This covers a whole
    // variable that was added and a variable whose every item was added.
    const bool ok = kept.empty() ? host::Registry::DeleteValue(root, kEnvironmentKey, name)
                                 : host::Registry::SetValue(root, kEnvironmentKey, name, current->type, kept + '\0');
    if (ok) {
      Done("environment", name);
    } else {
      Unremoved("environment " + name, "cannot be changed");
    }
  }

  static std::vector<std::string> SplitList(std::string_view list) {
    std::vector<std::string> items;
    while (!list.empty()) {
      // A list without ";" takes its whole length as the end; blank items, as in "a;;b", are
      // dropped.
      const size_t end = std::min(list.find(';'), list.size());
      const std::string_view item = TrimBlanks(list.substr(0, end));
      if (!item.empty()) items.emplace_back(item);
      list.remove_prefix(std::min(end + 1, list.size()));
    }
    return items;
  }

  std::vector<std::string> CreatedFolders() const {
    std::vector<std::string> folders;
    for (const auto& entry : log_.Section("CreateDirs")) folders.push_back(WithoutBackslashBelowRoot(entry.key));
    SortDeepestFirst(folders);
    return folders;
  }

  std::vector<std::string> CreatedKeys(bool uninstallKeys) const {
    std::vector<std::string> keys;
    for (const auto& entry : log_.Section("CreateKeys")) {
      // An empty name inside the path would make the registry layer name a key above the one
      // written: no installation logs such a key.
      const std::string key = WithoutBackslashBelowRoot(entry.key);
      // Key paths with an empty name inside them or at their end are skipped, with neither a
      // removal nor a note.
      if (key.empty() || key.find("\\\\") != std::string::npos || key.back() == '\\') continue;
      // The uninstall keys are held back for RemoveRegistration, which runs only when everything
      // else is gone.
      if (IsUninstallKey(entry.key) == uninstallKeys) keys.push_back(key);
    }
    SortDeepestFirst(keys);
    return keys;
  }

  // Answers the folders that are not empty yet.
  std::vector<std::string> RemoveEmptyFolders(std::vector<std::string> folders) {
    std::vector<std::string> notEmpty;
    for (std::string& folder : folders) {
      // A folder that is already gone is passed by without a note.
      if (!host::DirectoryExists(folder)) continue;
      std::string link = guard_.LinkOnTheWay(folder);
      // The folder itself may be a link, which LinkOnTheWay does not test, since it looks only at
      // the folders above.
      if (link.empty() && host::IsSymbolicLink(folder)) link = folder;
      if (!link.empty()) {
        Note(Kind::kFailed, folder, "left alone: " + link + " is a symbolic link");
      } else if (!FolderIsEmpty(folder)) {
        notEmpty.push_back(std::move(folder));
      } else if (host::RemoveDirectory(folder)) {
        Done("folder", folder);
      } else {
        Unremoved(folder, "cannot be removed");
      }
    }
    return notEmpty;
  }

  std::vector<std::string> RemoveEmptyKeys(std::vector<std::string> keys) {
    std::vector<std::string> notEmpty;
    for (std::string& key : keys) {
      const RegPathParts parts = RegPathParse(key);
      // A root without a subkey is never deleted, and a key that is already gone is passed by.
      if (parts.subKey.empty() || !host::Registry::KeyExists(parts.root, parts.subKey)) continue;
      if (!host::Registry::SubKeyNames(parts.root, parts.subKey).empty() ||
          !host::Registry::ValueNames(parts.root, parts.subKey).empty()) {
        notEmpty.push_back(std::move(key));
      } else if (host::Registry::DeleteKey(parts.root, parts.subKey)) {
        Done("key", key);
      } else {
        Unremoved(key, "cannot be deleted");
      }
    }
    return notEmpty;
  }

  // The uninstall keys the log lists and the registration itself, written to the disk; on a failure
  // nothing of it is written, so that the application stays registered with its log.
  bool RemoveRegistration() {
    std::vector<std::string> keys = CreatedKeys(true);
    // The registration key is tried after the logged uninstall keys.
    if (!options_.registrationKey.empty()) keys.push_back(options_.registrationKey);
    bool removed = true;
    for (const std::string& key : keys) {
      if (!RegPathKeyExists(key)) continue;
      if (RegPathDeleteKey(key, true)) {
        Done("uninstall-key", key);
      } else {
        Note(Kind::kFailed, key, "cannot be deleted");
        removed = false;
      }
    }
    // A failed deletion or flush discards the unsaved registry changes, the deletions made here
    // included, and returns false so that Run reports the uninstall unfinished.
    if (removed && host::Registry::Flush()) return true;
    if (removed) Note(Kind::kFailed, "the registry", "cannot be written");
    host::Registry::DiscardUnsaved();
    return false;
  }

  void RemoveOwnFile(const std::string& path) {
    if (!path.empty() && (host::FileExists(path) || host::IsSymbolicLink(path))) RemoveFile("own-file", path);
  }

  void RemoveOwnFiles() {
    RemoveOwnFile(options_.logPath);
    // The file beside the log with the ".sss" extension goes with it.
    if (!options_.logPath.empty()) RemoveOwnFile(ChangeFileExt(options_.logPath, ".sss"));
    RemoveOwnFile(options_.programPath);
  }

  const UninstallLogContents& log_;
  const UninstallOptions& options_;
  UninstallReport report_;
  LinkGuard guard_;
  size_t unremoved_ = 0;  // failures that keep the registration
};

}  // namespace

// --- Reading the log ---

UninstallLogContents UninstallLogContents::Parse(std::string_view text) {
  UninstallLogContents contents;
  SectionData* current = nullptr;
  while (!text.empty()) {
    // Lines end at CR or LF, and a run of them, such as CR LF or blank lines, is skipped in one
    // go.
    const size_t end = std::min(text.find_first_of("\r\n"), text.size());
    const std::string_view line = TrimBlanks(text.substr(0, end));
    text.remove_prefix(end);
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // A header without "]" takes the rest of the line as its name; names are upper-cased so that
      // section lookups ignore case.
      const std::string_view name = line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1);
      current = &contents.sections_[host::AnsiUpper(TrimBlanks(name))];
      continue;
    }
    const size_t equals = line.find('=');
    // Lines before the first section header, and lines without "=", are ignored.
    if (current == nullptr || equals == std::string_view::npos) continue;
    // Keys are decoded from their "*" form before indexing, so lookups and callers see the
    // original key.
    std::string key = UninstallLogKeyName(TrimBlanks(line.substr(0, equals)));
    std::string value(TrimBlanks(line.substr(equals + 1)));
    if (key.empty()) continue;
    // A key repeated in any case keeps its first position but takes the last value: "a=1" followed
    // by "A=2" gives one entry "a" with the value 2.
    const auto [found, added] = current->indexByKey.emplace(host::AnsiUpper(key), current->entries.size());
    if (added) {
      current->entries.push_back({std::move(key), std::move(value)});
    } else {
      current->entries[found->second].value = std::move(value);
    }
  }
  return contents;
}

const std::vector<UninstallLogContents::Entry>& UninstallLogContents::Section(std::string_view name) const {
  // A missing section answers an empty list that lives as long as the program, so callers can keep
  // the reference.
  static const std::vector<Entry> kNone;
  const auto found = sections_.find(host::AnsiUpper(name));
  return found == sections_.end() ? kNone : found->second.entries;
}

std::string UninstallLogContents::Value(std::string_view section, std::string_view key) const {
  const auto found = sections_.find(host::AnsiUpper(section));
  if (found == sections_.end()) return {};
  const auto index = found->second.indexByKey.find(host::AnsiUpper(key));
  return index == found->second.indexByKey.end() ? std::string() : found->second.entries[index->second].value;
}

std::string UninstallLogKey(std::string_view key) {
  // What a reader trims from a key's ends.
  const auto isBlank = [](char c) { return IsBlankOrControl(c); };
  // A key is written as it is unless a reader would change it: it holds "=" or a line break,
  // starts with ";", "[" or "*", or has blanks at either end.
  const bool plain = key.empty() || (key.find_first_of("=\r\n") == std::string_view::npos &&
                                     key.front() != ';' && key.front() != '[' && key.front() != '*' &&
                                     !isBlank(key.front()) && !isBlank(key.back()));
  if (plain) return std::string(key);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string logKey = "*";
  for (size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    const bool atEnd = i == 0 || i + 1 == key.size();
    // Example: " a=b" becomes "*%20a%3Db". "%" is escaped too so that UninstallLogKeyName reads
    // every "%" as the start of an escape, and inner blanks stay as they are.
    if (c == '%' || c == '=' || c == '\r' || c == '\n' || (isBlank(c) && atEnd)) {
      logKey += '%';
      logKey += kHex[static_cast<unsigned char>(c) >> 4];
      logKey += kHex[static_cast<unsigned char>(c) & 15];
    } else {
      logKey += c;
    }
  }
  return logKey;
}

std::string UninstallLogKeyName(std::string_view logKey) {
  // A key without the leading "*" was written plain and comes back unchanged.
  if (logKey.empty() || logKey.front() != '*') return std::string(logKey);
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string key;
  for (size_t i = 1; i < logKey.size(); ++i) {
    if (logKey[i] != '%') {
      key += logKey[i];
      continue;
    }
    const int high = i + 2 < logKey.size() ? digit(logKey[i + 1]) : -1;
    const int low = high >= 0 ? digit(logKey[i + 2]) : -1;
    // A "%" not followed by two upper-case hex digits means the text was not encoded this way, so
    // the whole key comes back as written.
    if (low < 0) return std::string(logKey);
    key += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return key;
}

std::optional<UninstallRun> ParseUninstallRun(std::string_view text) {
  // The numbers at the end first: the message before them may hold anything.
  const size_t checkComma = text.rfind(',');
  // Example: "'cmd','args','dir',1,'msg',1,0" takes wait 1 and check 0 from its last two fields.
  if (checkComma == std::string_view::npos || checkComma == 0) return std::nullopt;
  const size_t waitComma = text.rfind(',', checkComma - 1);
  if (waitComma == std::string_view::npos) return std::nullopt;
  const auto check = ParseInteger(text.substr(checkComma + 1));
  const auto wait = ParseInteger(text.substr(waitComma + 1, checkComma - waitComma - 1));
  if (!check || !wait) return std::nullopt;
  const std::string_view head = text.substr(0, waitComma);
  if (head.size() < 2 || head.front() != '\'' || head.back() != '\'') return std::nullopt;

  UninstallRun run;
  size_t pos = 1;
  // The command line and the arguments each end at the first "','", so neither can hold that
  // sequence.
  auto command = FieldUpTo(head, pos, "','");
  auto arguments = command ? FieldUpTo(head, pos, "','") : std::nullopt;
  if (!arguments || pos >= head.size()) return std::nullopt;
  // The folder ends at the quote that is followed by ",<show>,'".
  for (size_t quote = head.find("',", pos); quote != std::string_view::npos; quote = head.find("',", quote + 1)) {
    const size_t showStart = quote + 2;
    const size_t showEnd = head.find(",'", showStart);
    // No ",'" after it, or too little text left for the closing quote, ends the search and the
    // entry is not a program entry.
    if (showEnd == std::string_view::npos || showEnd + 3 > head.size()) break;
    const auto show = ParseInteger(head.substr(showStart, showEnd - showStart));
    if (!show) continue;
    run.commandLine = std::move(*command);
    run.arguments = std::move(*arguments);
    run.folder = std::string(head.substr(pos, quote - pos));
    run.show = *show;
    run.message = std::string(head.substr(showEnd + 2, head.size() - showEnd - 3));
    run.wait = *wait != 0;
    run.check = *check != 0;
    return run;
  }
  return std::nullopt;
}

std::optional<UninstallRegValue> ParseUninstallRegValue(std::string_view text) {
  // Example: "HKLM\Software\X\'Name'" gives the key "HKLM\Software\X\" and the name "Name"; the
  // key keeps its backslash and the name loses its quotes.
  const size_t start = text.find("\\'");
  if (start == std::string_view::npos || text.size() < start + 3 || text.back() != '\'') return std::nullopt;
  return UninstallRegValue{std::string(text.substr(0, start + 1)),
                           std::string(text.substr(start + 2, text.size() - start - 3))};
}

std::optional<UninstallIniEntry> ParseUninstallIniEntry(std::string_view text) {
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return std::nullopt;
  const std::string_view inner = text.substr(1, text.size() - 2);
  // Example: "'win.ini','Sec','Key'" splits at the first and last "','" into file "win.ini",
  // section "Sec" and key "Key", so only the section may hold that sequence.
  const size_t first = inner.find("','");
  const size_t last = inner.rfind("','");
  if (first == std::string_view::npos || last == first) return std::nullopt;
  UninstallIniEntry entry{std::string(inner.substr(0, first)),
                          std::string(inner.substr(first + 3, last - first - 3)),
                          std::string(inner.substr(last + 3))};
  // An empty section is allowed, but an empty file or key is not.
  if (entry.file.empty() || entry.key.empty()) return std::nullopt;
  return entry;
}

bool IsUninstallKey(std::string_view keyPath) {
  // The registry layer reads empty names between backslashes as nothing, so that a row of them
  // would name a key above the one written: the text itself must hold none (one trailing backslash
  // ends a folder-style key path).
  std::string_view raw = keyPath;
  if (!raw.empty() && raw.back() == '\\') raw.remove_suffix(1);
  if (raw.empty() || raw.back() == '\\' || raw.find("\\\\") != std::string_view::npos) return false;
  const RegPathParts parts = RegPathParse(keyPath);
  std::string subKey = host::AnsiUpper(parts.subKey);
  while (!subKey.empty() && subKey.front() == '\\') subKey.erase(0, 1);
  const std::string_view prefix = kUninstallKeyPrefix;
  // Keys under HKCR are never uninstall keys, and the key must lie strictly below the Uninstall
  // key itself.
  if (parts.root == host::RootKey::kClassesRoot || subKey.size() <= prefix.size() ||
      subKey.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  // Each name below must hold more than blanks.
  std::string_view below = std::string_view(subKey).substr(prefix.size());
  if (below.back() == '\\') below.remove_suffix(1);
  // Walks each backslash-separated name below the prefix and answers true once the last name has
  // passed.
  for (size_t start = 0;;) {
    const size_t end = std::min(below.find('\\', start), below.size());
    const std::string_view name = below.substr(start, end - start);
    if (name.find_first_not_of(' ') == std::string_view::npos) return false;
    if (end == below.size()) return true;
    start = end + 1;
  }
}

// --- Trusting the log ---

std::string StateFileDigest(std::string_view bytes) { return HavalHashHex(bytes); }

bool MatchesRegisteredDigest(const std::string& key, std::string_view valueName, std::string_view bytes) {
  const std::string kept = RegPathReadText(key, valueName, "");
  // An empty stored digest never matches, so a missing registration leads to refusal; the digest
  // texts are compared without case.
  return !kept.empty() && host::AnsiSameText(kept, StateFileDigest(bytes));
}

std::string RegistrationOfLog(std::string_view logText) {
  const std::string appId = UninstallLogContents::Parse(logText).Value("Strings", "AppID");
  // An AppID holding a backslash would name a key below another one, so it is refused; HKLM is
  // tried before HKCU.
  if (appId.empty() || appId.find('\\') != std::string::npos) return {};
  for (const char* root : {"HKLM\\", "HKCU\\"}) {
    const std::string key = root + std::string(kUninstallKeyPrefix) + appId;
    if (MatchesRegisteredDigest(key, kUninstallLogDigestValue, logText)) return key;
  }
  return {};
}

std::string UninstallLogRefusal(std::string_view logPath, std::string_view logText) {
  // An empty answer means the log matched a registration.
  if (!RegistrationOfLog(logText).empty()) return {};
  return "The uninstall log \"" + std::string(logPath) +
         "\" is not the one the installation registered: it was changed, or it belongs to no installed "
         "application. Nothing was removed.";
}

// --- Undoing ---

bool UninstallReport::Succeeded() const {
  if (stoppedBeforeStart || unfinished) return false;
  // Only kFailed notes count; kKept and kMissing notes still allow success.
  return std::none_of(notes.begin(), notes.end(), [](const Note& note) { return note.kind == Kind::kFailed; });
}

UninstallReport Uninstall(const UninstallLogContents& log, const UninstallOptions& options) {
  // Each call builds a new Undo, so counts, reports and link caches never carry over between runs.
  return Undo(log, options).Run();
}

}  // namespace tessaly
