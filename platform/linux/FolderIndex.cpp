/*
 * Keeps a map for each host folder from the upper-cased ANSI name to the host name, so that a
 * case-insensitive lookup does not read the folder every time. Find checks a cached index against
 * the folder's device, inode and modification time and against the current ANSI code page. When
 * any of these differs, it rebuilds the index through ReadFolder and HostNameToAnsi. NoteAdded
 * patches an index in place and takes the folder's new time, while NoteRemoved and Clear drop
 * indexes. All of this state lives in one static guarded by one mutex, and the least recently used
 * index is dropped when a new folder needs room.
 */
#include "platform/linux/FolderIndex.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/Codepage.h"

namespace tessaly::host::FolderIndex {

namespace {

// Only adding an uncached folder evicts, and it evicts one index first, so the map stays at or
// below this count.
constexpr size_t kMaxFolders = 16;

struct Index {
  // Device and inode identify the folder itself, so a different folder that now sits at the same
  // path is read again even when the times match.
  dev_t device = 0;
  ino_t inode = 0;
  // Copy of st_mtim taken before the folder was read, or taken by the last NoteAdded.
  timespec modified {};
  // ANSI names depend on the code page, so an index built under another code page is rebuilt.
  unsigned codePage = 0;
  // Value of Indexes::clock at the last Find; DropLeastRecentlyUsed removes the smallest.
  uint64_t lastUse = 0;
  std::unordered_map<std::string, std::string> names;  // upper-cased ANSI name -> host name
};

struct Indexes {
  std::mutex mutex;
  // Keyed by the host folder path exactly as the caller spells it, so "/a/b" and "/a/b/" are
  // separate indexes.
  std::unordered_map<std::string, Index> folders;
  uint64_t clock = 0;
};

// A function-local static is built on first use, and C++ makes that construction thread-safe.
Indexes& State() {
  static Indexes state;
  return state;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool SameModification(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// An index counts as current only while all four values agree with the fresh stat.
bool IsCurrent(const Index& index, const struct stat& folder) {
  return index.device == folder.st_dev && index.inode == folder.st_ino &&
         SameModification(index.modified, folder.st_mtim) && index.codePage == AnsiCodePage();
}

// Splits "/a/b/name" into "/a/b" and "name"; the parent of "/name" is "/".
std::pair<std::string, std::string> SplitHostPath(const std::string& hostPath) {
  // A bare name with no slash yields an empty parent, and a trailing slash yields an empty name.
  const size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return {std::string(), hostPath};
  return {slash == 0 ? std::string("/") : hostPath.substr(0, slash), hostPath.substr(slash + 1)};
}

// Scans at most kMaxFolders entries; on an empty map the loop does not run, and the end check
// keeps erase from being called.
void DropLeastRecentlyUsed(Indexes& state) {
  auto oldest = state.folders.begin();
  for (auto it = state.folders.begin(); it != state.folders.end(); ++it) {
    if (it->second.lastUse < oldest->second.lastUse) oldest = it;
  }
  if (oldest != state.folders.end()) state.folders.erase(oldest);
}

}  // namespace

std::optional<std::string> HostNameToAnsi(std::string_view hostName) {
  // ASCII is kept byte for byte; any other name must survive UTF-8 to ANSI and back unchanged, or
  // it gets no ANSI spelling.
  if (IsAscii(hostName)) return std::string(hostName);
  std::string ansi = Utf8ToAnsi(hostName);
  if (AnsiToUtf8(ansi) != hostName) return std::nullopt;
  return ansi;
}

std::vector<std::pair<std::string, std::string>> ReadFolder(const std::string& hostFolder) {
  std::vector<std::pair<std::string, std::string>> entries;
  // DirCloser closes the stream on every return, including the early one when opendir fails.
  std::unique_ptr<DIR, DirCloser> dir(opendir(hostFolder.c_str()));
  if (!dir) return entries;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (std::optional<std::string> ansi = HostNameToAnsi(name)) entries.emplace_back(std::string(name), std::move(*ansi));
  }
  return entries;
}

std::optional<std::string> Find(const std::string& hostFolder, std::string_view upperAnsiName) {
  struct stat folder {};
  // A missing path or a non-folder answers nullopt without touching the cache.
  if (::stat(hostFolder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return std::nullopt;
  return Find(hostFolder, folder, upperAnsiName);
}

std::optional<std::string> Find(const std::string& hostFolder, const struct stat& folder,
                                std::string_view upperAnsiName) {
  Indexes& state = State();
  // The lock is held while the folder is read, so two callers never both rebuild the same index,
  // at the cost of serialising all lookups.
  std::lock_guard<std::mutex> lock(state.mutex);
  auto it = state.folders.find(hostFolder);
  if (it == state.folders.end() || !IsCurrent(it->second, folder)) {
    // The time was taken before reading, so a change made while reading shows at the next call.
    Index index;
    index.device = folder.st_dev;
    index.inode = folder.st_ino;
    index.modified = folder.st_mtim;
    index.codePage = AnsiCodePage();
    for (auto& [hostName, ansiName] : ReadFolder(hostFolder)) {
      index.names.emplace(AnsiUpper(ansiName), std::move(hostName));  // the first entry wins
    }
    if (it == state.folders.end()) {
      // Eviction happens before the emplace, so the new index is never the one dropped.
      if (state.folders.size() >= kMaxFolders) DropLeastRecentlyUsed(state);
      it = state.folders.emplace(hostFolder, std::move(index)).first;
    } else {
      it->second = std::move(index);
    }
  }
  // Every lookup, hit or miss, stamps the index as most recently used.
  it->second.lastUse = ++state.clock;
  // The caller must already have upper-cased the name with the same rules that AnsiUpper applied
  // to the keys.
  const auto found = it->second.names.find(std::string(upperAnsiName));
  if (found == it->second.names.end()) return std::nullopt;
  return found->second;
}

void NoteAdded(const std::string& hostPath) {
  const auto [folderPath, name] = SplitHostPath(hostPath);
  Indexes& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  const auto it = state.folders.find(folderPath);
  // An uncached folder needs no update; the next Find reads it whole.
  if (it == state.folders.end()) return;
  struct stat folder {};
  const std::optional<std::string> ansi = HostNameToAnsi(name);
  // The time is not compared here, because the layer's own addition has just changed it; a changed
  // identity or code page means the index no longer fits and is dropped.
  if (::stat(folderPath.c_str(), &folder) != 0 || folder.st_dev != it->second.device ||
      folder.st_ino != it->second.inode || it->second.codePage != AnsiCodePage()) {
    state.folders.erase(it);
    return;
  }
  // emplace leaves an existing case-equal entry in place, which keeps the first-wins rule; an
  // unspellable name is skipped, but the new time is still taken.
  if (ansi) it->second.names.emplace(AnsiUpper(*ansi), name);
  // Taking the new time keeps IsCurrent true, so the next Find uses this index instead of reading
  // the folder again.
  it->second.modified = folder.st_mtim;
}

void NoteRemoved(const std::string& hostPath) {
  // Removals are rare on the paths that need the index (new names); reading the folder again when
  // it is next needed is simpler than knowing which entry of a case-equal group was the first.
  const std::string folderPath = SplitHostPath(hostPath).first;
  Indexes& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Erasing a folder that was never cached does nothing.
  state.folders.erase(folderPath);
}

void Clear() {
  Indexes& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.folders.clear();
}

}  // namespace tessaly::host::FolderIndex
