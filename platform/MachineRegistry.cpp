/*
 * Keeps the machine folder's three registry files in memory and writes them back. File() loads a
 * hive on its first use: Load parses the file's text and records its device, inode, size and
 * modification time as a DiskState. A missing file starts empty; an unreadable one gets a problem,
 * which keeps it from being written. Save writes a hive only while the file on disk still has the
 * state recorded at load or at the last save, then records the new state. Flush saves each
 * changed, writable hive, but only after finding no wineserver on the folder.
 */
#include "platform/MachineRegistry.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/AtomicFile.h"
#include "platform/Machine.h"

namespace tessaly::host {

namespace {

size_t Index(Hive hive) { return static_cast<size_t>(hive); }

std::string ErrnoText() { return std::strerror(errno); }

// The file a path names, through symbolic links: a registry file that the user linked elsewhere
// (a shared or versioned prefix) is saved where the link points and the link stays in place.
std::string ResolveLinks(const std::string& path) {
  struct stat info {};
  // lstat looks at the path itself, not at what it points to; a path that is not a link, or cannot
  // be examined, is returned unchanged.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  // realpath fails for a dangling link, and then the link's own path is used.
  if (::realpath(path.c_str(), resolved)) return resolved;
  return path;
}

// "reg" + hexadecimal digits + ".tmp": the registry's temporary names before AtomicFile, and Wine's.
bool IsLegacyRegistryTemporary(std::string_view name) {
  if (!name.starts_with("reg") || !name.ends_with(".tmp")) return false;
  // The prefix and suffix cannot overlap, so the name has at least 7 characters: "reg1a.tmp" (9)
  // gives "1a" and "reg.tmp" gives "", which is refused below.
  const std::string_view digits = name.substr(3, name.size() - 7);
  if (digits.empty()) return false;
  for (char c : digits) {
    // Only lowercase hexadecimal digits count: "reg1A.tmp" is not a temporary.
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

// Does nothing for a folder that cannot be opened. Only regular files with a temporary's name go;
// links and folders are kept because fstatat does not follow links. With the default 600 seconds,
// a file modified 300 seconds ago stays and one from 700 seconds ago is removed.
void RemoveStaleRegistryTemporaries(const std::string& folder, int64_t minimumAge) {
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return;
  const int64_t now = static_cast<int64_t>(::time(nullptr));
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!IsRegistryTemporary(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || now - static_cast<int64_t>(info.st_mtim.tv_sec) < minimumAge) continue;
    ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
  }
}

std::optional<MachineRegistry::DiskState> MachineRegistry::DiskState::Of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // Seconds and nanoseconds in one number: 5 s and 7 ns give 5000000007, so a rewrite within the
  // same second still shows.
  return DiskState{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                   static_cast<uint64_t>(info.st_size),
                   static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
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

void MachineRegistry::Load(Hive hive) {
  Slot& slot = slots_[Index(hive)];
  const std::string path = PathOf(hive);
  const std::string name(FileName(hive));
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  // On this path onDisk stays empty, and Save later compares against that.
  if (!stream) {
    slot.file = std::make_unique<WineRegistryFile>(RootPath(hive));
    if (errno != ENOENT) {
      // Unreadable but present: an empty read-only stand-in keeps it from being overwritten.
      slot.file->AddProblem(name + ": Cannot read \"" + path + "\": " + ErrnoText());
    } else if (hive == Hive::kMachine) {
      slot.file->SetArch("win64");  // a new system.reg must name the architecture, or Wine turns 32-bit
      // Marks the new, still empty file as saved, as Save does after it writes.
      slot.file->MarkSaved();
    }
    return;
  }
  std::string text;
  char buffer[1 << 16];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, count);
  std::fclose(stream);
  // Taken after the read, as the state that Save compares against.
  slot.onDisk = DiskState::Of(path);
  slot.file = std::make_unique<WineRegistryFile>(WineRegistryFile::Parse(text, name, RootPath(hive)));
  // Wine rejects a user file whose architecture differs from the machine's.
  if (hive != Hive::kMachine && !slot.file->arch().empty()) {
    // May load system.reg itself when it has not been used yet.
    const std::string expected = FallbackArch();
    if (!expected.empty() && expected != slot.file->arch()) {
      slot.file->AddProblem(name + ": Mismatched architecture (\"" + slot.file->arch() + "\", system.reg has \"" +
                     expected + "\")");
    }
  }
}

WineRegistryFile& MachineRegistry::File(Hive hive) {
  Slot& slot = slots_[Index(hive)];
  if (!slot.file) Load(hive);
  return *slot.file;
}

// The architecture the machine declares: system.reg's, which Wine reads first.
std::string MachineRegistry::FallbackArch() {
  WineRegistryFile& system = File(Hive::kMachine);
  if (!system.arch().empty()) return system.arch();
  // Without an architecture line, a system.reg that was read from disk counts as "win32". When
  // none was read, the machine counts as "win64", the architecture a new system.reg is given.
  return slots_[Index(Hive::kMachine)].onDisk ? "win32" : "win64";
}

// Loads the hive when needed: a file becomes unwritable only through the problems found while
// loading it.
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
    // Every hive is checked, even after a failure, so the message lists all of them, one per line.
    if (Status status = Writable(hive); !status) message += (message.empty() ? "" : "\n") + status.message();
  }
  return message.empty() ? Status::Ok() : Status::Failure(message);
}

Status MachineRegistry::Save(Hive hive) {
  Slot& slot = slots_[Index(hive)];
  const std::string path = PathOf(hive);
  // Two missing states compare equal, so a file that was missing and still is gets written. A file
  // that was missing but now exists, or that changed, is refused.
  if (DiskState::Of(path) != slot.onDisk) {
    return Status::Failure("The registry file \"" + path +
                           "\" changed on disk since Tessaly read it; Tessaly's changes to it were not written");
  }
  // Only the user files are given an architecture to write, the machine's.
  const std::string arch = hive == Hive::kMachine ? std::string() : FallbackArch();
  if (Status status = ReplaceHostFileAtomically(ResolveLinks(path), slot.file->Serialize(arch)); !status) return status;
  slot.file->MarkSaved();
  // Records the written state, so that the next save checks against what this process wrote.
  slot.onDisk = DiskState::Of(path);
  return Status::Ok();
}

Status MachineRegistry::Flush() {
  bool pending = false;
  // Checking for pending changes first means that an unchanged machine never needs the wineserver
  // check.
  for (const Slot& slot : slots_) pending = pending || (slot.file && slot.file->changed());
  if (!pending) return Status::Ok();
  if (Status status = CheckNoWineServer(folder_); !status) return status;
  std::string message;
  for (Hive hive : {Hive::kMachine, Hive::kUserDefault, Hive::kUser}) {
    const Slot& slot = slots_[Index(hive)];
    // An unwritable hive is skipped without a message here, since Writable and Check report its
    // problems. One failed save does not stop the others.
    if (!slot.file || !slot.file->changed() || !slot.file->writable()) continue;
    if (Status status = Save(hive); !status) message += (message.empty() ? "" : "\n") + status.message();
  }
  return message.empty() ? Status::Ok() : Status::Failure(message);
}

}  // namespace tessaly::host
