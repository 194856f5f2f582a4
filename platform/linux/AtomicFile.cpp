/*
 * Replaces a file on the host by writing the new content to a hidden temporary file in the same
 * folder, syncing it and renaming it over the target, so a reader finds either the old content or
 * all of the new. Create refuses targets that are not absent or regular files and opens a fresh
 * temporary name exclusively. Write keeps the first failure, and Commit checks the target again,
 * copies its permissions and DOS attribute, syncs, renames and syncs the folder. Any failure, and
 * destruction before Commit, removes the temporary. MoveIntoPlace does the last steps for a
 * temporary written elsewhere, and a shared folder set lets FlushWrittenFiles flush each file
 * system once.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "platform/FaultInjection.h"
#include "platform/HostFile.h"
#include "platform/Path.h"
#include "platform/Threading.h"

namespace tessaly::host {

namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr size_t kRandomDigits = 8;
constexpr size_t kLongestFileName = 255;  // NAME_MAX of the file systems we meet
// Fresh random names are tried this many times while the name is taken (EEXIST).
constexpr int kNameAttempts = 64;

std::string ErrnoText(int error) { return std::strerror(error); }

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string FolderOf(const std::string& path) {
  // "a/b/c" gives "a/b", "/c" gives "/", and "c" with no slash gives ".".
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string_view NameOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Removes a temporary file without losing errno: it tells the caller why the write failed
// (host::LastErrorText), and the clean-up's own answer is nobody's business.
void RemoveTemporary(const std::string& path) {
  const int error = errno;
  ::unlink(path.c_str());
  errno = error;
}

// What stands at the target now: nothing (a new name), a regular file, or a reason to refuse (with
// errno telling it: EISDIR for a folder, EEXIST for anything else that is no regular file).
struct TargetState {
  std::optional<struct stat> existing;
  std::string refusal;
};

TargetState InspectTarget(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link at the target is refused rather than written
  // through; ENOENT means a new name and gives an empty state.
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return {std::nullopt, "Cannot write " + Quoted(path) + ": " + ErrnoText(errno) + "."};
  }
  if (S_ISREG(info.st_mode)) return {info, {}};
  // errno is set so that a caller reading the last error sees the matching reason.
  errno = S_ISDIR(info.st_mode) ? EISDIR : EEXIST;
  const char* what = S_ISDIR(info.st_mode)   ? "a folder"
                     : S_ISLNK(info.st_mode) ? "a symbolic link"
                     : S_ISFIFO(info.st_mode) ? "a FIFO"
                     : S_ISSOCK(info.st_mode) ? "a socket"
                                              : "a device";
  return {std::nullopt, "Cannot write " + Quoted(path) + ": it is " + what + ", not a regular file."};
}

std::string RandomDigits() {
  // Four bytes, two hex digits each, make kRandomDigits.
  unsigned char bytes[kRandomDigits / 2];
  // A short or failing read takes the fallback as well.
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the kernel's generator the name still differs per process and attempt.
    static unsigned counter = 0;
    const unsigned value = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
    std::memcpy(bytes, &value, sizeof bytes);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits;
  for (unsigned char byte : bytes) {
    // High nibble first: the byte 0x3c becomes "3c".
    digits += kHex[byte >> 4];
    digits += kHex[byte & 15];
  }
  return digits;
}

// ".<name>.<digits>.tmp", with the name shortened when the whole would be too long for a folder
// entry.
std::string TemporaryName(std::string_view targetName) {
  // 255 minus the leading dot, the dot before the digits, 8 digits and ".tmp" leaves 241; a
  // 300-character name is cut to 241, so the whole is exactly 255.
  const size_t room = kLongestFileName - 1 - 1 - kRandomDigits - kTemporarySuffix.size();
  std::string name = ".";
  name += targetName.substr(0, room);
  name += '.';
  name += RandomDigits();
  name += kTemporarySuffix;
  return name;
}

bool WriteAll(int fd, std::string_view data) {
  // Loops over partial writes and retries on EINTR; any other error answers false with errno left
  // set.
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The folder sync does its best: no error from it reaches the caller.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The permission bits the new content gets, and the DOS attributes it keeps.
bool GiveTargetsIdentity(int fd, const std::string& target) {
  struct stat info {};
  // With no target, the new file gets 0666 less the umask, as a newly created file would;
  // otherwise the target's permission bits are copied, setuid, setgid and sticky included.
  if (::lstat(target.c_str(), &info) != 0) return ::fchmod(fd, 0666 & ~ProcessUmask()) == 0;
  if (::fchmod(fd, info.st_mode & 07777) != 0) return false;
  // Failing to open the old file skips only the DOS attribute copy; O_NONBLOCK keeps the open from
  // waiting.
  const int old = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (old >= 0) {
    CopyDosAttribute(old, fd);
    ::close(old);
  }
  return true;
}

}  // namespace

Result<AtomicFile> AtomicFile::Create(const std::string& hostPath) {
  if (hostPath.empty() || hostPath.back() == '/') {
    return Result<AtomicFile>::Failure("Cannot write " + Quoted(hostPath) + ": it is not a file name.");
  }
  const TargetState state = InspectTarget(hostPath);
  if (!state.refusal.empty()) return Result<AtomicFile>::Failure(state.refusal);

  const std::string folder = FolderOf(hostPath);
  int error = 0;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string temporary = folder + "/" + TemporaryName(NameOf(hostPath));
    // O_EXCL and O_NOFOLLOW mean an existing file or link of that name is never opened; the mode
    // stays 0600 until Commit gives it the target's bits.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return AtomicFile(hostPath, std::move(temporary), fd);
    error = errno;
    // Only a taken name is retried; after 64 taken names the error reported is EEXIST.
    if (error != EEXIST) break;
  }
  return Result<AtomicFile>::Failure("Cannot create a temporary file beside " + Quoted(hostPath) + ": " +
                                     ErrnoText(error) + ".");
}

AtomicFile::AtomicFile(std::string target, std::string temporary, int fd)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      failure_(std::move(other.failure_)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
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
  // After a successful Commit fd_ is -1, so the destructor does not remove the renamed file, and
  // Discard may be called again with no effect.
  if (fd_ < 0) return;
  const int error = errno;
  ::close(fd_);
  fd_ = -1;
  errno = error;
  RemoveTemporary(temporary_);
}

Status AtomicFile::Fail(std::string message) {
  // Only the first failure is kept; later calls report it again.
  if (failure_.empty()) failure_ = std::move(message);
  return Status::Failure(failure_);
}

Status AtomicFile::Write(std::string_view data) {
  // Once a write has failed, further writes do nothing, and Commit discards the temporary.
  if (!failure_.empty()) return Status::Failure(failure_);
  if (fd_ < 0) return Fail("Cannot write " + Quoted(target_) + ": the file is already closed.");
  // An injected fault (FaultDue) takes the same path as a failed write.
  if (FaultDue(FaultKind::kWrite) || !WriteAll(fd_, data)) return Fail("Cannot write " + Quoted(temporary_) + ": " + ErrnoText(errno) + ".");
  return Status::Ok();
}

Status AtomicFile::Commit() {
  if (!failure_.empty()) {
    Discard();
    return Status::Failure(failure_);
  }
  if (fd_ < 0) return Status::Failure("Cannot write " + Quoted(target_) + ": the file is already closed.");
  // The target is looked at again: it may have been replaced since Create.
  const TargetState state = InspectTarget(target_);
  if (!state.refusal.empty()) {
    Discard();
    return Fail(state.refusal);
  }
  // The permissions are set before the fsync, so they are on disk along with the data.
  if (!GiveTargetsIdentity(fd_, target_) || FaultDue(FaultKind::kSync) || ::fsync(fd_) != 0) {
    const int error = errno;
    Discard();
    return Fail("Cannot write " + Quoted(temporary_) + ": " + ErrnoText(error) + ".");
  }
  // fd_ becomes -1 before the rename; a close error is reported like a failed rename, and the
  // target is left as it was.
  const int closing = ::close(std::exchange(fd_, -1));
  const int closeError = errno;
  if (closing != 0 || FaultDue(FaultKind::kRename) || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = closing != 0 ? closeError : errno;
    errno = error;
    RemoveTemporary(temporary_);
    return Fail("Cannot replace " + Quoted(target_) + ": " + ErrnoText(error) + ".");
  }
  // The rename itself is durable only once the folder is.
  SyncFolder(FolderOf(target_));
  return Status::Ok();
}

Result<AtomicFile> AtomicFile::CreateFor(std::string_view windowsPath) {
  const std::optional<std::string> hostPath = HostPath(windowsPath);
  if (!hostPath) {
    return Result<AtomicFile>::Failure("Cannot write " + Quoted(std::string(windowsPath)) +
                                       ": the path names no place on the machine.");
  }
  return Create(*hostPath);
}

// On a failed write, the AtomicFile's destructor removes the temporary.
Status ReplaceHostFileAtomically(const std::string& hostPath, std::string_view data) {
  Result<AtomicFile> file = AtomicFile::Create(hostPath);
  if (!file) return Status::Failure(file.message());
  if (Status written = file->Write(data); !written) return written;
  return file->Commit();
}

std::string TemporaryPathBeside(const std::string& hostPath) {
  // Only a name: nothing is created; the caller writes it, then calls MoveIntoPlace or
  // DiscardTemporary.
  return FolderOf(hostPath) + "/" + TemporaryName(NameOf(hostPath));
}

void DiscardTemporary(const std::string& temporaryHostPath) {
  if (!temporaryHostPath.empty()) RemoveTemporary(temporaryHostPath);
}

Status MoveIntoPlace(const std::string& temporaryHostPath, const std::string& targetHostPath,
                     uint64_t expectedSize) {
  // Every failure below removes the temporary file.
  const auto fail = [&](std::string message) {
    RemoveTemporary(temporaryHostPath);
    return Status::Failure(std::move(message));
  };
  const TargetState state = InspectTarget(targetHostPath);
  if (!state.refusal.empty()) return fail(state.refusal);
  // O_NOFOLLOW and the S_ISREG test mean only a regular file is moved into place.
  const int fd = ::open(temporaryHostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || FaultDue(FaultKind::kSync) ||
      ::fsync(fd) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    errno = error;
    return fail("Cannot write " + Quoted(temporaryHostPath) + ": " + ErrnoText(error) + ".");
  }
  ::close(fd);
  // A temporary of 4000 bytes where 4096 were expected is refused and removed.
  if (static_cast<uint64_t>(info.st_size) != expectedSize) {
    return fail("Cannot write " + Quoted(targetHostPath) + ": " + std::to_string(info.st_size) + " of " +
                std::to_string(expectedSize) + " bytes were written.");
  }
  if (FaultDue(FaultKind::kRename) || ::rename(temporaryHostPath.c_str(), targetHostPath.c_str()) != 0) {
    return fail("Cannot replace " + Quoted(targetHostPath) + ": " + ErrnoText(errno) + ".");
  }
  SyncFolder(FolderOf(targetHostPath));
  return Status::Ok();
}

namespace {

// The folders of the new files not yet flushed. The files of a package come folder by folder, so
// the last folder spares most lookups.
struct UnflushedFiles {
  Mutex lock;
  std::string lastFolder;
  std::set<std::string> folders;
};

UnflushedFiles& Unflushed() {
  static UnflushedFiles files;
  return files;
}

}  // namespace

std::string PlacementRefusal(const std::string& hostPath) { return InspectTarget(hostPath).refusal; }

void NoteWrittenUnflushed(const std::string& hostPath) {
  UnflushedFiles& files = Unflushed();
  std::string folder = FolderOf(hostPath);
  const std::lock_guard<Mutex> holding(files.lock);
  // Consecutive files in the same folder skip the set insertion; FlushWrittenFiles clears
  // lastFolder, so the next note inserts again.
  if (folder == files.lastFolder) return;
  files.folders.insert(folder);
  files.lastFolder = std::move(folder);
}

// syncfs writes out every file and folder entry of the file system, so one call per file system
// covers all the files written there, however many; their folders name the file systems.
Status FlushWrittenFiles() {
  UnflushedFiles& files = Unflushed();
  std::set<std::string> folders;
  {
    const std::lock_guard<Mutex> holding(files.lock);
    // Swapping under the lock lets the flushing run without holding it; folders noted meanwhile
    // wait for the next call.
    folders.swap(files.folders);
    files.lastFolder.clear();
  }
  std::set<dev_t> flushed;
  for (const std::string& folder : folders) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
      const int error = errno;
      if (fd >= 0) ::close(fd);
      return Status::Failure("Cannot flush the files written in " + Quoted(folder) + ": " + ErrnoText(error) + ".");
    }
    // One syncfs per device: two folders on the same file system cost one call; the first failure
    // ends the flush.
    if (flushed.insert(info.st_dev).second && (FaultDue(FaultKind::kSync) || ::syncfs(fd) != 0)) {
      const int error = errno;
      ::close(fd);
      return Status::Failure("Cannot flush the files written in " + Quoted(folder) + ": " + ErrnoText(error) + ".");
    }
    ::close(fd);
  }
  return Status::Ok();
}

bool IsAtomicFileTemporary(std::string_view fileName, std::string_view targetName) {
  // The same cut as TemporaryName: 255 - 2 - 8 - 4 = 241 characters of the target name.
  const std::string expectedStart = "." + std::string(targetName.substr(0, kLongestFileName - 2 - kRandomDigits -
                                                                         kTemporarySuffix.size())) + ".";
  // "notes.txt" matches ".notes.txt.0a1b2c3d.tmp"; upper-case hex digits or any other length do
  // not.
  if (fileName.size() != expectedStart.size() + kRandomDigits + kTemporarySuffix.size()) return false;
  if (!fileName.starts_with(expectedStart) || !fileName.ends_with(kTemporarySuffix)) return false;
  for (char c : fileName.substr(expectedStart.size(), kRandomDigits)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace tessaly::host
