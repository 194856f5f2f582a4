#include "support/MoveOnRestart.h"

#include <string>
#include <vector>

#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/SystemInfo.h"
#include "support/FileNames.h"
#include "support/FileUtils.h"
#include "support/RegIni.h"
#include "support/WinInit.h"

namespace tessaly {

namespace {

constexpr std::string_view kRunOnceKey = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

bool IsWindowsNt() { return host::GetVersionEx().platformId == host::VersionInfo::kNt; }

// The NT way: the target is deleted first, then the source renamed to it.
bool RecordPendingRename(const std::string& source, const std::string& target) {
  if (target.empty()) return host::MoveFileAtRestart(source, "");
  host::MoveFileAtRestart(target, "");
  return host::MoveFileAtRestart(source, target);
}

// The short path of a target that may not exist yet: created empty for a moment so that it has one.
std::string ShortTargetPath(const std::string& target) {
  if (host::FileAttributes(target)) return ShortPath(target);
  if (!host::WriteWholeFile(target, "")) return target;
  std::string shortTarget = ShortPath(target);
  host::DeleteFile(target);
  return shortTarget;
}

// After the restart the target has its short name; a RunOnce command gives it its long name back.
bool WriteLongNameCommand(const std::string& shortTarget, const std::string& target) {
  const std::string name = "Rename " + shortTarget;
  const std::string command =
      "command.com /c ren " + shortTarget + " \"" + ExtractFileName(target) + "\"";
  return RegPathWriteString(kRunOnceKey, name, command);
}

bool RecordWinInitRename(const std::string& source, const std::string& target) {
  std::vector<std::string> entries;
  if (target.empty()) {
    entries.push_back("NUL=" + ShortPath(source));
  } else {
    const std::string shortTarget = ShortTargetPath(target);
    entries.push_back("NUL=" + shortTarget);
    entries.push_back(shortTarget + "=" + ShortPath(source));
    if (!host::AnsiSameText(shortTarget, target) && !WriteLongNameCommand(shortTarget, target)) {
      return false;
    }
  }
  const std::string windows = host::SpecialFolderPath(host::Csidl::kWindows);
  if (windows.empty()) return false;
  return AddWinInitRenamesToFile(AddBackslash(windows) + "wininit.ini", entries);
}

}  // namespace

bool MoveOnRestart(std::string_view source, std::string_view target) {
  const std::string fullSource = host::FullPathName(source);
  const std::string fullTarget = target.empty() ? std::string() : host::FullPathName(target);
  if (!host::FileExists(fullSource)) return false;
  return IsWindowsNt() ? RecordPendingRename(fullSource, fullTarget)
                       : RecordWinInitRename(fullSource, fullTarget);
}

bool DeleteOnRestart(std::string_view path) { return MoveOnRestart(path, ""); }

}  // namespace tessaly
