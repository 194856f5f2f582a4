/*
 * Wraps the Windows ANSI file API for the layer. Paths go to the A functions as NUL-terminated
 * copies, and attributes and sizes come from GetFileAttributesA or GetFileAttributesExA. Times
 * move between FILETIME's two halves and one 64-bit FileTime, with conversions to and from the
 * packed local DOS date and time. File keeps its kernel handle in the int fd_ field, -1 meaning
 * closed, and reads and writes in loops of at most 1 GiB per call. FolderSearch keeps the find
 * handle and the latest entry in a heap State that closes the handle when it is destroyed.
 */
#include "platform/FileSystem.h"

#include <algorithm>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/Path.h"

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// Files and folders on Windows: the kernel32 ANSI file functions themselves. The system matches
// names without regard to case and keeps the attributes, times and short names.
namespace tessaly::host {

namespace {

// A string_view need not end in NUL, so each path is copied before it is handed to a C API.
std::string Text(std::string_view text) { return std::string(text); }

// Joins the two 32-bit halves into one count of 100-nanosecond intervals since 1601.
FileTime ToFileTime(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The low half is the value truncated to 32 bits, and the high half is the value shifted down by
// 32.
FILETIME FromFileTime(FileTime time) {
  FILETIME out;
  out.dwLowDateTime = static_cast<DWORD>(time);
  out.dwHighDateTime = static_cast<DWORD>(time >> 32);
  return out;
}

// One call yields the attributes, the times and the size together; any failure, a missing path
// included, gives nullopt.
std::optional<WIN32_FILE_ATTRIBUTE_DATA> AttributeData(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(Text(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return data;
}

// The handle lives in the descriptor field: a kernel handle of a 32-bit process is a 32-bit value.
HANDLE AsHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }

}  // namespace

std::optional<uint32_t> FileAttributes(std::string_view path) {
  const DWORD attributes = GetFileAttributesA(Text(path).c_str());
  // INVALID_FILE_ATTRIBUTES means the path could not be reached.
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return attributes;
}

bool SetFileAttributes(std::string_view path, uint32_t attributes) {
  return SetFileAttributesA(Text(path).c_str(), attributes) != FALSE;
}

bool FileExists(std::string_view path) {
  const std::optional<uint32_t> attributes = FileAttributes(path);
  // True only for an entry that exists and lacks the directory flag.
  return attributes && (*attributes & FileAttribute::kDirectory) == 0;
}

bool FileExists(std::string_view path, std::string& hostPath) {
  // hostPath is set even when the file is missing: it is empty only when HostPath has no answer.
  hostPath = HostPath(path).value_or(std::string());
  return FileExists(path);
}

bool DirectoryExists(std::string_view path) {
  const std::optional<uint32_t> attributes = FileAttributes(path);
  return attributes && (*attributes & FileAttribute::kDirectory) != 0;
}

bool CreateDirectory(std::string_view path) { return CreateDirectoryA(Text(path).c_str(), nullptr) != FALSE; }
// RemoveDirectoryA removes a directory link as itself, never what it points to.
bool RemoveDirectory(std::string_view path) { return RemoveDirectoryA(Text(path).c_str()) != FALSE; }
bool DeleteFile(std::string_view path) { return DeleteFileA(Text(path).c_str()) != FALSE; }

// Windows' symbolic links and junctions are reparse points; deletions remove them as themselves.
bool IsSymbolicLink(std::string_view path) {
  const std::optional<uint32_t> attributes = FileAttributes(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool MoveFile(std::string_view from, std::string_view to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
  // MOVEFILE_COPY_ALLOWED lets a move across volumes proceed as a copy followed by a delete.
  return MoveFileExA(Text(from).c_str(), Text(to).c_str(), MOVEFILE_COPY_ALLOWED) != FALSE;
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
  // With failIfExists false, an existing target is overwritten.
  return CopyFileA(Text(from).c_str(), Text(to).c_str(), failIfExists ? TRUE : FALSE) != FALSE;
}

std::optional<FileTime> LastWriteTime(std::string_view path) {
  const std::optional<WIN32_FILE_ATTRIBUTE_DATA> data = AttributeData(path);
  if (!data) return std::nullopt;
  return ToFileTime(data->ftLastWriteTime);
}

bool SetLastWriteTime(std::string_view path, FileTime time) {
  // FILE_FLAG_BACKUP_SEMANTICS opens folders too.
  const HANDLE handle = CreateFileA(Text(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const FILETIME written = FromFileTime(time);
  // The null arguments leave the creation and access times as they were; the handle is closed
  // whether or not the call succeeds.
  const bool ok = SetFileTime(handle, nullptr, nullptr, &written) != FALSE;
  CloseHandle(handle);
  return ok;
}

std::optional<uint64_t> FileSize(std::string_view path) {
  const std::optional<WIN32_FILE_ATTRIBUTE_DATA> data = AttributeData(path);
  if (!data) return std::nullopt;
  // A directory reports size 0, whatever the system records for it.
  if (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  return (static_cast<uint64_t>(data->nFileSizeHigh) << 32) | data->nFileSizeLow;
}

FileTime SystemTimeAsFileTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return ToFileTime(now);
}

// The result packs the DOS date in the high 16 bits and the time in the low 16. The UTC time is
// first made local.
uint32_t FileTimeToLocalDosDateTime(FileTime time) {
  const FILETIME utc = FromFileTime(time);
  FILETIME local;
  WORD date = 0;
  WORD dosTime = 0;
  if (FileTimeToLocalFileTime(&utc, &local) && FileTimeToDosDateTime(&local, &date, &dosTime)) {
    return (static_cast<uint32_t>(date) << 16) | dosTime;
  }
  // Outside the DOS range: its first or last moment.
  SYSTEMTIME parts;
  if (FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &parts) && parts.wYear >= 2108) {
    // The year field counts from 1980, so 127 gives 2107. The value reads 2107-12-31 23:59:58,
    // since DOS stores seconds halved (29 × 2).
    return (static_cast<uint32_t>((127 << 9) | (12 << 5) | 31) << 16) | ((23 << 11) | (59 << 5) | 29);
  }
  // Month 1, day 1, year offset 0: 1980-01-01 00:00:00. Earlier times, and times the system cannot
  // convert, get this value.
  return static_cast<uint32_t>((1 << 5) | 1) << 16;
}

std::optional<FileTime> LocalDosDateTimeToFileTime(uint32_t dosDateTime) {
  const WORD date = static_cast<WORD>(dosDateTime >> 16);
  const WORD time = static_cast<WORD>(dosDateTime);
  const unsigned month = (date >> 5) & 0x0F;
  const unsigned day = date & 0x1F;
  const unsigned hour = time >> 11;
  const unsigned minute = (time >> 5) & 0x3F;
  // Seconds are stored halved, so the 5-bit field can give up to 62. The check below rejects the
  // stored values 30 and 31.
  const unsigned seconds = (time & 0x1F) * 2;
  // The 7-bit year needs no check, since every value from 1980 to 2107 is valid.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || seconds > 59) return std::nullopt;
  FILETIME local;
  FILETIME utc;
  // The DOS value is local time; the result is UTC.
  if (!DosDateTimeToFileTime(date, time, &local) || !LocalFileTimeToFileTime(&local, &utc)) return std::nullopt;
  // DosDateTimeToFileTime accepts the 31st of every month: a date the calendar lacks gives nothing.
  SYSTEMTIME parts;
  if (!FileTimeToSystemTime(&local, &parts) || parts.wDay != day || parts.wMonth != month) return std::nullopt;
  return ToFileTime(utc);
}

std::optional<std::string> ReadWholeFile(std::string_view path) {
  // Reads 64 KiB blocks until a read returns 0. A failed read discards everything read so far.
  std::optional<File> file = File::Open(path, File::Access::kRead, File::Disposition::kOpenExisting);
  if (!file) return std::nullopt;
  std::string data;
  char buffer[65536];
  for (;;) {
    const std::optional<size_t> count = file->Read(buffer, sizeof buffer);
    if (!count) return std::nullopt;
    if (*count == 0) return data;
    data.append(buffer, *count);
  }
}

bool WriteWholeFile(std::string_view path, std::string_view data) {
  // kCreateAlways empties an existing file first. The call fails if the open or any write fails.
  std::optional<File> file = File::Open(path, File::Access::kWrite, File::Disposition::kCreateAlways);
  return file && file->Write(data.data(), data.size());
}

bool ReplaceFileAtomically(std::string_view path, std::string_view data) {
  const std::optional<uint32_t> attributes = FileAttributes(path);
  // A read-only target is refused before anything is written.
  if (attributes && (*attributes & FileAttribute::kReadOnly)) return false;
  const std::optional<std::string> hostPath = HostPath(path);
  if (!hostPath) return false;
  if (!ReplaceHostFileAtomically(*hostPath, data).ok()) return false;
  // The attributes read before the replacement are set again afterwards. A file that did not exist
  // gets none set, and a failure here does not fail the call.
  if (attributes) SetFileAttributes(path, *attributes);
  return true;
}

std::optional<File> File::Open(std::string_view path, Access access, Disposition disposition) {
  DWORD desired = 0;
  switch (access) {
    case Access::kRead: desired = GENERIC_READ; break;
    case Access::kWrite: desired = GENERIC_WRITE; break;
    case Access::kReadWrite: desired = GENERIC_READ | GENERIC_WRITE; break;
  }
  DWORD creation = OPEN_EXISTING;
  switch (disposition) {
    case Disposition::kOpenExisting: creation = OPEN_EXISTING; break;
    case Disposition::kCreateAlways: creation = CREATE_ALWAYS; break;
    case Disposition::kOpenAlways: creation = OPEN_ALWAYS; break;
    case Disposition::kCreateNew: creation = CREATE_NEW; break;
  }
  // The share mode lacks FILE_SHARE_DELETE, so while the handle is open others may read and write
  // the file but not delete or rename it.
  const HANDLE handle = CreateFileA(Text(path).c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, creation,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  return File(static_cast<int>(reinterpret_cast<intptr_t>(handle)));
}

// The moved-from object gets -1, so its destructor closes nothing.
File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  // Guards a self-move: without it Close would shut the very handle about to be kept.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { Close(); }

std::optional<size_t> File::Read(void* buffer, size_t size) {
  size_t total = 0;
  while (total < size) {
    // Chunks of at most 1 GiB keep each request inside a DWORD.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - total, 1u << 30));
    DWORD count = 0;
    if (!ReadFile(AsHandle(fd_), static_cast<char*>(buffer) + total, chunk, &count, nullptr)) {
      return std::nullopt;
    }
    // A read of 0 bytes means end of file, so the total may be less than size.
    if (count == 0) break;
    total += count;
  }
  return total;
}

bool File::Write(const void* data, size_t size) {
  size_t total = 0;
  while (total < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - total, 1u << 30));
    DWORD count = 0;
    // A write that reports 0 bytes counts as failure, so the loop cannot spin forever.
    if (!WriteFile(AsHandle(fd_), static_cast<const char*>(data) + total, chunk, &count, nullptr) ||
        count == 0) {
      return false;
    }
    total += count;
  }
  return true;
}

bool File::Seek(uint64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(position);
  return SetFilePointerEx(AsHandle(fd_), to, nullptr, FILE_BEGIN) != FALSE;
}

bool File::SeekToEnd() {
  LARGE_INTEGER zero{};
  return SetFilePointerEx(AsHandle(fd_), zero, nullptr, FILE_END) != FALSE;
}

std::optional<uint64_t> File::Position() const {
  LARGE_INTEGER zero{};
  LARGE_INTEGER at;
  // Moving by zero from the current position reports it without changing it.
  if (!SetFilePointerEx(AsHandle(fd_), zero, &at, FILE_CURRENT)) return std::nullopt;
  return static_cast<uint64_t>(at.QuadPart);
}

std::optional<uint64_t> File::Size() const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(AsHandle(fd_), &size)) return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

// Cuts the file at the current position.
bool File::Truncate() { return SetEndOfFile(AsHandle(fd_)) != FALSE; }
bool File::Flush() { return FlushFileBuffers(AsHandle(fd_)) != FALSE; }

bool File::SetLastWriteTime(FileTime time) {
  const FILETIME written = FromFileTime(time);
  return SetFileTime(AsHandle(fd_), nullptr, nullptr, &written) != FALSE;
}

// Close may be called more than once; -1 marks the handle as already closed.
void File::Close() {
  if (fd_ >= 0) {
    CloseHandle(AsHandle(fd_));
    fd_ = -1;
  }
}

// Owns the find handle and the last entry found. The handle is released in the destructor, so a
// FolderSearch can be moved, and a search that ends early still closes it.
struct FolderSearch::State {
  HANDLE handle = INVALID_HANDLE_VALUE;
  FindData current;
  ~State() {
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
  }
};

FolderSearch::FolderSearch(std::unique_ptr<State> state) : state_(std::move(state)) {}
FolderSearch::FolderSearch(FolderSearch&&) noexcept = default;
FolderSearch& FolderSearch::operator=(FolderSearch&&) noexcept = default;
FolderSearch::~FolderSearch() = default;

const FindData& FolderSearch::Current() const { return state_->current; }

namespace {

void Fill(FindData& out, const WIN32_FIND_DATAA& found) {
  out.name = found.cFileName;
  out.attributes = found.dwFileAttributes;
  out.size = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                 ? 0
                 : (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  out.lastWriteTime = ToFileTime(found.ftLastWriteTime);
  // Any reparse point, a junction included, is flagged as a symbolic link.
  out.symbolicLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

std::optional<FolderSearch> FolderSearch::Start(std::string_view pattern) {
  auto state = std::make_unique<State>();
  WIN32_FIND_DATAA found;
  // FindFirstFileA already returns the first match, so Current is valid as soon as Start succeeds.
  // No match, or an unreadable folder, gives nullopt.
  state->handle = FindFirstFileA(Text(pattern).c_str(), &found);
  if (state->handle == INVALID_HANDLE_VALUE) return std::nullopt;
  Fill(state->current, found);
  return FolderSearch(std::move(state));
}

bool FolderSearch::Next() {
  WIN32_FIND_DATAA found;
  // False at the end of the listing or on error; Current then still holds the last entry.
  if (!FindNextFileA(state_->handle, &found)) return false;
  Fill(state_->current, found);
  return true;
}

std::optional<std::string> CreateTempFileName(std::string_view folder, std::string_view prefix) {
  char path[MAX_PATH];
  // GetTempFileNameA uses at most three characters of the prefix. A unique value of 0 makes it
  // choose a free name and create the empty file.
  if (GetTempFileNameA(Text(folder).c_str(), Text(prefix.substr(0, 3)).c_str(), 0, path) == 0) {
    return std::nullopt;
  }
  return std::string(path);
}

std::optional<uint64_t> FreeBytesAvailable(std::string_view path) {
  ULARGE_INTEGER available;
  // The bytes available to the calling user, which may be fewer than the disk's total free space.
  if (!GetDiskFreeSpaceExA(Text(path).c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return available.QuadPart;
}

// Windows records the pair in PendingFileRenameOperations itself; only an administrator may ask.
bool MoveFileAtRestart(std::string_view from, std::string_view to) {
  const std::string target(to);
  // An empty target passes nullptr, which asks Windows to delete the source at restart.
  return MoveFileExA(Text(from).c_str(), target.empty() ? nullptr : target.c_str(),
                     MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING) != FALSE;
}

}  // namespace tessaly::host
