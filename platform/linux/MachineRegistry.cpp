#include "platform/MachineRegistry.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FaultInjection.h"
#include "platform/Machine.h"

namespace tessaly::host {

namespace {

size_t Index(Hive hive) { return static_cast<size_t>(hive); }

std::string ErrnoText() { return std::strerror(errno); }

// The file a path names, through symbolic links: a registry file that the user linked elsewhere
// (a shared or versioned prefix) is saved where the link points and the link stays in place.
std::string ResolveLinks(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved)) return resolved;
  return path;
}

// A file descriptor closed with the object.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

using DiskState = MachineRegistry::DiskState;

DiskState StateOf(const struct stat& info) {
  return DiskState{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                   static_cast<uint64_t>(info.st_size),
                   static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// The whole file behind a descriptor; nothing when a read fails.
std::optional<std::string> ReadAll(int fd) {
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) return text;
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    text.append(buffer, static_cast<size_t>(count));
  }
}

constexpr char kLockFileName[] = ".tessaly-registry.lock";

// "reg" + hexadecimal digits + ".tmp": the registry's temporary names before AtomicFile, and Wine's.
bool IsLegacyRegistryTemporary(std::string_view name) {
  if (!name.starts_with("reg") || !name.ends_with(".tmp")) return false;
  const std::string_view digits = name.substr(3, name.size() - 7);
  if (digits.empty()) return false;
  for (char c : digits) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool IsRegistryTemporary(std::string_view name) {
  if (IsLegacyRegistryTemporary(name)) return true;
  for (Hive hive : {Hive::kMachine, Hive::kUser, Hive::kUserDefault}) {
    if (IsAtomicFileTemporary(name, MachineRegistry::FileName(hive))) return true;
  }
  return false;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

// The machine's registry lock, held while the object lives: an exclusive flock(2) on a file of ours
// in the machine folder. The file's text records, one line per registry file, the state in which
// the last Tessaly writer left it ("system.reg DEVICE INODE SIZE MTIME-NS"), which is how a save
// tells another Tessaly process's save, which it may merge with, from any other change.
class MachineRegistry::Lock {
 public:
  explicit Lock(const std::string& folder) : path_(folder + "/" + kLockFileName), fd_(Open(path_)) {
    if (fd_.get() < 0) {
      status_ = Status::Failure("Cannot open the registry lock \"" + path_ + "\": " + ErrnoText());
      return;
    }
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        status_ = Status::Failure("Cannot lock the registry lock \"" + path_ + "\": " + ErrnoText());
        return;
      }
    }
    ReadRecords();
  }

  const Status& status() const { return status_; }

  bool LastWrittenByTessaly(std::string_view fileName, const DiskState& state) const {
    for (const Record& record : records_) {
      if (record.fileName == fileName) return record.state == state;
    }
    return false;
  }

  // Best effort: a record that cannot be written only makes the next merge refuse, which it reports.
  void RecordWritten(std::string_view fileName, const DiskState& state) {
    bool found = false;
    for (Record& record : records_) {
      if (record.fileName == fileName) {
        record.state = state;
        found = true;
      }
    }
    if (!found) records_.push_back(Record{std::string(fileName), state});
    std::string text;
    for (const Record& record : records_) {
      char line[160];
      std::snprintf(line, sizeof line, "%s %llu %llu %llu %lld\n", record.fileName.c_str(),
                    static_cast<unsigned long long>(record.state.device),
                    static_cast<unsigned long long>(record.state.inode),
                    static_cast<unsigned long long>(record.state.size),
                    static_cast<long long>(record.state.modifiedNs));
      text += line;
    }
    // A few short lines: one write of them either happens whole or fails.
    if (::ftruncate(fd_.get(), 0) == 0) (void)::pwrite(fd_.get(), text.data(), text.size(), 0);
  }

 private:
  struct Record {
    std::string fileName;
    DiskState state;
  };

  static int Open(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666); }

  // Lines that do not parse are ignored: without a record, a changed file is simply not merged.
  void ReadRecords() {
    const std::optional<std::string> text = ReadAll(fd_.get());
    if (!text) return;
    size_t start = 0;
    while (start < text->size()) {
      size_t end = text->find('\n', start);
      if (end == std::string::npos) end = text->size();
      const std::string line = text->substr(start, end - start);
      start = end + 1;
      char name[64];
      unsigned long long device = 0, inode = 0, size = 0;
      long long modifiedNs = 0;
      if (std::sscanf(line.c_str(), "%63s %llu %llu %llu %lld", name, &device, &inode, &size, &modifiedNs) != 5) {
        continue;
      }
      records_.push_back(Record{name, DiskState{device, inode, size, static_cast<int64_t>(modifiedNs)}});
    }
  }

  std::string path_;
  Descriptor fd_;
  Status status_ = Status::Ok();
  std::vector<Record> records_;
};

void RemoveStaleRegistryTemporaries(const std::string& folder, int64_t minimumAge) {
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return;
  const MachineRegistry::Lock lock(folder);
  const int64_t now = static_cast<int64_t>(::time(nullptr));
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!IsRegistryTemporary(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode)) continue;
    const bool deadSave = lock.status().ok() && !IsLegacyRegistryTemporary(entry->d_name);
    if (!deadSave && now - static_cast<int64_t>(info.st_mtim.tv_sec) < minimumAge) continue;
    ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
  }
}

std::optional<MachineRegistry::DiskState> MachineRegistry::DiskState::Of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return StateOf(info);
}

MachineRegistry::MachineRegistry(std::string folder) : folder_(std::move(folder)) {}

std::string_view MachineRegistry::FileName(Hive hive) {
  switch (hive) {
    case Hive::kMachine: return "system.reg";
    case Hive::kUser: return "user.reg";
    case Hive::kUserDefault: return "userdef.reg";
  }
  return {};
}

std::u16string MachineRegistry::RootPath(Hive hive) {
  switch (hive) {
    case Hive::kMachine: return u"REGISTRY\\Machine";
    case Hive::kUser: return u"REGISTRY\\User\\" + std::u16string(kCurrentUserSid);
    case Hive::kUserDefault: return u"REGISTRY\\User\\.Default";
  }
  return {};
}

std::string MachineRegistry::PathOf(Hive hive) const { return folder_ + "/" + std::string(FileName(hive)); }

MachineRegistry::Slot MachineRegistry::Read(Hive hive) {
  Slot slot;
  const std::string path = PathOf(hive);
  const std::string name(FileName(hive));
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    slot.file = std::make_unique<WineRegistryFile>(RootPath(hive));
    if (error != ENOENT) {
      // Unreadable but present: an empty read-only stand-in keeps it from being overwritten.
      slot.file->AddProblem(name + ": Cannot read \"" + path + "\": " + std::strerror(error));
    } else if (hive == Hive::kMachine) {
      slot.file->SetArch("win64");  // a new system.reg must name the architecture, or Wine turns 32-bit
      slot.file->MarkSaved();
    }
    return slot;
  }
  // The state comes from the descriptor read, not the name: a file replaced while it was read must
  // not pass for the one that was read.
  struct stat info {};
  const std::optional<std::string> text = ReadAll(fd.get());
  if (!text || ::fstat(fd.get(), &info) != 0) {
    slot.file = std::make_unique<WineRegistryFile>(RootPath(hive));
    slot.file->AddProblem(name + ": Cannot read \"" + path + "\": " + ErrnoText());
    return slot;
  }
  slot.onDisk = StateOf(info);
  slot.file = std::make_unique<WineRegistryFile>(WineRegistryFile::Parse(*text, name, RootPath(hive)));
  // Wine rejects a user file whose architecture differs from the machine's.
  if (hive != Hive::kMachine && !slot.file->arch().empty()) {
    const std::string expected = FallbackArch();
    if (!expected.empty() && expected != slot.file->arch()) {
      slot.file->AddProblem(name + ": Mismatched architecture (\"" + slot.file->arch() + "\", system.reg has \"" +
                     expected + "\")");
    }
  }
  return slot;
}

void MachineRegistry::Load(Hive hive) { slots_[Index(hive)] = Read(hive); }

WineRegistryFile& MachineRegistry::File(Hive hive) {
  Slot& slot = slots_[Index(hive)];
  if (!slot.file) Load(hive);
  return *slot.file;
}

// The architecture the machine declares: system.reg's, which Wine reads first.
std::string MachineRegistry::FallbackArch() {
  WineRegistryFile& system = File(Hive::kMachine);
  if (!system.arch().empty()) return system.arch();
  return slots_[Index(Hive::kMachine)].onDisk ? "win32" : "win64";
}

Status MachineRegistry::Writable(Hive hive) {
  const WineRegistryFile& file = File(hive);
  if (file.writable()) return Status::Ok();
  std::string message = "The registry file \"" + PathOf(hive) +
                        "\" has problems, so Tessaly does not change it (fix the file by hand first):";
  for (const std::string& problem : file.problems()) message += "\n  " + problem;
  return Status::Failure(message);
}

Status MachineRegistry::Check() {
  std::string message;
  for (Hive hive : {Hive::kMachine, Hive::kUser, Hive::kUserDefault}) {
    if (Status status = Writable(hive); !status) message += (message.empty() ? "" : "\n") + status.message();
  }
  return message.empty() ? Status::Ok() : Status::Failure(message);
}

// Another Tessaly process saved the file since this one read it: read it again and make this
// process's changes again on it.
Status MachineRegistry::MergeWithDisk(Hive hive) {
  Slot& slot = slots_[Index(hive)];
  Slot fresh = Read(hive);
  if (!fresh.file->writable()) {
    std::string message = "The registry file \"" + PathOf(hive) +
                          "\" changed on disk and cannot be read again; Tessaly's changes to it were not written:";
    for (const std::string& problem : fresh.file->problems()) message += "\n  " + problem;
    return Status::Failure(message);
  }
  fresh.file->Replay(slot.file->changes());
  if (fresh.file->arch().empty() && !slot.file->arch().empty()) fresh.file->SetArch(slot.file->arch());
  slot = std::move(fresh);
  return Status::Ok();
}

Status MachineRegistry::Save(Hive hive, Lock& lock) {
  const std::string path = PathOf(hive);
  const std::optional<DiskState> onDisk = DiskState::Of(path);
  if (onDisk != slots_[Index(hive)].onDisk) {
    if (!onDisk || !lock.LastWrittenByTessaly(FileName(hive), *onDisk)) {
      return Status::Failure("The registry file \"" + path +
                             "\" changed on disk since Tessaly read it; Tessaly's changes to it were not written");
    }
    if (Status merged = MergeWithDisk(hive); !merged) return merged;
  }
  Slot& slot = slots_[Index(hive)];
  const std::string arch = hive == Hive::kMachine ? std::string() : FallbackArch();
  if (FaultDue(FaultKind::kRegistrySave)) {
    return Status::Failure("The registry file \"" + path + "\" cannot be written");
  }
  if (Status status = ReplaceHostFileAtomically(ResolveLinks(path), slot.file->Serialize(arch)); !status) return status;
  slot.file->MarkSaved();
  // Taken under the lock, so no other Tessaly process can have replaced the file since.
  slot.onDisk = DiskState::Of(path);
  if (slot.onDisk) lock.RecordWritten(FileName(hive), *slot.onDisk);
  return Status::Ok();
}

void MachineRegistry::DiscardChanges() { slots_ = {}; }

Status MachineRegistry::Flush() {
  bool pending = false;
  for (const Slot& slot : slots_) pending = pending || (slot.file && slot.file->changed());
  if (!pending) return Status::Ok();
  if (Status status = CheckNoWineServer(folder_); !status) return status;
  Lock lock(folder_);
  if (!lock.status()) return lock.status();
  std::string message;
  for (Hive hive : {Hive::kMachine, Hive::kUserDefault, Hive::kUser}) {
    const Slot& slot = slots_[Index(hive)];
    if (!slot.file || !slot.file->changed() || !slot.file->writable()) continue;
    if (Status status = Save(hive, lock); !status) message += (message.empty() ? "" : "\n") + status.message();
  }
  return message.empty() ? Status::Ok() : Status::Failure(message);
}

}  // namespace tessaly::host
