#include "tools/tessaly/MachineRestart.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Shutdown.h"
#include "platform/SystemInfo.h"
#include "platform/WindowsConstants.h"
#include "support/FileNames.h"
#include "support/WinInit.h"

namespace tessaly {

namespace {

namespace Registry = host::Registry;
namespace RegType = host::RegType;
using host::RootKey;

constexpr std::string_view kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr std::string_view kPendingRenames = "PendingFileRenameOperations";
constexpr std::string_view kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

struct RenameOperation {
  std::string source;
  std::string target;  // empty: the source is deleted
  bool replaceExisting = false;
};

std::string WithoutDevicePrefix(std::string_view path) {
  if (path.starts_with("\\??\\") || path.starts_with("\\\\?\\")) path.remove_prefix(4);
  return std::string(path);
}

// The REG_MULTI_SZ list of source and target pairs, as MoveFileEx records them: "\??\" before
// each path, an empty target for a deletion, "!" before a target that may be replaced. An empty
// source ends the list.
std::vector<RenameOperation> ParsePendingRenames(std::string_view data) {
  std::vector<std::string_view> strings;
  for (size_t start = 0; start < data.size();) {
    const size_t end = std::min(data.find('\0', start), data.size());
    strings.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  std::vector<RenameOperation> operations;
  for (size_t i = 0; i < strings.size() && !strings[i].empty(); i += 2) {
    std::string_view target = i + 1 < strings.size() ? strings[i + 1] : std::string_view();
    const bool replaceExisting = target.starts_with('!');
    if (replaceExisting) target.remove_prefix(1);
    operations.push_back(
        {WithoutDevicePrefix(strings[i]), WithoutDevicePrefix(target), replaceExisting});
  }
  return operations;
}

// "command.com /c ren FILE NAME" (or the same through cmd): REN gives a file a new name in its
// folder. Windows 95/98/Me runs such commands to give files replaced at the restart their long
// names back; the host has no command interpreter of Windows to run them.
std::optional<RenameOperation> InterpreterRename(std::string_view commandLine) {
  const std::vector<std::string> args = host::SplitWindowsCommandLine(commandLine);
  if (args.size() != 5) return std::nullopt;
  const std::string program = ExtractFileName(args[0]);
  const bool interpreter =
      host::AnsiSameText(program, "command.com") || host::AnsiSameText(program, "command") ||
      host::AnsiSameText(program, "cmd.exe") || host::AnsiSameText(program, "cmd");
  if (!interpreter || !host::AnsiSameText(args[1], "/c") ||
      !(host::AnsiSameText(args[2], "ren") || host::AnsiSameText(args[2], "rename"))) {
    return std::nullopt;
  }
  const std::string& file = args[3];
  const std::string& newName = args[4];
  constexpr std::string_view kNotInAName = "\\/:*?";
  if (file.empty() || file.find_first_of("*?") != std::string::npos || newName.empty() ||
      newName.find_first_of(kNotInAName) != std::string::npos) {
    return std::nullopt;
  }
  return RenameOperation{file, ExtractFilePath(file) + newName, false};
}

bool IsCommandLineType(uint32_t type) { return type == RegType::kSz || type == RegType::kExpandSz; }

// A RunOnce value's command line: the text up to its first zero, environment references expanded
// for REG_EXPAND_SZ.
std::string CommandLineOf(const host::RegValue& value) {
  const std::string text = value.data.substr(0, value.data.find('\0'));
  return value.type == RegType::kExpandSz ? host::ExpandEnvironmentStrings(text) : text;
}

bool SameEntry(std::string_view a, std::string_view b) {
  const std::optional<std::string> hostA = host::HostPath(a);
  return hostA && hostA == host::HostPath(b);
}

// Windows starts the RunOnce programs in the system folder, where CreateProcess also finds the
// programs named without a folder.
class CurrentDirectoryScope {
 public:
  explicit CurrentDirectoryScope(std::string_view folder) : previous_(host::CurrentDirectory()) {
    changed_ = !folder.empty() && host::SetCurrentDirectory(folder);
  }
  ~CurrentDirectoryScope() {
    if (changed_) host::SetCurrentDirectory(previous_);
  }
  CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
  CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

 private:
  std::string previous_;
  bool changed_ = false;
};

class Restart {
 public:
  Restart(const MachineRestartOptions& options, const MachineRestartReport& report)
      : options_(options), report_(report) {}

  bool Run() {
    ApplyWinInit();
    ApplyPendingRenames();
    if (RunOnceEntries(RootKey::kLocalMachine, "HKLM") &&
        RunOnceEntries(RootKey::kCurrentUser, "HKCU")) {
      ClearRestartRecord();
    }
    return ok_;
  }

 private:
  enum class RunResult { kNotStarted, kRan, kMachineLost };

  void Done(const std::string& text) const {
    if (report_.done) report_.done(text);
  }
  void Failed(const std::string& text) {
    ok_ = false;
    if (report_.failed) report_.failed(text);
  }

  // --- File renames ---

  void Apply(const RenameOperation& operation) {
    if (operation.target.empty()) {
      Delete(operation.source);
    } else {
      Rename(operation);
    }
  }

  // A file that is already gone needs no deletion: the engine records the deletion of every
  // target it replaces, whether or not the target still exists at the restart.
  void Delete(const std::string& path) {
    if (options_.dryRun) return Done("Would delete " + path);
    const std::optional<uint32_t> attributes = host::FileAttributes(path);
    if (!attributes) return Done("Nothing to delete: " + path + " does not exist");
    const bool folder = (*attributes & host::FileAttribute::kDirectory) != 0;
    if (folder ? host::RemoveDirectory(path) : host::DeleteFile(path))
      return Done("Deleted " + path);
    if (folder) return Failed("Cannot delete the folder " + path + ": it is not empty");
    const bool readOnly = (*attributes & host::FileAttribute::kReadOnly) != 0;
    Failed("Cannot delete " + path + (readOnly ? ": it is read-only" : ""));
  }

  void Rename(const RenameOperation& operation) {
    const std::string what = operation.source + " to " + operation.target;
    if (options_.dryRun) return Done("Would rename " + what);
    if (!host::FileAttributes(operation.source)) {
      return Failed("Cannot rename " + what + ": " + operation.source + " does not exist");
    }
    // A rename that changes only the case finds the source itself under the target's name.
    const std::optional<uint32_t> target = host::FileAttributes(operation.target);
    if (target && !SameEntry(operation.source, operation.target)) {
      if (!operation.replaceExisting)
        return Failed("Cannot rename " + what + ": the target exists");
      if ((*target & host::FileAttribute::kDirectory) != 0 || !host::DeleteFile(operation.target)) {
        return Failed("Cannot rename " + what + ": the target cannot be replaced");
      }
    }
    if (!host::MoveFile(operation.source, operation.target)) return Failed("Cannot rename " + what);
    Done("Renamed " + what);
  }

  // Windows 95/98/Me: the "[Rename]" lines of wininit.ini, then the file kept as wininit.bak.
  void ApplyWinInit() {
    const std::string windows = host::SpecialFolderPath(host::Csidl::kWindows);
    if (windows.empty()) return;
    const std::string path = AddBackslash(windows) + "wininit.ini";
    if (!host::FileExists(path)) return;
    const std::optional<std::string> text = host::ReadWholeFile(path);
    if (!text) return Failed("Cannot read " + path);
    for (const WinInitRename& line : ReadWinInitRenames(*text)) {
      if (line.source.empty() || line.target.empty()) {
        Failed("Skipped the line \"" + line.target + "=" + line.source + "\" of " + path +
               ": it names no file");
      } else if (line.IsDeletion()) {
        Delete(line.source);
      } else {
        Rename({line.source, line.target, true});  // the file is copied over the target
      }
    }
    const std::string backup = AddBackslash(windows) + "wininit.bak";
    if (options_.dryRun) return Done("Would rename " + path + " to " + backup);
    if ((host::FileAttributes(backup) && !host::DeleteFile(backup)) ||
        !host::MoveFile(path, backup)) {
      return Failed("Cannot rename " + path + " to " + backup +
                    "; its renames would be applied again at the next restart");
    }
    Done("Renamed " + path + " to " + backup);
  }

  // Windows NT: the pairs of PendingFileRenameOperations, then the value removed.
  void ApplyPendingRenames() {
    const std::optional<host::RegValue> value =
        Registry::QueryValue(RootKey::kLocalMachine, kSessionManager, kPendingRenames);
    if (!value) return;
    const std::string name =
        "HKLM\\" + std::string(kSessionManager) + "\\" + std::string(kPendingRenames);
    if (value->type != RegType::kMultiSz) {
      return Failed("Left " + name + " alone: it is not a REG_MULTI_SZ value");
    }
    for (const RenameOperation& operation : ParsePendingRenames(value->data)) Apply(operation);
    if (options_.dryRun) return Done("Would remove " + name);
    if (!Registry::DeleteValue(RootKey::kLocalMachine, kSessionManager, kPendingRenames) ||
        !Registry::Flush()) {
      return Failed("Cannot remove " + name +
                    "; its renames would be applied again at the next restart");
    }
    Done("Removed " + name);
  }

  // --- RunOnce ---

  // The entries present when the key's turn comes, in the registry's order. False when the restart
  // must stop.
  bool RunOnceEntries(RootKey root, std::string_view rootName) {
    const std::string key = std::string(rootName) + "\\" + std::string(kRunOnce);
    const CurrentDirectoryScope directory(options_.dryRun ? std::string() : SystemFolder());
    for (const std::string& name : Registry::ValueNames(root, kRunOnce)) {
      const std::optional<host::RegValue> value = Registry::QueryValue(root, kRunOnce, name);
      // Gone: a program that ran before removed it, or the boot of a Wine session that such a
      // program started ran it already.
      if (!value) continue;
      const std::string entry = key + " \"" + name + "\"";
      const bool removeAfterwards = name.starts_with('!');
      if (!IsCommandLineType(value->type)) {
        Failed("The entry " + entry + " holds no command line (type " +
               std::to_string(value->type) + ")");
        if (!removeAfterwards && !options_.dryRun) RemoveEntry(root, name, entry);
        continue;
      }
      const std::string commandLine = CommandLineOf(*value);
      if (options_.dryRun) {
        Done("Would run " + entry + ": " + commandLine);
        continue;
      }
      if (!removeAfterwards && !RemoveEntry(root, name, entry)) continue;
      const RunResult result = RunCommand(commandLine, entry);
      if (result == RunResult::kMachineLost) return false;
      if (removeAfterwards) {
        if (result == RunResult::kRan) {
          RemoveEntry(root, name, entry);
        } else {
          Failed("Kept " + entry + " for the next restart");
        }
      }
    }
    return true;
  }

  // An entry that cannot be removed is not run: it would run again at every restart.
  bool RemoveEntry(RootKey root, const std::string& name, const std::string& entry) {
    if (Registry::DeleteValue(root, kRunOnce, name) && Registry::Flush()) return true;
    Failed("Cannot remove the entry " + entry + (name.starts_with('!') ? "" : "; it was not run"));
    return false;
  }

  RunResult RunCommand(const std::string& commandLine, const std::string& entry) {
    Done("Running " + entry + ": " + commandLine);
    if (const std::optional<RenameOperation> rename = InterpreterRename(commandLine)) {
      Rename(*rename);
      return RunResult::kRan;
    }
    std::optional<host::Process> process = host::Process::Start(commandLine, SystemFolder());
    if (!process) {
      Failed("Cannot start " + entry + ": the program is missing or cannot run on this host");
      return RunResult::kNotStarted;
    }
    process->Wait(host::INFINITE);
    Done(entry + " ended with exit code " + std::to_string(process->ExitCode()));
    return ReloadMachine() ? RunResult::kRan : RunResult::kMachineLost;
  }

  static std::string SystemFolder() { return host::SpecialFolderPath(host::Csidl::kSystem); }

  // The program may have written the registry files, itself or through a wineserver that saves
  // them when it ends: the machine is read again once no server holds it.
  bool ReloadMachine() {
    const std::string folder = host::MachineFolder();
    const auto deadline = std::chrono::steady_clock::now() + options_.serverWait;
    host::Status free = host::CheckNoWineServer(folder);
    while (!free && std::chrono::steady_clock::now() < deadline) {
      host::Sleep(100);
      free = host::CheckNoWineServer(folder);
    }
    host::Status opened = free ? host::OpenMachine(folder) : std::move(free);
    if (opened) return true;
    Failed(host::Utf8ToAnsi(opened.message()) +
           "\nThe remaining RunOnce entries wait for the next restart.");
    return false;
  }

  void ClearRestartRecord() {
    if (!host::PendingRestart()) return;
    if (options_.dryRun) return Done("Would clear the machine's restart request");
    if (!host::ClearPendingRestart()) return Failed("Cannot clear the machine's restart request");
    Done("Cleared the machine's restart request");
  }

  const MachineRestartOptions& options_;
  const MachineRestartReport& report_;
  bool ok_ = true;
};

}  // namespace

bool RestartMachine(const MachineRestartOptions& options, const MachineRestartReport& report) {
  return Restart(options, report).Run();
}

}  // namespace tessaly
