#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "platform/FaultInjection.h"
#include "platform/HostFile.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "platform/linux/FolderIndex.h"
#include "platform/linux/HostEntry.h"

namespace tessaly::host {

namespace {

// ---------------------------------------------------------------------------------------------
// Attributes

constexpr char kDosAttributeName[] = "user.DOSATTRIB";
// The bits kept in the extended attribute. Wine reads hidden and system from it; Samba's text
// form, which Wine's is, also carries archive.
constexpr uint32_t kStoredBits = FileAttribute::kHidden | FileAttribute::kSystem | FileAttribute::kArchive;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

std::string BaseName(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

std::string ParentFolder(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : hostPath.substr(0, slash);
}

std::string ChildPath(const std::string& folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path += folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool IsDotName(std::string_view name) { return name.size() > 1 && name[0] == '.' && name != ".."; }

// What an entry reports when "user.DOSATTRIB" says nothing: files are archive, names starting with
// a dot are hidden (Wine's defaults).
uint32_t DefaultStoredBits(bool folder, std::string_view name) {
  return (folder ? 0u : FileAttribute::kArchive) | (IsDotName(name) ? FileAttribute::kHidden : 0u);
}

// The stored bits of "user.DOSATTRIB" in Samba's and Wine's text form "0x%x"; empty when it is
// missing, in another form, or the file system has no extended attributes.
std::optional<uint32_t> ReadStoredBits(const std::string& hostPath) {
  char text[64];
  const ssize_t length = ::getxattr(hostPath.c_str(), kDosAttributeName, text, sizeof text - 1);
  if (length < 3) return std::nullopt;
  text[length] = '\0';
  if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text + 2, &end, 16);
  if (errno != 0 || end == text + 2 || *end != '\0') return std::nullopt;
  return static_cast<uint32_t>(value) & kStoredBits;
}

bool IsReadOnly(const struct stat& info) { return (info.st_mode & kWriteBits) == 0; }

uint32_t AttributesOf(const struct stat& info, const std::string& hostPath, std::string_view name) {
  const bool folder = S_ISDIR(info.st_mode);
  uint32_t attributes = ReadStoredBits(hostPath).value_or(DefaultStoredBits(folder, name));
  if (folder) attributes |= FileAttribute::kDirectory;
  if (IsReadOnly(info)) attributes |= FileAttribute::kReadOnly;
  return attributes == 0 ? FileAttribute::kNormal : attributes;
}

// Writes the stored bits, or removes the attribute when they are the entry's defaults. A file
// system without extended attributes loses them silently, as under Wine.
bool WriteStoredBits(const std::string& hostPath, uint32_t bits, bool folder) {
  bits &= kStoredBits;
  if (bits == DefaultStoredBits(folder, BaseName(hostPath))) {
    if (::removexattr(hostPath.c_str(), kDosAttributeName) == 0 || errno == ENODATA || errno == ENOTSUP) return true;
    return false;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", bits);
  if (::setxattr(hostPath.c_str(), kDosAttributeName, text, std::strlen(text), 0) == 0) return true;
  return errno == ENOTSUP;
}

// Carries the read-only state into the permission bits: clearing it gives write permission to
// every class that may read, as far as the umask allows, and always to the owner.
bool ApplyReadOnly(const std::string& hostPath, const struct stat& info, bool readOnly) {
  mode_t mode = info.st_mode & 07777;
  if (readOnly) {
    mode &= ~kWriteBits;
  } else if (IsReadOnly(info)) {
    mode |= S_IWUSR | (((mode & (S_IRGRP | S_IROTH)) >> 1) & ~ProcessUmask());
  }
  if (mode == (info.st_mode & 07777)) return true;
  return ::chmod(hostPath.c_str(), mode) == 0;
}

// ---------------------------------------------------------------------------------------------
// Times

constexpr int64_t kUnixEpochInFileTimeSeconds = 11644473600;  // 1601-01-01 to 1970-01-01
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

FileTime FileTimeFromTimespec(const timespec& time) {
  const int64_t seconds = static_cast<int64_t>(time.tv_sec) + kUnixEpochInFileTimeSeconds;
  if (seconds < 0) return 0;
  return static_cast<FileTime>(seconds) * kFileTimeUnitsPerSecond + static_cast<FileTime>(time.tv_nsec / 100);
}

timespec TimespecFromFileTime(FileTime time) {
  timespec result {};
  result.tv_sec = static_cast<time_t>(static_cast<int64_t>(time / kFileTimeUnitsPerSecond) - kUnixEpochInFileTimeSeconds);
  result.tv_nsec = static_cast<long>(time % kFileTimeUnitsPerSecond) * 100;
  return result;
}

bool SetHostModificationTime(int fd, const std::string* hostPath, FileTime time) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1] = TimespecFromFileTime(time);
  if (hostPath) return ::utimensat(AT_FDCWD, hostPath->c_str(), times, 0) == 0;
  return ::futimens(fd, times) == 0;
}

// ---------------------------------------------------------------------------------------------
// Host calls

bool IsHostLink(const std::string& hostPath) {
  struct stat info {};
  return ::lstat(hostPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::optional<struct stat> StatHost(const std::string& hostPath) {
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) == 0) return info;
  if (::lstat(hostPath.c_str(), &info) == 0) return info;  // a link whose target is gone
  return std::nullopt;
}

struct Resolved {
  std::string host;
  std::optional<struct stat> info;  // what the entry is, through a link; empty when it does not exist
  bool link = false;                // the entry itself is a symbolic link
};

// The resolver's lstat answers for every entry but a link, which is followed as Windows follows
// Wine's links.
std::optional<Resolved> Resolve(std::string_view path) {
  std::optional<HostEntry> entry = ResolveHostEntry(path);
  if (!entry) return std::nullopt;
  Resolved resolved{std::move(entry->path), std::nullopt, false};
  if (!entry->exists) return resolved;
  resolved.link = S_ISLNK(entry->linkInfo.st_mode);
  resolved.info = resolved.link ? StatHost(resolved.host) : std::optional<struct stat>(entry->linkInfo);
  return resolved;
}

// A descriptor closed with its owner.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

std::optional<size_t> ReadFull(int fd, void* buffer, size_t size) {
  char* bytes = static_cast<char*>(buffer);
  size_t total = 0;
  while (total < size) {
    const ssize_t count = ::read(fd, bytes + total, size - total);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (count == 0) break;
    total += static_cast<size_t>(count);
  }
  return total;
}

bool CopyData(int from, int to) {
  // The kernel copies between files on its own where it can; otherwise plain reads and writes.
  for (;;) {
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied == 0) return true;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    return false;
  }
  std::string buffer(128 * 1024, '\0');
  for (;;) {
    const std::optional<size_t> count = ReadFull(from, buffer.data(), buffer.size());
    if (!count) return false;
    if (*count == 0) return true;
    if (!WriteAll(to, buffer.data(), *count)) return false;
  }
}

// Copies a host file with its permission bits, "user.DOSATTRIB" and modification time. With
// `exclusive` the target must not exist yet.
bool CopyHostFile(const std::string& from, const std::string& to, bool exclusive) {
  Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) return false;
  struct stat info {};
  if (::fstat(source.get(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  Descriptor target(::open(to.c_str(), flags, 0666));
  if (target.get() < 0) return false;
  if (!CopyData(source.get(), target.get())) return false;
  CopyDosAttribute(source.get(), target.get());
  const timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
  if (::futimens(target.get(), times) != 0) return false;
  // Permissions last: a read-only source makes a read-only copy.
  return ::fchmod(target.get(), info.st_mode & 0777) == 0;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Splits an ANSI path after its last separator: (folder with the separator, name). The split is
// made on the Unicode text, because in a double-byte code page the second byte of a character can
// be a backslash. No separator: an empty folder.
std::pair<std::string, std::string> SplitAfterLastSeparator(std::string_view ansiPath) {
  if (IsAscii(ansiPath)) {
    const size_t split = ansiPath.find_last_of("\\/");
    if (split == std::string_view::npos) return {std::string(), std::string(ansiPath)};
    return {std::string(ansiPath.substr(0, split + 1)), std::string(ansiPath.substr(split + 1))};
  }
  const std::string utf8 = AnsiToUtf8(ansiPath);
  const size_t split = utf8.find_last_of("\\/");
  if (split == std::string::npos) return {std::string(), std::string(ansiPath)};
  return {Utf8ToAnsi(utf8.substr(0, split + 1)), Utf8ToAnsi(utf8.substr(split + 1))};
}

// The folder and the mask of a search pattern; a pattern without a folder searches the current
// directory ("C:*.txt" that of drive C:).
std::pair<std::string, std::string> SplitSearchPattern(std::string_view pattern) {
  std::pair<std::string, std::string> parts = SplitAfterLastSeparator(pattern);
  if (!parts.first.empty()) return parts;
  if (pattern.size() >= 2 && pattern[1] == ':') return {std::string(pattern.substr(0, 2)), std::string(pattern.substr(2))};
  return {std::string(1, '.'), std::string(pattern)};
}

// The host path for a new name at `path`: the parent resolved, the last name as it was written.
std::optional<std::string> HostPathAsWritten(std::string_view path) {
  const auto [folder, name] = SplitAfterLastSeparator(FullPathName(path));
  if (folder.empty() || name.empty()) return std::nullopt;
  const std::optional<std::string> parent = HostPath(folder);
  if (!parent) return std::nullopt;
  return ChildPath(*parent, AnsiToUtf8(name));
}

bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// ---------------------------------------------------------------------------------------------
// Wildcards

// A search mask, upper-cased, with the DOS rules applied: "*.*" is "*", and a trailing dot asks
// for names without a dot.
struct Mask {
  std::string pattern;
  bool withoutDot = false;
};

Mask MakeMask(std::string_view text) {
  Mask mask;
  mask.pattern = AnsiUpper(text);
  if (mask.pattern == "*.*") mask.pattern = "*";
  if (mask.pattern.size() > 1 && mask.pattern.back() == '.' && mask.pattern.find_first_not_of('.') != std::string::npos) {
    mask.pattern.pop_back();
    mask.withoutDot = mask.pattern.find('.') == std::string::npos;
  }
  return mask;
}

bool HasWildcards(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

// "*" matches any run, "?" one character. The last "*" is retried one character further on each
// mismatch, which keeps the work proportional to name times pattern at worst.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
  size_t n = 0;
  size_t p = 0;
  size_t starP = std::string_view::npos;
  size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool Matches(const Mask& mask, std::string_view ansiName) {
  if (mask.withoutDot && ansiName.find('.') != std::string_view::npos) return false;
  return MatchesPattern(AnsiUpper(ansiName), mask.pattern);
}

FindData MakeFindData(std::string name, const struct stat& info, const std::string& hostPath, std::string_view hostName) {
  FindData data;
  data.name = std::move(name);
  data.attributes = AttributesOf(info, hostPath, hostName);
  data.size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
  data.lastWriteTime = FileTimeFromTimespec(info.st_mtim);
  return data;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

std::string AnsiNameOf(std::string_view hostName) {
  if (std::optional<std::string> ansi = FolderIndex::HostNameToAnsi(hostName)) return std::move(*ansi);
  return Utf8ToAnsi(hostName);  // what Windows shows of a name the code page cannot spell
}

// The strings of REG_MULTI_SZ data: each ends at a zero byte; a last one without it still counts.
std::vector<std::string> SplitStrings(std::string_view data) {
  std::vector<std::string> strings;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\0', start);
    if (end == std::string_view::npos) end = data.size();
    strings.emplace_back(data.substr(start, end - start));
    start = end + 1;
  }
  return strings;
}

}  // namespace

// -----------------------------------------------------------------------------------------------
// Attributes and existence

std::optional<uint32_t> FileAttributes(std::string_view path) {
  const std::optional<Resolved> resolved = Resolve(path);
  if (!resolved || !resolved->info) return std::nullopt;
  return AttributesOf(*resolved->info, resolved->host, BaseName(resolved->host));
}

bool SetFileAttributes(std::string_view path, uint32_t attributes) {
  const std::optional<Resolved> resolved = Resolve(path);
  if (!resolved || !resolved->info) return false;
  const bool folder = S_ISDIR(resolved->info->st_mode);
  // The stored bits first: a read-only file may still take them, the owner may always write them.
  if (!WriteStoredBits(resolved->host, attributes, folder)) return false;
  return ApplyReadOnly(resolved->host, *resolved->info, (attributes & FileAttribute::kReadOnly) != 0);
}

bool FileExists(std::string_view path) {
  const std::optional<Resolved> resolved = Resolve(path);
  return resolved && resolved->info && !S_ISDIR(resolved->info->st_mode);
}

bool FileExists(std::string_view path, std::string& hostPath) {
  std::optional<Resolved> resolved = Resolve(path);
  if (!resolved) {
    hostPath.clear();
    return false;
  }
  hostPath = std::move(resolved->host);
  return resolved->info && !S_ISDIR(resolved->info->st_mode);
}

bool DirectoryExists(std::string_view path) {
  const std::optional<Resolved> resolved = Resolve(path);
  return resolved && resolved->info && S_ISDIR(resolved->info->st_mode);
}

// -----------------------------------------------------------------------------------------------
// Creating, removing, moving, copying

bool CreateDirectory(std::string_view path) {
  const std::optional<Resolved> resolved = Resolve(path);
  if (!resolved || resolved->info) return false;
  if (::mkdir(resolved->host.c_str(), 0777) != 0) return false;
  FolderIndex::NoteAdded(resolved->host);
  return true;
}

bool RemoveDirectory(std::string_view path) {
  const std::optional<Resolved> resolved = Resolve(path);
  if (!resolved || !resolved->info || !S_ISDIR(resolved->info->st_mode)) return false;
  if (resolved->link) {
    if (::unlink(resolved->host.c_str()) != 0) return false;
    FolderIndex::NoteRemoved(resolved->host);
    return true;
  }
  if (IsReadOnly(*resolved->info)) return false;
  if (::rmdir(resolved->host.c_str()) != 0) return false;
  FolderIndex::NoteRemoved(resolved->host);
  return true;
}

bool IsSymbolicLink(std::string_view path) {
  const std::optional<HostEntry> entry = ResolveHostEntry(path);
  return entry && entry->exists && S_ISLNK(entry->linkInfo.st_mode);
}

bool DeleteFile(std::string_view path) {
  const std::optional<Resolved> resolved = Resolve(path);
  if (!resolved || !resolved->info || S_ISDIR(resolved->info->st_mode)) return false;
  // The host lets a privileged process delete anything; Windows refuses read-only files to all. A
  // link is not the file it points to: the target's read-only state does not protect the link.
  if (IsReadOnly(*resolved->info) && !resolved->link) return false;
  if (::unlink(resolved->host.c_str()) != 0) return false;
  FolderIndex::NoteRemoved(resolved->host);
  return true;
}

bool MoveFile(std::string_view from, std::string_view to) {
  const std::optional<Resolved> source = Resolve(from);
  if (!source || !source->info) return false;
  const std::optional<Resolved> existing = Resolve(to);
  if (!existing) return false;
  if (existing->info) {
    if (!SameEntry(*existing->info, *source->info)) return false;
    // The target is the source itself: only a change of case remains to be made.
  }
  const std::optional<std::string> target = HostPathAsWritten(to);
  if (!target) return false;
  if (*target == source->host) return true;

  int result = ::renameat2(AT_FDCWD, source->host.c_str(), AT_FDCWD, target->c_str(), existing->info ? 0 : RENAME_NOREPLACE);
  if (result != 0 && errno == EINVAL && !existing->info) {
    // A file system that cannot refuse to replace: the target was checked to be free above.
    result = ::rename(source->host.c_str(), target->c_str());
  }
  if (result != 0) {
    if (errno != EXDEV || S_ISDIR(source->info->st_mode)) return false;
    if (!CopyHostFile(source->host, *target, true)) {
      ::unlink(target->c_str());
      return false;
    }
    if (::unlink(source->host.c_str()) != 0) return false;
  }
  FolderIndex::NoteRemoved(source->host);
  FolderIndex::NoteAdded(*target);
  return true;
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
  const std::optional<Resolved> source = Resolve(from);
  if (!source || !source->info || S_ISDIR(source->info->st_mode)) return false;
  const std::optional<Resolved> target = Resolve(to);
  if (!target) return false;
  if (target->info) {
    if (failIfExists || S_ISDIR(target->info->st_mode) || SameEntry(*target->info, *source->info)) return false;
    const uint32_t attributes = AttributesOf(*target->info, target->host, BaseName(target->host));
    if (attributes & (FileAttribute::kReadOnly | FileAttribute::kHidden)) return false;
  }
  if (!CopyHostFile(source->host, target->host, !target->info)) return false;
  if (!target->info) FolderIndex::NoteAdded(target->host);
  return true;
}

// -----------------------------------------------------------------------------------------------
// Times and sizes

std::optional<FileTime> LastWriteTime(std::string_view path) {
  const std::optional<Resolved> resolved = Resolve(path);
  if (!resolved || !resolved->info) return std::nullopt;
  return FileTimeFromTimespec(resolved->info->st_mtim);
}

bool SetLastWriteTime(std::string_view path, FileTime time) {
  const std::optional<Resolved> resolved = Resolve(path);
  if (!resolved || !resolved->info) return false;
  return SetHostModificationTime(-1, &resolved->host, time);
}

std::optional<uint64_t> FileSize(std::string_view path) {
  const std::optional<Resolved> resolved = Resolve(path);
  if (!resolved || !resolved->info) return std::nullopt;
  return S_ISDIR(resolved->info->st_mode) ? 0 : static_cast<uint64_t>(resolved->info->st_size);
}

FileTime SystemTimeAsFileTime() {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return FileTimeFromTimespec(now);
}

uint32_t FileTimeToLocalDosDateTime(FileTime time) {
  const time_t seconds = static_cast<time_t>(static_cast<int64_t>(time / kFileTimeUnitsPerSecond) - kUnixEpochInFileTimeSeconds);
  tm fields {};
  if (localtime_r(&seconds, &fields) == nullptr) return 0x00210000;
  const int year = fields.tm_year + 1900;
  if (year < 1980) return 0x00210000;  // 1980-01-01 00:00:00
  if (year > 2107) return 0xFF9FBF7D;  // 2107-12-31 23:59:58
  const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((fields.tm_mon + 1) << 5) | fields.tm_mday);
  const int second = fields.tm_sec > 59 ? 59 : fields.tm_sec;
  const uint32_t clock = static_cast<uint32_t>((fields.tm_hour << 11) | (fields.tm_min << 5) | (second / 2));
  return (date << 16) | clock;
}

namespace {

std::optional<FileTime> ConvertLocalDosDateTime(uint32_t dosDateTime) {
  const uint32_t date = dosDateTime >> 16;
  const uint32_t clock = dosDateTime & 0xFFFF;
  tm fields {};
  fields.tm_year = static_cast<int>((date >> 9) + 1980 - 1900);
  fields.tm_mon = static_cast<int>(((date >> 5) & 15)) - 1;
  fields.tm_mday = static_cast<int>(date & 31);
  fields.tm_hour = static_cast<int>(clock >> 11);
  fields.tm_min = static_cast<int>((clock >> 5) & 63);
  fields.tm_sec = static_cast<int>((clock & 31) * 2);
  fields.tm_isdst = -1;
  static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = fields.tm_year + 1900;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (fields.tm_mon < 0 || fields.tm_mon > 11 || fields.tm_mday < 1 || fields.tm_mday > kDaysInMonth[fields.tm_mon] ||
      (fields.tm_mon == 1 && fields.tm_mday == 29 && !leap) || fields.tm_hour > 23 || fields.tm_min > 59 ||
      fields.tm_sec > 59) {
    return std::nullopt;
  }
  const time_t seconds = mktime(&fields);
  if (seconds == static_cast<time_t>(-1)) return std::nullopt;
  return FileTimeFromTimespec(timespec{seconds, 0});
}

}  // namespace

std::optional<FileTime> LocalDosDateTimeToFileTime(uint32_t dosDateTime) {
  // The files of a package share few times, and each conversion makes the C library check the
  // time zone file: the last answer is kept, for as long as TZ names the same zone.
  struct Memo {
    bool valid = false;
    uint32_t dosDateTime = 0;
    bool zoneSet = false;
    std::string zone;
    std::optional<FileTime> time;
  };
  thread_local Memo memo;
  const char* zone = ::getenv("TZ");
  const std::string_view zoneText = zone != nullptr ? std::string_view(zone) : std::string_view();
  if (!memo.valid || memo.dosDateTime != dosDateTime || memo.zoneSet != (zone != nullptr) || memo.zone != zoneText) {
    memo.time = ConvertLocalDosDateTime(dosDateTime);
    memo.dosDateTime = dosDateTime;
    memo.zoneSet = zone != nullptr;
    memo.zone.assign(zoneText);
    memo.valid = true;
  }
  return memo.time;
}

// -----------------------------------------------------------------------------------------------
// Whole files

std::optional<std::string> ReadWholeFile(std::string_view path) {
  std::optional<File> file = File::Open(path, File::Access::kRead, File::Disposition::kOpenExisting);
  if (!file) return std::nullopt;
  const std::optional<uint64_t> size = file->Size();
  if (!size) return std::nullopt;
  std::string data;
  data.resize(static_cast<size_t>(*size));
  const std::optional<size_t> count = file->Read(data.data(), data.size());
  if (!count) return std::nullopt;
  data.resize(*count);
  // A file that grew while it was read is read to its end.
  char buffer[64 * 1024];
  for (;;) {
    const std::optional<size_t> more = file->Read(buffer, sizeof buffer);
    if (!more) return std::nullopt;
    if (*more == 0) break;
    data.append(buffer, *more);
  }
  return data;
}

bool WriteWholeFile(std::string_view path, std::string_view data) {
  std::optional<File> file = File::Open(path, File::Access::kWrite, File::Disposition::kCreateAlways);
  return file && file->Write(data.data(), data.size());
}

bool ReplaceFileAtomically(std::string_view path, std::string_view data) {
  const std::optional<Resolved> resolved = Resolve(path);
  if (!resolved) return false;
  const std::optional<struct stat>& existing = resolved->info;
  if (existing && IsReadOnly(*existing)) return false;
  if (!ReplaceHostFileAtomically(resolved->host, data)) return false;
  FolderIndex::NoteAdded(resolved->host);
  return true;
}

// -----------------------------------------------------------------------------------------------
// File

std::optional<File> File::Open(std::string_view path, Access access, Disposition disposition) {
  const std::optional<Resolved> resolved = Resolve(path);
  if (!resolved) return std::nullopt;
  const std::optional<struct stat>& existing = resolved->info;
  if (existing && S_ISDIR(existing->st_mode)) return std::nullopt;

  int flags = O_CLOEXEC;
  switch (access) {
    case Access::kRead: flags |= O_RDONLY; break;
    case Access::kWrite: flags |= O_WRONLY; break;
    case Access::kReadWrite: flags |= O_RDWR; break;
  }
  switch (disposition) {
    case Disposition::kOpenExisting:
      if (!existing) return std::nullopt;
      break;
    case Disposition::kCreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case Disposition::kOpenAlways: flags |= O_CREAT; break;
    case Disposition::kCreateNew: flags |= O_CREAT | O_EXCL; break;
  }
  const bool writes = access != Access::kRead || disposition == Disposition::kCreateAlways;
  if (existing && writes && IsReadOnly(*existing)) return std::nullopt;

  const int fd = ::open(resolved->host.c_str(), flags, 0666);
  if (fd < 0) return std::nullopt;
  if (!existing) FolderIndex::NoteAdded(resolved->host);
  return File(fd);
}

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { Close(); }

std::optional<size_t> File::Read(void* buffer, size_t size) {
  if (fd_ < 0) return std::nullopt;
  return ReadFull(fd_, buffer, size);
}

bool File::Write(const void* data, size_t size) {
  return fd_ >= 0 && !FaultDue(FaultKind::kWrite) && WriteAll(fd_, data, size);
}

bool File::Seek(uint64_t position) {
  if (fd_ < 0 || position > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0;
}

bool File::SeekToEnd() { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_END) >= 0; }

std::optional<uint64_t> File::Position() const {
  if (fd_ < 0) return std::nullopt;
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  if (position < 0) return std::nullopt;
  return static_cast<uint64_t>(position);
}

std::optional<uint64_t> File::Size() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

bool File::Truncate() {
  const std::optional<uint64_t> position = Position();
  return position && ::ftruncate(fd_, static_cast<off_t>(*position)) == 0;
}

bool File::Flush() { return fd_ >= 0 && !FaultDue(FaultKind::kSync) && ::fsync(fd_) == 0; }

bool File::SetLastWriteTime(FileTime time) { return fd_ >= 0 && SetHostModificationTime(fd_, nullptr, time); }

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// -----------------------------------------------------------------------------------------------
// FolderSearch

struct FolderSearch::State {
  std::unique_ptr<DIR, DirCloser> dir;  // null for a search without wildcards
  std::string hostFolder;
  Mask mask;
  int dotsToReport = 0;  // "." and then ".." are still to come
  FindData current;
};

FolderSearch::FolderSearch(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderSearch::FolderSearch(FolderSearch&&) noexcept = default;
FolderSearch& FolderSearch::operator=(FolderSearch&&) noexcept = default;
FolderSearch::~FolderSearch() = default;

const FindData& FolderSearch::Current() const { return state_->current; }

std::optional<FolderSearch> FolderSearch::Start(std::string_view pattern) {
  // The mask is taken as written: the rules for names would strip the dot of "*.".
  const auto [folderPart, maskText] = SplitSearchPattern(pattern);
  if (maskText.empty()) return std::nullopt;
  std::string folder = FullPathName(folderPart);
  if (folder.empty()) return std::nullopt;
  if (folder.back() != '\\') folder += '\\';

  if (!HasWildcards(maskText) && maskText != "." && maskText != "..") {
    const std::optional<Resolved> resolved = Resolve(folder + maskText);
    if (!resolved || !resolved->info) return std::nullopt;
    const std::string hostName = BaseName(resolved->host);
    auto state = std::make_unique<State>();
    state->current = MakeFindData(AnsiNameOf(hostName), *resolved->info, resolved->host, hostName);
    state->current.symbolicLink = resolved->link;
    return FolderSearch(std::move(state));
  }

  std::optional<std::string> host = HostPath(folder);
  if (!host) return std::nullopt;
  auto state = std::make_unique<State>();
  state->dir.reset(::opendir(host->c_str()));
  if (!state->dir) return std::nullopt;
  state->hostFolder = std::move(*host);
  state->mask = MakeMask(maskText);
  const bool driveRoot = folder.size() == 3 && folder[1] == ':';
  state->dotsToReport = driveRoot ? 0 : 2;
  FolderSearch search(std::move(state));
  if (!search.Next()) return std::nullopt;
  return search;
}

bool FolderSearch::Next() {
  State& state = *state_;
  if (!state.dir) return false;  // a search without wildcards has its one entry
  while (state.dotsToReport > 0) {
    const std::string name = state.dotsToReport == 2 ? "." : "..";
    --state.dotsToReport;
    if (!Matches(state.mask, name)) continue;
    const std::string hostPath = name == "." ? state.hostFolder : ParentFolder(state.hostFolder);
    if (const std::optional<struct stat> info = StatHost(hostPath)) {
      state.current = MakeFindData(name, *info, hostPath, name);
      return true;
    }
  }
  while (const dirent* entry = ::readdir(state.dir.get())) {
    const std::string_view hostName = entry->d_name;
    if (hostName == "." || hostName == "..") continue;
    std::string ansiName = AnsiNameOf(hostName);
    if (!Matches(state.mask, ansiName)) continue;
    const std::string hostPath = ChildPath(state.hostFolder, hostName);
    const std::optional<struct stat> info = StatHost(hostPath);
    if (!info) continue;  // removed while the search ran
    state.current = MakeFindData(std::move(ansiName), *info, hostPath, hostName);
    state.current.symbolicLink =
        entry->d_type == DT_LNK || (entry->d_type == DT_UNKNOWN && IsHostLink(hostPath));
    return true;
  }
  state.dir.reset();
  return false;
}

// -----------------------------------------------------------------------------------------------
// Temporary names, free space, renames at the restart

std::optional<std::string> CreateTempFileName(std::string_view folder, std::string_view prefix) {
  std::string base = FullPathName(folder);
  if (base.empty()) return std::nullopt;
  if (base.back() != '\\') base += '\\';
  if (!HostPath(base)) return std::nullopt;
  // Three characters, not bytes: a double-byte character is not cut in half.
  base += Utf16ToAnsi(AnsiToUtf16(prefix).substr(0, 3));

  // Numbers start at a point that differs between calls and processes and run through all 65535.
  unsigned number = (TickCount() ^ static_cast<unsigned>(::getpid())) & 0xFFFF;
  for (unsigned attempt = 0; attempt < 0xFFFF; ++attempt) {
    if (number == 0) number = 1;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04X", number);
    const std::string path = base + digits + ".tmp";
    const std::optional<std::string> host = HostPath(path);
    if (!host) return std::nullopt;
    const int fd = ::open(host->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      FolderIndex::NoteAdded(*host);
      return path;
    }
    if (errno != EEXIST) return std::nullopt;
    number = (number + 1) & 0xFFFF;
  }
  return std::nullopt;
}

std::optional<uint64_t> FreeBytesAvailable(std::string_view path) {
  const std::optional<Resolved> resolved = Resolve(path);
  if (!resolved || !resolved->info) return std::nullopt;
  struct statvfs volume {};
  if (::statvfs(resolved->host.c_str(), &volume) != 0) return std::nullopt;
  return static_cast<uint64_t>(volume.f_bavail) * static_cast<uint64_t>(volume.f_frsize);
}

bool MoveFileAtRestart(std::string_view from, std::string_view to) {
  static constexpr char kKey[] = "System\\CurrentControlSet\\Control\\Session Manager";
  static constexpr char kValue[] = "PendingFileRenameOperations";
  if (from.empty()) return false;

  std::vector<std::string> strings;
  if (const std::optional<RegValue> existing = Registry::QueryValue(RootKey::kLocalMachine, kKey, kValue)) {
    if (existing->type != RegType::kMultiSz) return false;
    strings = SplitStrings(existing->data);
    // Pairs come in twos; an odd count ending in an empty string has the list's terminator last.
    if (strings.size() % 2 == 1 && strings.back().empty()) strings.pop_back();
  } else if (!Registry::CreateKey(RootKey::kLocalMachine, kKey)) {
    return false;
  }
  strings.push_back("\\??\\" + FullPathName(from));
  strings.push_back(to.empty() ? std::string() : "\\??\\" + FullPathName(to));
  std::string data;
  for (const std::string& text : strings) {
    data += text;
    data += '\0';
  }
  data += '\0';
  return Registry::SetValue(RootKey::kLocalMachine, kKey, kValue, RegType::kMultiSz, data);
}

}  // namespace tessaly::host
