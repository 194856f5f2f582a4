#include "support/FileUtils.h"

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "support/FileNames.h"

namespace tessaly {

namespace {

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

}  // namespace

bool DirExists(std::string_view path) {
  const auto attributes = host::FileAttributes(path);
  return attributes && (*attributes & host::FileAttribute::kDirectory) != 0;
}

bool ForceDirectories(std::string_view path) {
  const std::string folder = RemoveBackslash(path);
  if (folder.size() < 3 || DirExists(folder)) return DirExists(folder);
  const size_t separator = folder.find_last_of('\\');
  if (separator != std::string::npos) {
    const std::string parent = folder.substr(0, separator);
    if (parent != folder) ForceDirectories(parent);
  }
  host::CreateDirectory(folder);
  return DirExists(folder);
}

std::string ShortPath(std::string_view path) {
  std::string shortPath = host::ShortPathName(path);
  return shortPath.empty() ? std::string(path) : shortPath;
}

int64_t FileSize(std::string_view path) {
  const auto search = host::FolderSearch::Start(path);
  if (!search) return -1;
  return static_cast<int64_t>(search->Current().size);
}

bool DeleteFileForced(std::string_view path) {
  host::SetFileAttributes(path, host::FileAttribute::kNormal);
  return host::DeleteFile(path);
}

bool DeleteDirectory(std::string_view folder, bool removeFolder) {
  if (folder.empty() || IsDriveRoot(folder)) return false;
  const std::string base = AddBackslash(folder);
  bool allDeleted = true;
  if (auto search = host::FolderSearch::Start(base + "*.*")) {
    do {
      const host::FindData& entry = search->Current();
      if (IsDotEntry(entry.name)) continue;
      const std::string path = base + entry.name;
      const bool deleted = (entry.attributes & host::FileAttribute::kDirectory) != 0
                               ? DeleteDirectory(path, true)
                               : DeleteFileForced(path);
      allDeleted = allDeleted && deleted;
    } while (search->Next());
  }
  if (removeFolder && allDeleted) allDeleted = host::RemoveDirectory(RemoveBackslash(folder));
  return allDeleted;
}

std::string ReadFileText(std::string_view path) {
  return host::ReadWholeFile(path).value_or(std::string());
}

}  // namespace tessaly
