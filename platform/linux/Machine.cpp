#include "platform/Machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Codepage.h"
#include "platform/FreshMachine.h"
#include "platform/HostFile.h"
#include "platform/MachineRegistry.h"
#include "platform/RegistryUnicode.h"

namespace tessaly::host {

namespace {

struct OpenState {
  std::string folder;  // empty while no machine is open
  std::mutex registryMutex;  // held by every use of `registry` (see CurrentRegistry)
  std::unique_ptr<MachineRegistry> registry;
};

OpenState& Current() {
  static OpenState state;
  return state;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The wineserver's folder names its prefix by device and inode, each printed with "%lx".
std::string ServerFolderName(const struct stat& prefix) {
  char name[64];
  std::snprintf(name, sizeof name, "server-%lx-%lx", static_cast<unsigned long>(prefix.st_dev),
                static_cast<unsigned long>(prefix.st_ino));
  return name;
}

// Every folder in which a wineserver for the prefix may keep its lock file: Debian's
// /run/user/<uid>/wine, Debian's fallback under $TMPDIR named by the prefix's "wineserver" file,
// and upstream Wine's /tmp/.wine-<uid>.
std::vector<std::string> ServerFolderCandidates(const std::string& folder, const struct stat& prefix) {
  const std::string server = ServerFolderName(prefix);
  const std::string uid = std::to_string(getuid());
  std::vector<std::string> candidates;
  candidates.push_back("/run/user/" + uid + "/wine/" + server);
  const std::string tmpName = ReadHostFile(folder + "/wineserver").value_or("");
  if (!tmpName.empty() && tmpName.find('/') == std::string::npos) {
    const char* tmp = std::getenv("TMPDIR");
    candidates.push_back(std::string(tmp && *tmp ? tmp : "/tmp") + "/" + tmpName + "/" + server);
  }
  candidates.push_back("/tmp/.wine-" + uid + "/" + server);
  return candidates;
}

// The pid of the process that write-locks the first byte of a wineserver lock file, if any.
std::optional<pid_t> LockOwner(const std::string& lockPath) {
  const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  std::optional<pid_t> owner;
  if (::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_WRLCK) owner = lock.l_pid;
  ::close(fd);
  return owner;
}

// The folders of a fresh machine, below drive_c. Profile folders that belong to the registry's
// shell folders are created with those keys.
constexpr const char* kFreshFolders[] = {
    "windows",
    "windows/system32",
    "windows/temp",
    "windows/Fonts",
    "Program Files",
    "Program Files/Common Files",
    "ProgramData",
    "users",
    "users/Public",
};

Status CreateLink(const std::string& link, const std::string& target) {
  struct stat existing {};
  if (::lstat(link.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode)) return Status::Ok();
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    return Status::Failure("Cannot create the drive link \"" + link + "\": " + std::strerror(errno));
  }
  return Status::Ok();
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

bool IsEmptyOrMissing(const std::string& folder) {
  if (!Exists(folder)) return true;
  if (!IsFolder(folder)) return false;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool empty = true;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  ::closedir(dir);
  return empty;
}

// Lays out a fresh machine: drive C: with the standard folders and the links for C: and Z:.
Status CreateFreshLayout(const std::string& folder) {
  for (const char* sub : kFreshFolders) {
    if (Status status = CreateHostFolders(folder + "/drive_c/" + sub); !status) return status;
  }
  if (Status status = CreateHostFolders(folder + "/dosdevices"); !status) return status;
  if (Status status = CreateLink(folder + "/dosdevices/c:", "../drive_c"); !status) return status;
  return CreateLink(folder + "/dosdevices/z:", "/");
}

// The machine's ANSI code page, HKLM\System\CurrentControlSet\Control\Nls\CodePage "ACP"; 1252
// when the registry names none (Wine derives it from the host's locale instead).
unsigned MachineCodePage() {
  const std::optional<RegistryW::RawValue> value =
      RegistryW::QueryValue(RootKey::kLocalMachine, u"System\\CurrentControlSet\\Control\\Nls\\CodePage", u"ACP");
  if (!value || (value->type != RegType::kSz && value->type != RegType::kExpandSz)) return kDefaultCodePage;
  unsigned codePage = 0;
  for (char16_t c : Utf16FromLeBytes(value->data)) {
    if (c == 0) break;
    if (c < u'0' || c > u'9' || codePage > 100000) return kDefaultCodePage;
    codePage = codePage * 10 + static_cast<unsigned>(c - u'0');
  }
  return codePage;
}

// Pending registry changes reach the disk when the program ends without closing the machine.
void CloseAtExit() {
  if (const Status status = CloseMachine(); !status) std::fprintf(stderr, "tessaly: %s\n", status.message().c_str());
}

}  // namespace

RegistryAccess CurrentRegistry() {
  OpenState& state = Current();
  std::unique_lock<std::mutex> lock(state.registryMutex);
  MachineRegistry* registry = state.registry.get();
  return RegistryAccess(std::move(lock), registry);
}

std::string NormalHostPath(std::string_view absolutePath) {
  std::vector<std::string_view> names;
  for (size_t start = 0; start < absolutePath.size();) {
    size_t end = absolutePath.find('/', start);
    if (end == std::string_view::npos) end = absolutePath.size();
    const std::string_view name = absolutePath.substr(start, end - start);
    if (name == "..") {
      if (!names.empty()) names.pop_back();  // the root's parent is the root
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    start = end + 1;
  }
  std::string normal;
  for (const std::string_view name : names) {
    normal += '/';
    normal += name;
  }
  return normal.empty() ? "/" : normal;
}

std::string DefaultMachineFolder() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) {
    if (prefix[0] == '/') return NormalHostPath(prefix);
    char current[PATH_MAX];
    if (::getcwd(current, sizeof current) == nullptr) return {};
    return NormalHostPath(std::string(current) + "/" + prefix);
  }
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data && data[0] == '/') {
    return WithoutTrailingSlashes(std::string(data) + "/tessaly/machine");
  }
  return HomeFolder() + "/.local/share/tessaly/machine";
}

Status CheckNoWineServer(std::string_view hostFolder) {
  const std::string folder(hostFolder);
  struct stat prefix {};
  if (::stat(folder.c_str(), &prefix) != 0) return Status::Ok();  // no folder, no server
  for (const std::string& candidate : ServerFolderCandidates(folder, prefix)) {
    if (const std::optional<pid_t> owner = LockOwner(candidate + "/lock")) {
      return Status::Failure("The machine folder \"" + folder + "\" is in use by a running wineserver (pid " +
                             std::to_string(*owner) +
                             "); it would overwrite the registry. Stop it first with: WINEPREFIX=\"" +
                             folder + "\" wineserver -k");
    }
  }
  return Status::Ok();
}

Status OpenMachine(std::string_view hostFolder) {
  if (IsMachineOpen()) {
    if (Status closed = CloseMachine(); !closed) return closed;
  }
  std::string folder = WithoutTrailingSlashes(std::string(hostFolder));
  if (folder.empty() || folder[0] != '/') {
    return Status::Failure("The machine folder must be an absolute path: \"" + folder + "\"");
  }
  if (Status status = CheckNoWineServer(folder); !status) return status;

  if (Exists(folder) && !IsFolder(folder)) {
    return Status::Failure("The machine folder \"" + folder + "\" is not a folder");
  }
  if (IsEmptyOrMissing(folder)) {
    if (Status status = CreateFreshLayout(folder); !status) return status;
    if (Status status = WriteFreshMachine(folder); !status) return status;
  } else if (!Exists(folder + "/dosdevices")) {
    // A prefix without drive links: make C: as Wine would, and nothing else.
    if (Status status = CreateHostFolders(folder + "/drive_c"); !status) return status;
    if (Status status = CreateHostFolders(folder + "/dosdevices"); !status) return status;
    if (Status status = CreateLink(folder + "/dosdevices/c:", "../drive_c"); !status) return status;
  }
  RemoveStaleRegistryTemporaries(folder);
  static const bool registeredExit = std::atexit(CloseAtExit) == 0;
  (void)registeredExit;
  {
    const std::lock_guard<std::mutex> lock(Current().registryMutex);
    Current().registry = std::make_unique<MachineRegistry>(folder);
  }
  Current().folder = std::move(folder);
  SetAnsiCodePage(MachineCodePage());
  return Status::Ok();
}

Status OpenDefaultMachine() { return OpenMachine(DefaultMachineFolder()); }

bool IsMachineOpen() { return !Current().folder.empty(); }

Status CloseMachine() {
  OpenState& state = Current();
  std::unique_lock<std::mutex> lock(state.registryMutex);
  if (!state.registry) return Status::Ok();
  Status flushed = state.registry->Flush();
  state.registry.reset();
  lock.unlock();
  state.folder.clear();
  SetAnsiCodePage(kDefaultCodePage);
  return flushed;
}

const std::string& MachineFolder() { return Current().folder; }

namespace {

// What a link last said, and its normal form: the link is read at every call, so that a drive
// changed meanwhile is seen at once, but its text is normalised only when it changed.
struct DriveLinkMemo {
  std::string machine;
  std::string text;
  std::string target;
};

std::string ReadLinkText(const std::string& link) {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (length < 0) return {};
  if (static_cast<size_t>(length) < sizeof buffer) return std::string(buffer, static_cast<size_t>(length));
  std::string text(2 * sizeof buffer, '\0');
  for (;;) {
    const ssize_t longer = ::readlink(link.c_str(), text.data(), text.size());
    if (longer < 0) return {};
    if (static_cast<size_t>(longer) < text.size()) {
      text.resize(static_cast<size_t>(longer));
      return text;
    }
    text.resize(2 * text.size());  // perhaps cut short: read it again with more room
  }
}

}  // namespace

std::string DriveTarget(char driveLetter) {
  if (!IsMachineOpen()) return {};
  const char lower = static_cast<char>(driveLetter >= 'A' && driveLetter <= 'Z' ? driveLetter + 32 : driveLetter);
  if (lower < 'a' || lower > 'z') return {};
  const std::string& machine = Current().folder;
  std::string link;
  link.reserve(machine.size() + 16);
  link += machine;
  link += "/dosdevices/";
  link += lower;
  link += ':';
  std::string text = ReadLinkText(link);
  if (text.empty()) return {};
  thread_local DriveLinkMemo memos[26];
  DriveLinkMemo& memo = memos[lower - 'a'];
  if (memo.machine != machine || memo.text != text) {
    memo.target = NormalHostPath(text[0] == '/' ? text : machine + "/dosdevices/" + text);
    memo.machine = machine;
    memo.text = std::move(text);
  }
  return memo.target;
}

}  // namespace tessaly::host
