/*
 * Starts and tracks child processes for Windows-style callers on a Linux host. A command line is
 * split the Windows way, its program is found (with ".exe" tried for a name without an extension),
 * and the file is classified by its content and extension. Windows programs and batch scripts then
 * run through the first wine on PATH, and native executables run directly. Spawn flushes the
 * registry, points WINEPREFIX at the open machine and calls posix_spawn. Process reaps the child
 * with waitpid, polling a pidfd when the kernel offers one, and reports Windows wait results and
 * exit codes; ShellExecute routes "open" onto these paths or onto wine start.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/Codepage.h"
#include "platform/HostFile.h"
#include "platform/Machine.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "platform/WindowsConstants.h"

// The engine's own environment, which ChildEnvironment copies for each child.
extern char** environ;

namespace tessaly::host {

namespace {

constexpr uint32_t kErrorBadFormat = 11;  // ERROR_BAD_FORMAT: not a program this host can run

// The order of checks in Classify settles overlaps: an "MZ" file named x.bat is a kWindowsProgram,
// not a kWindowsScript.
enum class FileKind { kMissing, kFolder, kWindowsProgram, kWindowsScript, kHostProgram, kDocument };

bool HasMagic(const std::string& hostPath, std::string_view magic) {
  // Reads only as many bytes as the magic has, so a shorter or unreadable file does not match.
  const std::optional<std::string> head = ReadHostFile(hostPath, magic.size());
  return head && *head == magic;
}

// Gives the lowercased extension with its dot, or empty when the last dot lies in a folder name:
// "C:\a.b\c" gives empty, and "Setup.EXE" gives ".exe".
std::string Extension(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return AnsiLower(path.substr(dot));
}

// Packages carry no host file modes, so a host program that comes out of one (the restart program
// or the uninstaller a package brings) is not executable. Windows runs any program whatever its
// permissions: a host program gets the execute permission wherever it may be read.
bool MakeRunnable(const std::string& hostPath, const struct stat& info) {
  // Execute bits mirror the read bits. Mode 0644 can be read by user, group and others, so it
  // becomes 0755. A file nobody may read gets no execute bits, and the function fails.
  const mode_t readable = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  const mode_t executable = ((readable & S_IRUSR) ? S_IXUSR : 0) | ((readable & S_IRGRP) ? S_IXGRP : 0) |
                            ((readable & S_IROTH) ? S_IXOTH : 0);
  // The chmod keeps the existing permission and special bits (07777) and adds the execute bits;
  // access then confirms this process may now run the file.
  if (executable == 0 || ::chmod(hostPath.c_str(), (info.st_mode & 07777) | executable) != 0) return false;
  return ::access(hostPath.c_str(), X_OK) == 0;
}

FileKind Classify(const std::string& hostPath) {
  struct stat info {};
  // Runs in a fixed order: existence, folder, the "MZ" header before the extension, and a directly
  // executable file before the ELF fallback.
  if (::stat(hostPath.c_str(), &info) != 0) return FileKind::kMissing;
  if (S_ISDIR(info.st_mode)) return FileKind::kFolder;
  if (HasMagic(hostPath, "MZ")) return FileKind::kWindowsProgram;
  const std::string extension = Extension(hostPath);
  if (extension == ".bat" || extension == ".cmd") return FileKind::kWindowsScript;
  // Any regular file this process may execute counts as a host program, whatever its content.
  if (S_ISREG(info.st_mode) && ::access(hostPath.c_str(), X_OK) == 0) return FileKind::kHostProgram;
  // A non-executable ELF file is made runnable in place before it counts. If that fails, it falls
  // through to kDocument.
  if (S_ISREG(info.st_mode) && HasMagic(hostPath, "\x7f" "ELF") && MakeRunnable(hostPath, info)) {
    return FileKind::kHostProgram;
  }
  return FileKind::kDocument;
}

// The first executable "wine" on PATH.
std::optional<std::string> FindWine() {
  const char* path = std::getenv("PATH");
  // An empty PATH entry stands for the current folder, so "a::b" searches a, then ".", then b.
  // Without PATH nothing is searched.
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    std::string folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    std::string candidate = folder.empty() ? std::string(".") : std::move(folder);
    candidate += "/wine";
    struct stat info {};
    // Only a regular, executable file counts, so a folder named wine is skipped.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

// The host path of the program a command line names; CreateProcess adds ".exe" to a name without
// an extension.
std::optional<std::string> ProgramHostPath(const std::string& program) {
  // The name as given wins. "setup" tries "setup" and then "setup.exe", while "setup.msi" is tried
  // only as it is.
  std::optional<std::string> hostPath = HostPath(program);
  if (hostPath && Classify(*hostPath) != FileKind::kMissing) return hostPath;
  if (Extension(program).empty()) {
    hostPath = HostPath(program + ".exe");
    if (hostPath && Classify(*hostPath) != FileKind::kMissing) return hostPath;
  }
  return std::nullopt;
}

// The host's argument vector for a program, or empty when the host cannot run it.
std::optional<std::vector<std::string>> HostArguments(const std::string& hostProgram,
                                                      const std::vector<std::string>& arguments) {
  std::vector<std::string> argv;
  switch (Classify(hostProgram)) {
    case FileKind::kWindowsProgram: {
      const std::optional<std::string> wine = FindWine();
      if (!wine) return std::nullopt;
      argv = {*wine, hostProgram};
      break;
    }
    case FileKind::kWindowsScript: {
      const std::optional<std::string> wine = FindWine();
      if (!wine) return std::nullopt;
      // A batch file runs under wine's command interpreter, and /c makes it exit once the script
      // is done.
      argv = {*wine, "cmd", "/c", hostProgram};
      break;
    }
    case FileKind::kHostProgram:
      argv = {hostProgram};
      break;
    // Folders, documents and missing files cannot be started here; ShellExecute sends documents
    // and folders to wine start instead.
    default:
      return std::nullopt;
  }
  // arguments[0] is the Windows program name, already replaced by its host form. The remaining
  // arguments are converted from the ANSI code page to UTF-8 for the host.
  for (size_t i = 1; i < arguments.size(); ++i) argv.push_back(AnsiToUtf8(arguments[i]));
  return argv;
}

// The engine's environment, with WINEPREFIX naming the open machine so that wine (and programs that
// start wine themselves) work on the same machine.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> environment;
  const bool machine = IsMachineOpen();
  for (char** entry = environ; entry && *entry; ++entry) {
    // With a machine open, an inherited WINEPREFIX is dropped and replaced, so only one entry
    // names the machine folder. Without a machine, the environment passes through unchanged.
    if (machine && std::strncmp(*entry, "WINEPREFIX=", 11) == 0) continue;
    environment.emplace_back(*entry);
  }
  if (machine) environment.push_back("WINEPREFIX=" + MachineFolder());
  return environment;
}

// The pointers borrow the strings' storage and end with the null that exec needs, so the strings
// must outlive the vector and must not be resized meanwhile.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

int OpenPidFd(int pid) {
#ifdef SYS_pidfd_open
  // The pidfd lets Wait block with a timeout. FD_CLOEXEC keeps it out of later children. When
  // pidfd_open is unavailable or fails, -1 makes Wait fall back to repeated waitpid checks.
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  (void)pid;
  return -1;
}

uint32_t ExitCodeOf(int status) {
  // A normal exit gives its status, and a signal gives 128 plus its number (SIGKILL, 9, gives
  // 137). Anything else gives 0xFFFFFFFF.
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<uint32_t>(WTERMSIG(status));
  return 0xFFFFFFFF;
}

}  // namespace

std::optional<Process> Process::Start(std::string_view commandLine,
                                      std::string_view currentFolder) {
  const std::vector<std::string> arguments = SplitWindowsCommandLine(commandLine);
  // An empty command line, or one whose first argument is empty, starts nothing.
  if (arguments.empty() || arguments[0].empty()) return std::nullopt;
  const std::optional<std::string> program = ProgramHostPath(arguments[0]);
  if (!program) return std::nullopt;
  std::optional<std::vector<std::string>> argv = HostArguments(*program, arguments);
  if (!argv) return std::nullopt;
  return Spawn(std::move(*argv), currentFolder);
}

std::optional<Process> Process::Spawn(std::vector<std::string> argv,
                                      std::string_view currentFolder) {
  std::optional<std::string> folder;
  // An empty folder keeps the engine's current folder. A given folder must map to an existing host
  // folder, or nothing is spawned.
  if (!currentFolder.empty()) {
    folder = HostPath(currentFolder);
    struct stat info {};
    if (!folder || ::stat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return std::nullopt;
    }
  }

  // Pending registry changes are written first, so a child such as wine reads the machine as the
  // engine last left it.
  Registry::Flush();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the child changes folder; the engine's own current folder is untouched.
  if (folder) posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
  std::vector<std::string> environment = ChildEnvironment();
  std::vector<char*> argp = Pointers(argv);
  std::vector<char*> envp = Pointers(environment);
  pid_t pid = -1;
  // posix_spawn takes argp[0] as a path and does no PATH search, which is why wine is resolved by
  // FindWine beforehand.
  const int failed = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return std::nullopt;
  return Process(pid);
}

// If the pidfd cannot be opened, pidfd_ stays -1 and the object still works through waitpid.
Process::Process(int pid) : pid_(pid), pidfd_(OpenPidFd(pid)) {}

// The moved-from object is left ended, with no pid or descriptor, so its destructor neither closes
// nor reaps anything.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      ended_(std::exchange(other.ended_, true)),
      exitCode_(other.exitCode_) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // Releases this object's own child first, reaping it now or handing it to a background thread.
    Detach();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    ended_ = std::exchange(other.ended_, true);
    exitCode_ = other.exitCode_;
  }
  return *this;
}

Process::~Process() { Detach(); }

// A process nobody waits for any more is reaped when it ends, so that it leaves no zombie.
void Process::Detach() {
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  // A child that already ended is reaped here. One still running gets a detached thread blocked in
  // waitpid until it ends. Either way, this object then counts as ended with no pid.
  if (pid_ > 0 && !ended_ && !Reap(false)) {
    std::thread([pid = pid_] { ::waitpid(pid, nullptr, 0); }).detach();
  }
  pid_ = -1;
  ended_ = true;
}

// Reports whether the child has ended and caches its exit code the first time waitpid returns it.
// block waits for the end, otherwise WNOHANG only checks, and EINTR retries the call.
bool Process::Reap(bool block) {
  if (ended_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t done = -1;
  do {
    done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  // A WNOHANG result of 0 means the child is still running, and nothing changes.
  if (done == pid_) {
    ended_ = true;
    exitCode_ = ExitCodeOf(status);
  } else if (done < 0) {
    ended_ = true;  // reaped elsewhere: the code is lost
    exitCode_ = 0xFFFFFFFF;
  }
  return ended_;
}

// Returns WAIT_OBJECT_0 once the child has ended, or WAIT_TIMEOUT if it still runs at the timeout.
// Without a pid, or when poll fails, it returns WAIT_FAILED.
uint32_t Process::Wait(uint32_t timeoutMs) {
  if (Reap(false)) return WAIT_OBJECT_0;
  if (pid_ <= 0) return WAIT_FAILED;
  if (pidfd_ >= 0) {
    pollfd ready{pidfd_, POLLIN, 0};
    // INFINITE becomes poll's -1, and any other timeout above INT_MAX is clamped so it fits poll's
    // int.
    const int timeout = timeoutMs == INFINITE ? -1 : static_cast<int>(std::min<uint32_t>(timeoutMs, INT_MAX));
    int result = 0;
    do {
      result = ::poll(&ready, 1, timeout);
    } while (result < 0 && errno == EINTR);
    // A readable pidfd means the child has ended, so the blocking reap returns at once.
    if (result > 0) return Reap(true) ? WAIT_OBJECT_0 : WAIT_FAILED;
    return result == 0 ? WAIT_TIMEOUT : WAIT_FAILED;
  }
  // Without process descriptors: look every millisecond.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!Reap(false)) {
    // With INFINITE the deadline is ignored, and only the child's end stops the loop.
    if (timeoutMs != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return WAIT_OBJECT_0;
}

uint32_t Process::ExitCode() {
  Reap(false);
  // Reports STILL_ACTIVE while the child runs, as Windows callers expect.
  return ended_ ? exitCode_ : STILL_ACTIVE;
}

bool Process::IsActive() {
  Reap(false);
  return !ended_;
}

namespace {

// `wine start /unix FILE PARAMETERS...`: Wine opens the file as Windows would, a program by running
// it and a document or folder through the machine's associations. Empty without wine.
std::optional<std::vector<std::string>> WineStartArguments(const std::string& hostFile,
                                                           std::string_view parameters) {
  const std::optional<std::string> wine = FindWine();
  if (!wine) return std::nullopt;
  // /unix tells wine start that the file is a host path, not a Windows one.
  std::vector<std::string> argv = {*wine, "start", "/unix", hostFile};
  const std::vector<std::string> arguments =
      SplitWindowsCommandLine("start " + std::string(parameters));
  for (size_t i = 1; i < arguments.size(); ++i) argv.push_back(AnsiToUtf8(arguments[i]));
  return argv;
}

}  // namespace

ShellExecuteResult ShellExecute(std::string_view verb, std::string_view file,
                                std::string_view parameters, std::string_view folder) {
  ShellExecuteResult result;
  // Only an empty verb or "open", in any case, is handled; any other verb reports no association.
  if (!verb.empty() && !AnsiSameText(verb, "open")) {
    result.code = SE_ERR_NOASSOC;
    return result;
  }
  const std::optional<std::string> hostFile = HostPath(file);
  const FileKind kind = hostFile ? Classify(*hostFile) : FileKind::kMissing;
  switch (kind) {
    case FileKind::kMissing: {
      const size_t slash = file.find_last_of("\\/");
      // A bare name with no folder part counts as lying in an existing folder. So a missing
      // "notes.txt" gives SE_ERR_FNF, while "C:\nowhere\notes.txt" gives SE_ERR_PNF when
      // C:\nowhere is not a folder.
      const bool folderExists =
          slash == std::string_view::npos ||
          (HostPath(file.substr(0, slash + 1)) &&
           Classify(*HostPath(file.substr(0, slash + 1))) == FileKind::kFolder);
      result.code = folderExists ? SE_ERR_FNF : SE_ERR_PNF;
      return result;
    }
    case FileKind::kHostProgram:
      break;
    // Windows programs, scripts, documents and folders all go to wine start, which runs a program
    // or uses the machine's associations.
    default: {
      std::optional<std::vector<std::string>> argv = WineStartArguments(*hostFile, parameters);
      if (!argv) {
        const bool program = kind == FileKind::kWindowsProgram || kind == FileKind::kWindowsScript;
        // Without wine, a Windows program or script is a bad format, and a document or folder has
        // no association.
        result.code = program ? kErrorBadFormat : SE_ERR_NOASSOC;
        return result;
      }
      result.process = Process::Spawn(std::move(*argv), folder);
      result.code = result.process ? kShellExecuteOk : SE_ERR_PNF;
      return result;
    }
  }
  // The host program is quoted so that spaces in its path survive the Windows split in Start. The
  // parameters follow unquoted, as given.
  std::string commandLine = "\"";
  commandLine += file;
  commandLine += '"';
  if (!parameters.empty()) {
    commandLine += ' ';
    commandLine += parameters;
  }
  result.process = Process::Start(commandLine, folder);
  // Start fails when the path cannot be mapped back or the spawn fails, and either case is
  // reported as a bad format.
  result.code = result.process ? kShellExecuteOk : kErrorBadFormat;
  return result;
}

}  // namespace tessaly::host
