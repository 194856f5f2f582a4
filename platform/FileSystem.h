// Files and folders of the machine, by Windows path.
//
// The calls mirror the kernel32 file functions the engine needs, with Windows semantics: paths are
// ANSI Windows paths (see Path.h), names match without regard to case, file attributes are the
// FILE_ATTRIBUTE_* bits. Read-only maps to the host's write permission bits; hidden, system and
// archive are kept where Wine keeps them, in the extended attribute "user.DOSATTRIB", when the host
// file system allows it. Times are FILETIME values (100 ns units since 1601-01-01 UTC) taken from
// the host's modification time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::host {

// FILE_ATTRIBUTE_* bits.
namespace FileAttribute {
inline constexpr uint32_t kReadOnly = 0x01;
inline constexpr uint32_t kHidden = 0x02;
inline constexpr uint32_t kSystem = 0x04;
inline constexpr uint32_t kDirectory = 0x10;
inline constexpr uint32_t kArchive = 0x20;
inline constexpr uint32_t kNormal = 0x80;
}  // namespace FileAttribute

using FileTime = uint64_t;  // FILETIME as one number

// GetFileAttributesA; empty when the path does not exist. "user.DOSATTRIB" holds the hidden, system
// and archive bits as text "0x%x" (Samba's form, of which Wine reads hidden and system); an entry
// without it reports what Wine reports: files are archive, names starting with "." are hidden. An
// entry with no attribute at all reports kNormal.
std::optional<uint32_t> FileAttributes(std::string_view path);
// SetFileAttributesA: read-only, hidden, system and archive; kNormal clears them all. Bits equal to
// the entry's defaults remove "user.DOSATTRIB". When the host file system holds no extended
// attributes, hidden, system and archive are dropped, as Wine drops them, and only read-only is kept.
bool SetFileAttributes(std::string_view path, uint32_t attributes);
bool FileExists(std::string_view path);       // exists and is not a folder
// FileExists, also answering in `hostPath` the host path `path` resolved to (HostPath; empty when
// it reaches none), so that a caller who writes the file next need not resolve it again.
bool FileExists(std::string_view path, std::string& hostPath);
bool DirectoryExists(std::string_view path);  // exists and is a folder

bool CreateDirectory(std::string_view path);  // the parent must exist; fails when the path exists
// Must be empty and not read-only. A symbolic link to a folder is removed as itself, as Windows
// removes a directory link, and what it points to stays untouched.
bool RemoveDirectory(std::string_view path);
// Fails on read-only files and on folders, as Windows does; a symbolic link to a file (or to
// nothing) is removed as itself.
bool DeleteFile(std::string_view path);
// Whether the path's last component is a symbolic link (the components before it are followed).
// Deletions check it so that they never reach through a link into what it points to.
bool IsSymbolicLink(std::string_view path);
// MoveFileA: renames a file or folder; fails when the target exists, unless it is the same entry
// spelled in another case (a rename that changes only the case). Files also move across host file
// systems (copied, then deleted); folders do not.
bool MoveFile(std::string_view from, std::string_view to);
// CopyFileA: copies data, attributes (with the host's permission bits) and the last-write time.
// Fails when the target is the source itself, a folder, or an existing read-only or hidden file.
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);

std::optional<FileTime> LastWriteTime(std::string_view path);
bool SetLastWriteTime(std::string_view path, FileTime time);
std::optional<uint64_t> FileSize(std::string_view path);  // 0 for a folder, as a folder search reports

// The current time as FILETIME, and conversions to the local DOS date and time (FAT's packed
// 32-bit form: date in the high word, time in the low word) in the host's time zone. DOS times
// count two-second steps from 1980 to 2107: seconds are rounded down, and times outside that range
// give its first or last moment. A DOS value with an impossible date or time gives nothing.
FileTime SystemTimeAsFileTime();
uint32_t FileTimeToLocalDosDateTime(FileTime time);
std::optional<FileTime> LocalDosDateTimeToFileTime(uint32_t dosDateTime);

// Reading and writing whole files. WriteWholeFile creates or truncates the file.
std::optional<std::string> ReadWholeFile(std::string_view path);
bool WriteWholeFile(std::string_view path, std::string_view data);
// Writes beside the file and renames over it once the data is flushed, so that a reader or a crash
// sees the old content or the new one, never a torn file. An existing file keeps its permissions
// and attributes; a read-only one is refused, as writing it would be.
bool ReplaceFileAtomically(std::string_view path, std::string_view data);

// A file handle (CreateFileA and friends). Move-only; closed by its destructor.
class File {
 public:
  enum class Access { kRead, kWrite, kReadWrite };
  enum class Disposition {
    kOpenExisting,  // OPEN_EXISTING
    kCreateAlways,  // CREATE_ALWAYS: created or truncated
    kOpenAlways,    // OPEN_ALWAYS: opened or created
    kCreateNew,     // CREATE_NEW: fails when the file exists
  };

  // Opens a file (never a folder). Write access to a read-only file is refused, also for a
  // process that the host would let write it.
  static std::optional<File> Open(std::string_view path, Access access, Disposition disposition);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Reads up to `size` bytes, fewer only at the end; the count read (0 at the end), or empty on
  // failure.
  std::optional<size_t> Read(void* buffer, size_t size);
  // Writes all bytes; false on failure or a short write.
  bool Write(const void* data, size_t size);
  bool Seek(uint64_t position);
  bool SeekToEnd();
  std::optional<uint64_t> Position() const;
  std::optional<uint64_t> Size() const;
  bool Truncate();  // SetEndOfFile at the current position
  bool Flush();
  bool SetLastWriteTime(FileTime time);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// What a folder search reports of one entry (WIN32_FIND_DATAA, as far as the engine uses it).
struct FindData {
  std::string name;  // the entry's name as stored, converted to ANSI
  uint32_t attributes = 0;
  uint64_t size = 0;
  FileTime lastWriteTime = 0;
  // The entry is a symbolic link; the other fields describe what it points to, as Wine shows it.
  // Not a Windows attribute: Wine follows host links without telling, so the engine never sees it.
  bool symbolicLink = false;
};

// FindFirstFileA/FindNextFileA over one folder: the pattern's last component may hold the wildcards
// "*" (any run of characters) and "?" (exactly one character) and matches without regard to case.
// "*.*" matches every name, also names without a dot; a pattern ending in "." matches only names
// without a dot ("*." finds "README" but not "a.txt"). "." and ".." are reported first for folders
// other than a drive root, as Windows does; the other entries come in the host's order. A pattern
// without wildcards finds its one entry without reading the folder.
class FolderSearch {
 public:
  // Starts a search; empty when nothing matches or the folder does not exist.
  static std::optional<FolderSearch> Start(std::string_view pattern);

  FolderSearch(FolderSearch&&) noexcept;
  FolderSearch& operator=(FolderSearch&&) noexcept;
  ~FolderSearch();

  const FindData& Current() const;
  // Moves to the next match; false when there is none.
  bool Next();

 private:
  struct State;
  explicit FolderSearch(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// GetTempFileNameA with a unique number: creates an empty file "<prefix up to 3 chars><4 hex
// digits>.tmp" in the folder and returns its full path; empty when the folder is not writable or
// every number is taken.
std::optional<std::string> CreateTempFileName(std::string_view folder, std::string_view prefix);

// GetDiskFreeSpaceExA: the bytes available to the caller on the volume holding the path; empty when
// the path does not exist.
std::optional<uint64_t> FreeBytesAvailable(std::string_view path);

// MoveFileExA with MOVEFILE_DELAY_UNTIL_REBOOT: records the pair in the REG_MULTI_SZ value
// "PendingFileRenameOperations" of HKLM\System\CurrentControlSet\Control\Session Manager, as Windows
// and Wine do ("\??\" before each full path; an empty target deletes the source at the restart),
// after the pairs already recorded. A value of another type is left alone and the call fails.
bool MoveFileAtRestart(std::string_view from, std::string_view to);

}  // namespace tessaly::host
