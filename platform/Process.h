// Programs started by the engine: CreateProcessA, ShellExecuteA, the waits and exit codes.
//
// A program is named by its Windows path and runs as a host process from its mapped path. A Windows
// (PE) program, and a ".bat" or ".cmd" script, runs through `wine` (in the open machine, as
// WINEPREFIX) when `wine` is on PATH; without it such a program cannot be started. Anything else
// starts directly when the host can execute it (an ELF program, a script with "#!"). The registry
// is written to disk before any program starts, so that the program sees what the engine wrote.
//
// Exit codes: the program's exit status; a program ended by a signal reports 128 + the signal's
// number, as a shell does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WindowsConstants.h"

namespace tessaly::host {

// Splits a command line as the C runtime of Windows programs does: white space separates
// arguments, double quotes group (inside quotes "" is one quote), 2n backslashes before a quote
// give n backslashes and 2n+1 give n and a literal quote, other backslashes stay. The first
// argument (the program) follows the simpler rule of the program name: quotes group, backslashes
// are literal.
std::vector<std::string> SplitWindowsCommandLine(std::string_view commandLine);

struct ShellExecuteResult;

// A started process. Move-only; dropping it neither waits for the process nor ends it (the process
// is reaped in the background when it ends).
class Process {
 public:
  // CreateProcessA(NULL, commandLine, ..., currentFolder): the command line's first argument names
  // the program. `currentFolder` is a Windows path; empty keeps the engine's. Empty when the
  // program cannot be started (missing, not executable, a Windows program without wine, a current
  // folder that does not exist). The show command has no meaning on a terminal and is ignored.
  static std::optional<Process> Start(std::string_view commandLine, std::string_view currentFolder);

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  // WaitForSingleObject: WAIT_OBJECT_0 once the process ended, WAIT_TIMEOUT after `timeoutMs`
  // (INFINITE for no limit).
  uint32_t Wait(uint32_t timeoutMs);
  // GetExitCodeProcess: the exit code, or STILL_ACTIVE (259) while the process runs.
  uint32_t ExitCode();
  bool IsActive();
  int pid() const { return pid_; }

 private:
  friend ShellExecuteResult ShellExecute(std::string_view verb, std::string_view file,
                                         std::string_view parameters, std::string_view folder);
  // Starts argv[0] (a host path) with the host arguments as given, in `currentFolder` (a Windows
  // path; empty keeps the engine's).
  static std::optional<Process> Spawn(std::vector<std::string> argv, std::string_view currentFolder);

  explicit Process(int pid);
  bool Reap(bool block);
  void Detach();

  int pid_ = -1;
  int pidfd_ = -1;
  bool ended_ = false;
  uint32_t exitCode_ = STILL_ACTIVE;
};

// What ShellExecuteA reports: a value above 32 on success, else an SE_ERR_* code.
inline constexpr uint32_t SE_ERR_FNF = 2;        // the file was not found
inline constexpr uint32_t SE_ERR_PNF = 3;        // the folder was not found
inline constexpr uint32_t SE_ERR_ACCESSDENIED = 5;
inline constexpr uint32_t SE_ERR_NOASSOC = 31;  // no program is associated with the file
inline constexpr uint32_t kShellExecuteOk = 42;

struct ShellExecuteResult {
  uint32_t code = SE_ERR_FNF;
  std::optional<Process> process;  // the started program (ShellExecuteEx's hProcess)
  bool ok() const { return code > 32; }
};

// ShellExecuteA/ShellExecuteExA with the default verb or "open", without waiting: a host program
// starts as itself with the parameters in `folder`. Anything else that exists (a Windows program or
// script, a document, a folder) is opened by `wine start` in the open machine when `wine` is on
// PATH, since only Wine knows the machine's associations; the process is then that of `wine start`.
// Without wine a Windows program or script fails with ERROR_BAD_FORMAT (11), and a document or
// folder with SE_ERR_NOASSOC, as a Windows file type without an association does. Other verbs fail
// with SE_ERR_NOASSOC; a missing file with SE_ERR_FNF, or SE_ERR_PNF when its folder is missing.
ShellExecuteResult ShellExecute(std::string_view verb, std::string_view file,
                                std::string_view parameters, std::string_view folder);

}  // namespace tessaly::host
