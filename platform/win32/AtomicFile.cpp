/*
 * Writes a host file by filling a hidden temporary beside it and then moving that temporary over
 * the target, so the target never shows half-written content. AtomicFile::Create checks the target
 * and opens the temporary exclusively; Write appends to it, and Commit flushes, closes and moves
 * it. Any failure, or destruction before Commit, deletes the temporary. The free functions cover a
 * second path: the caller fills a named temporary itself and MoveIntoPlace finishes it. They also
 * keep a locked list of files written without a flush, which FlushWrittenFiles drains.
 */
#include "platform/AtomicFile.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Threading.h"

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// Replacing a file on Windows: a temporary file created exclusively beside the target (CREATE_NEW,
// shared with nobody), flushed, given the target's attributes, and moved over the target with
// MoveFileEx(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which replaces it in one step.
namespace tessaly::host {

namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr size_t kRandomDigits = 8;
// Each temporary name is kept within this length: the target name is cut to 255 - 2 - 8 - 4 = 241
// characters, so "." + 241 + "." + 8 digits + ".tmp" is at most 255.
constexpr size_t kLongestFileName = 255;
constexpr int kNameAttempts = 16;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Trailing line breaks and periods are stripped because every caller appends its own "."; if
// FormatMessageA fails it returns 0, the message is empty, and "error <code>" is used instead.
std::string ErrorText(DWORD error) {
  char text[256];
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      error, 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error) : message;
}

// Returns the index just past the last slash or backslash, for example 7 for "C:\dir\a.txt", or 0
// when the path has no separator.
size_t NameStart(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? 0 : slash + 1;
}

using GenerateRandomCall = BOOLEAN(WINAPI*)(PVOID, ULONG);

// Four random bytes become eight lowercase hex digits. The generator is looked up once and kept in
// a static.
std::string RandomDigits() {
  unsigned char bytes[kRandomDigits / 2] = {};
  static const auto generate = reinterpret_cast<GenerateRandomCall>(reinterpret_cast<void (*)()>(
      GetProcAddress(LoadLibraryA("advapi32.dll"), "SystemFunction036")));  // RtlGenRandom
  // If the generator is missing or fails, the bytes come from the process id, the tick count and a
  // static counter. The counter keeps two calls within one tick from yielding the same digits.
  if (generate == nullptr || !generate(bytes, sizeof bytes)) {
    static unsigned counter = 0;
    const unsigned value = GetCurrentProcessId() * 2654435761u + GetTickCount() + ++counter;
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  for (unsigned char byte : bytes) {
    digits += kHex[byte >> 4];
    digits += kHex[byte & 15];
  }
  return digits;
}

// Only a regular file or a new name may be replaced: a folder, a device or a link (a reparse
// point) is refused.
std::string Refusal(const std::string& path) {
  // An empty result means the path may be written. A path that does not exist is allowed; any
  // other lookup error is reported.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {};
    return "Cannot write " + Quoted(path) + ": " + ErrorText(error) + ".";
  }
  // The reparse-point test comes before the folder test, so a link to a folder is reported as a
  // link.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return "Cannot write " + Quoted(path) + ": it is a symbolic link, not a regular file.";
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "Cannot write " + Quoted(path) + ": it is a folder, not a regular file.";
  if (attributes & FILE_ATTRIBUTE_DEVICE) return "Cannot write " + Quoted(path) + ": it is a device, not a regular file.";
  return {};
}

// The Windows handle is kept in the int fd_; -1 marks it as closed.
HANDLE AsHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }

}  // namespace

Result<AtomicFile> AtomicFile::Create(const std::string& hostPath) {
  // A path ending in a separator names a folder, and an empty path names nothing. Both are refused
  // before any file is touched.
  if (hostPath.empty() || hostPath.back() == '\\' || hostPath.back() == '/') {
    return Result<AtomicFile>::Failure("Cannot write " + Quoted(hostPath) + ": it is not a file name.");
  }
  if (std::string refusal = Refusal(hostPath); !refusal.empty()) return Result<AtomicFile>::Failure(refusal);
  const size_t nameStart = NameStart(hostPath);
  const std::string folder = hostPath.substr(0, nameStart);
  const std::string name = hostPath.substr(nameStart);
  DWORD error = 0;
  // Up to 16 random names are tried, for example "C:\docs\.report.txt.3fa9c01b.tmp". Only a name
  // collision leads to a retry; any other error ends the loop and is reported.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string temporary = folder + "." + name.substr(0, kLongestFileName - 2 - kRandomDigits - kTemporarySuffix.size()) +
                            "." + RandomDigits() + std::string(kTemporarySuffix);
    // CREATE_NEW never opens an existing file, and share mode 0 keeps other openers out while the
    // content is written.
    const HANDLE handle = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      return AtomicFile(hostPath, std::move(temporary), static_cast<int>(reinterpret_cast<intptr_t>(handle)));
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return Result<AtomicFile>::Failure("Cannot create a temporary file beside " + Quoted(hostPath) + ": " +
                                     ErrorText(error) + ".");
}

AtomicFile::AtomicFile(std::string target, std::string temporary, int fd)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}

// The source's fd_ becomes -1, so its destructor neither closes the handle nor deletes the
// temporary that this object now owns.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      failure_(std::move(other.failure_)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    // The temporary this object already holds is closed and deleted before it takes over the
    // other's.
    Discard();
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    fd_ = std::exchange(other.fd_, -1);
    failure_ = std::move(other.failure_);
  }
  return *this;
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() {
  // Once fd_ is -1, whether after Commit closed the handle or after a move, nothing is deleted.
  // This keeps a committed target safe from the destructor.
  if (fd_ < 0) return;
  CloseHandle(AsHandle(std::exchange(fd_, -1)));
  DeleteFileA(temporary_.c_str());
}

Status AtomicFile::Fail(std::string message) {
  // Only the first failure is kept. Later calls report it, so the message names the original
  // cause.
  if (failure_.empty()) failure_ = std::move(message);
  return Status::Failure(failure_);
}

Status AtomicFile::Write(std::string_view data) {
  if (!failure_.empty()) return Status::Failure(failure_);
  if (fd_ < 0) return Fail("Cannot write " + Quoted(target_) + ": the file is already closed.");
  while (!data.empty()) {
    DWORD written = 0;
    // WriteFile takes a DWORD length, so data is written in pieces of at most 1 GiB; 3 GiB takes
    // three calls. A write of zero bytes counts as a failure, so the loop cannot spin.
    const DWORD chunk = static_cast<DWORD>(data.size() < (1u << 30) ? data.size() : (1u << 30));
    if (!WriteFile(AsHandle(fd_), data.data(), chunk, &written, nullptr) || written == 0) {
      return Fail("Cannot write " + Quoted(temporary_) + ": " + ErrorText(GetLastError()) + ".");
    }
    data.remove_prefix(written);
  }
  return Status::Ok();
}

Status AtomicFile::Commit() {
  // A failed Write makes Commit discard the temporary and leave the target untouched.
  if (!failure_.empty()) {
    Discard();
    return Status::Failure(failure_);
  }
  if (fd_ < 0) return Status::Failure("Cannot write " + Quoted(target_) + ": the file is already closed.");
  // The target is looked at again: it may have been replaced since Create.
  if (std::string refusal = Refusal(target_); !refusal.empty()) {
    Discard();
    return Fail(refusal);
  }
  // The flush comes before the move, so after a crash the target holds either the old content or
  // all of the new.
  if (!FlushFileBuffers(AsHandle(fd_))) {
    const DWORD error = GetLastError();
    Discard();
    return Fail("Cannot write " + Quoted(temporary_) + ": " + ErrorText(error) + ".");
  }
  // The handle is closed before the move because, opened with no sharing, it would block
  // MoveFileEx. From here fd_ is -1, so Discard no longer deletes the temporary; the failure path
  // below deletes it itself.
  CloseHandle(AsHandle(std::exchange(fd_, -1)));
  // The new content keeps the attributes of the file it replaces; a read-only target is refused by
  // the move, as writing it would be.
  const DWORD attributes = GetFileAttributesA(target_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    SetFileAttributesA(temporary_.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  if (!MoveFileExA(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileA(temporary_.c_str());
    return Fail("Cannot replace " + Quoted(target_) + ": " + ErrorText(error) + ".");
  }
  return Status::Ok();
}

// If Write fails, the early return destroys the file object, which deletes its temporary.
Status ReplaceHostFileAtomically(const std::string& hostPath, std::string_view data) {
  Result<AtomicFile> file = AtomicFile::Create(hostPath);
  if (!file) return Status::Failure(file.message());
  if (Status written = file->Write(data); !written) return written;
  return file->Commit();
}

// Builds a name of the form Create uses but creates nothing, so nothing checks that the name is
// free.
std::string TemporaryPathBeside(const std::string& hostPath) {
  const size_t nameStart = NameStart(hostPath);
  const std::string name = hostPath.substr(nameStart);
  return hostPath.substr(0, nameStart) + "." +
         name.substr(0, kLongestFileName - 2 - kRandomDigits - kTemporarySuffix.size()) + "." + RandomDigits() +
         std::string(kTemporarySuffix);
}

// An empty path is skipped, so a caller that never got a temporary can call this without effect.
void DiscardTemporary(const std::string& temporaryHostPath) {
  if (!temporaryHostPath.empty()) DeleteFileA(temporaryHostPath.c_str());
}

Status MoveIntoPlace(const std::string& temporaryHostPath, const std::string& targetHostPath,
                     uint64_t expectedSize) {
  // Each failure deletes the temporary, so no exit after a failure leaves it behind.
  const auto fail = [&](std::string message) {
    DeleteFileA(temporaryHostPath.c_str());
    return Status::Failure(std::move(message));
  };
  // First as a new name: the move then replaces nothing (a file, a folder or a link standing there
  // makes it fail), so the content need not reach the disk before it (after a crash the run's
  // journal removes what the run made). The size is checked all the same.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(temporaryHostPath.c_str(), GetFileExInfoStandard, &data)) {
    return fail("Cannot write " + Quoted(temporaryHostPath) + ": " + ErrorText(GetLastError()) + ".");
  }
  // The size is joined from two 32-bit halves: high 1 and low 16 give 4294967312 bytes.
  const uint64_t written = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if (written != expectedSize) {
    return fail("Cannot write " + Quoted(targetHostPath) + ": " + std::to_string(written) + " of " +
                std::to_string(expectedSize) + " bytes were written.");
  }
  // Without MOVEFILE_REPLACE_EXISTING the move fails when anything exists at the target. Only
  // those "exists" errors fall through to the replacing path.
  if (MoveFileExA(temporaryHostPath.c_str(), targetHostPath.c_str(), MOVEFILE_WRITE_THROUGH)) return Status::Ok();
  if (const DWORD error = GetLastError(); error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
    return fail("Cannot write " + Quoted(targetHostPath) + ": " + ErrorText(error) + ".");
  }
  // Something stands there: only a regular file is replaced, and only by content on the disk.
  if (std::string refusal = Refusal(targetHostPath); !refusal.empty()) return fail(refusal);
  // The temporary is opened again to flush it. Share mode 0 keeps others from changing it between
  // the size check and the move.
  const HANDLE handle = CreateFileA(temporaryHostPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return fail("Cannot write " + Quoted(temporaryHostPath) + ": " + ErrorText(GetLastError()) + ".");
  }
  DWORD high = 0;
  const DWORD low = GetFileSize(handle, &high);
  // A low word equal to INVALID_FILE_SIZE is an error only when GetLastError reports one, because
  // a file of 4 GiB or more can have that low word. The error is read at once, before the flush
  // can overwrite it.
  const DWORD sizeError = low == INVALID_FILE_SIZE ? GetLastError() : NO_ERROR;
  const bool flushed = sizeError == NO_ERROR && FlushFileBuffers(handle);
  // The error is saved before CloseHandle, which may change it.
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (sizeError != NO_ERROR || !flushed) {
    return fail("Cannot write " + Quoted(temporaryHostPath) + ": " + ErrorText(error) + ".");
  }
  // The size is checked again after the flush because the file may have changed since the first
  // check.
  const uint64_t size = (static_cast<uint64_t>(high) << 32) | low;
  if (size != expectedSize) {
    return fail("Cannot write " + Quoted(targetHostPath) + ": " + std::to_string(size) + " of " +
                std::to_string(expectedSize) + " bytes were written.");
  }
  if (!MoveFileExA(temporaryHostPath.c_str(), targetHostPath.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail("Cannot replace " + Quoted(targetHostPath) + ": " + ErrorText(GetLastError()) + ".");
  }
  return Status::Ok();
}

namespace {

// Paths written without a flush, guarded by lock. The list is built on first use through
// Unflushed.
struct UnflushedFiles {
  Mutex lock;
  std::vector<std::string> paths;
};

UnflushedFiles& Unflushed() {
  static UnflushedFiles files;
  return files;
}

// Flushing needs a handle with write access, which a read-only file refuses: its attribute is
// lowered for the flush and given back.
bool FlushFile(const std::string& path) {
  // Full sharing lets the flush open a file that others hold open.
  constexpr DWORD kShared = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, kShared, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD lowered = INVALID_FILE_ATTRIBUTES;
  // Only an access-denied error on a read-only file leads to lowering the attribute and trying
  // again. Any other failure goes straight to the result.
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        SetFileAttributesA(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
      lowered = attributes;
      handle = CreateFileA(path.c_str(), GENERIC_WRITE, kShared, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
  }
  const bool flushed = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
  const DWORD error = GetLastError();
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  if (lowered != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(path.c_str(), lowered);
  // The flush's error is restored after the attribute is given back, so the caller's GetLastError
  // describes the flush.
  SetLastError(error);
  return flushed;
}

}  // namespace

std::string PlacementRefusal(const std::string& hostPath) { return Refusal(hostPath); }

void NoteWrittenUnflushed(const std::string& hostPath) {
  UnflushedFiles& files = Unflushed();
  const std::lock_guard<Mutex> holding(files.lock);
  // Duplicates are kept; a path noted twice is flushed twice.
  files.paths.push_back(hostPath);
}

Status FlushWrittenFiles() {
  UnflushedFiles& files = Unflushed();
  std::vector<std::string> paths;
  {
    const std::lock_guard<Mutex> holding(files.lock);
    // The list is taken whole under the lock and flushed outside it. Paths noted during the
    // flushing go into the fresh list for a later call.
    paths.swap(files.paths);
  }
  for (const std::string& path : paths) {
    // The first failure ends the loop. The paths after it are not flushed and are no longer
    // listed.
    if (!FlushFile(path)) return Status::Failure("Cannot write " + Quoted(path) + ": " + ErrorText(GetLastError()) + ".");
  }
  return Status::Ok();
}

// Recognizes the names built by Create and TemporaryPathBeside. For target "a.txt" the start is
// ".a.txt.", and the name must be exactly 7 + 8 + 4 = 19 characters, such as
// ".a.txt.0123abcd.tmp", with only lowercase hex digits in the middle.
bool IsAtomicFileTemporary(std::string_view fileName, std::string_view targetName) {
  const std::string expectedStart = "." + std::string(targetName.substr(0, kLongestFileName - 2 - kRandomDigits -
                                                                         kTemporarySuffix.size())) + ".";
  if (fileName.size() != expectedStart.size() + kRandomDigits + kTemporarySuffix.size()) return false;
  if (!fileName.starts_with(expectedStart) || !fileName.ends_with(kTemporarySuffix)) return false;
  for (char c : fileName.substr(expectedStart.size(), kRandomDigits)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace tessaly::host
