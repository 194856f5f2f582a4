// The path functions that the Linux layer answers through its machine folder, on Windows, where
// the machine is the computer: a host path is the Windows path itself, and there is no machine
// folder to protect or folder index to keep.
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/Path.h"

namespace tessaly::host {

namespace {

// Whether the resolved path `path` is the resolved folder `folder` or lies below it, compared as
// Windows compares names (without regard to case, "\" between them).
bool IsInsideFolder(const std::string& path, const std::string& folder) {
  const std::string upperPath = AnsiUpper(path);
  const std::string upperFolder = AnsiUpper(folder);
  if (upperPath.compare(0, upperFolder.size(), upperFolder) != 0) return false;
  return upperPath.size() == upperFolder.size() || upperFolder.back() == '\\' || upperPath[upperFolder.size()] == '\\';
}

}  // namespace

std::optional<std::string> HostFolderPath(std::string_view windowsFolder) {
  std::optional<std::string> folder = HostPath(windowsFolder);
  if (folder && (folder->empty() || folder->back() != '\\')) *folder += '\\';
  return folder;
}

std::string WindowsFolderFromHost(std::string_view hostFolder) {
  std::string folder = WindowsPathFromHost(hostFolder);
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

void NoteCreatedOutsideLayer(const std::string&) {}

bool FolderHolds(std::string_view folder, std::string_view path) {
  const std::string resolvedFolder = ResolvedHostPath(folder);
  const std::string resolvedPath = ResolvedHostPath(path);
  return !resolvedFolder.empty() && !resolvedPath.empty() && IsInsideFolder(resolvedPath, resolvedFolder);
}

bool FolderHoldsMachine(std::string_view) { return false; }

std::string PathFromOutside(std::string_view ansiPath) { return ansiPath.empty() ? std::string() : FullPathName(ansiPath); }

Result<AtomicFile> AtomicFile::CreateFor(std::string_view windowsPath) {
  const std::optional<std::string> hostPath = HostPath(windowsPath);
  if (!hostPath) {
    return Result<AtomicFile>::Failure("Cannot write \"" + std::string(windowsPath) +
                                       "\": the path names no place on the machine.");
  }
  return Create(*hostPath);
}

}  // namespace tessaly::host
