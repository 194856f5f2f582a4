#include "support/FileUtils.h"

#include "platform/Codepage.h"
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
  // Each folder above ends at a backslash that is a character of its own (in a double-byte code
  // page a backslash byte may be the second half of a character). They are made from the top down
  // in one pass, so a deep path needs no recursion; a bare drive ("C:") is never made.
  const host::AnsiCaseTables& table = host::CurrentAnsiCaseTables();
  for (size_t i = 0; i < folder.size(); ++i) {
    if (table.lead[static_cast<unsigned char>(folder[i])]) {
      ++i;
    } else if (folder[i] == '\\' && i >= 3) {
      const std::string above = folder.substr(0, i);
      if (!DirExists(above)) host::CreateDirectory(above);
    }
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
