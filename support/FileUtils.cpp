#include "support/FileUtils.h"

#include <optional>
#include <vector>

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
  // Attributes belong to what a link points to: a link is deleted as it is.
  if (!host::IsSymbolicLink(path)) host::SetFileAttributes(path, host::FileAttribute::kNormal);
  return host::DeleteFile(path);
}

namespace {

// A link inside a folder being deleted is removed as itself, whatever it points to.
bool DeleteLink(const std::string& path, const host::FindData& entry) {
  return (entry.attributes & host::FileAttribute::kDirectory) != 0 ? host::RemoveDirectory(path)
                                                                    : host::DeleteFile(path);
}

}  // namespace

// The tree is walked with a list instead of recursion, so that no depth of folders exhausts the
// stack, and never through a symbolic link: a link is deleted as an entry of its folder, and what it
// points to (the machine's drives, the user's files) is never visited.
bool DeleteDirectory(std::string_view folder, bool removeFolder) {
  if (folder.empty() || IsDriveRoot(folder)) return false;
  const std::string top = RemoveBackslash(folder);
  if (host::IsSymbolicLink(top)) return removeFolder && (host::RemoveDirectory(top) || host::DeleteFile(top));

  std::vector<std::string> folders{top};  // parents before their sub-folders
  bool allDeleted = true;
  for (size_t next = 0; next < folders.size(); ++next) {
    const std::string base = folders[next] + "\\";
    auto search = host::FolderSearch::Start(base + "*.*");
    if (!search) continue;
    do {
      const host::FindData& entry = search->Current();
      if (IsDotEntry(entry.name)) continue;
      std::string path = base + entry.name;
      if (entry.symbolicLink) {
        allDeleted = DeleteLink(path, entry) && allDeleted;
      } else if ((entry.attributes & host::FileAttribute::kDirectory) != 0) {
        folders.push_back(std::move(path));
      } else {
        allDeleted = DeleteFileForced(path) && allDeleted;
      }
    } while (search->Next());
  }
  // Deepest first; a folder that kept something fails to go, and so does every folder above it.
  for (size_t index = folders.size(); index-- > 1;) {
    allDeleted = host::RemoveDirectory(folders[index]) && allDeleted;
  }
  if (removeFolder && allDeleted) allDeleted = host::RemoveDirectory(top);
  return allDeleted;
}

std::string ReadFileText(std::string_view path) {
  return host::ReadWholeFile(path).value_or(std::string());
}

bool FolderIsEmpty(std::string_view folder) {
  std::optional<host::FolderSearch> search = host::FolderSearch::Start(AddBackslash(folder) + "*");
  if (!search) return true;
  do {
    const std::string& name = search->Current().name;
    if (name != "." && name != "..") return false;
  } while (search->Next());
  return true;
}

}  // namespace tessaly
