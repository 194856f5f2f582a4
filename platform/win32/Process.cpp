/*
 * Starts Windows programs and tracks each one through a Process object that owns its process
 * handle, stored as an int. Spawn quotes an argument list into one command line and hands it to
 * Start, while ShellExecute builds a Process from the handle the shell returns. Reap is the one
 * place that turns a signalled handle into ended_ and exitCode_, and Wait, ExitCode and IsActive
 * all go through it. Once ended_ is set, the saved code is answered without the handle. A move
 * leaves -1 in the source, so only one object closes the handle.
 */
#include "platform/Process.h"

#include <string>
#include <utility>

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"
#include <shellapi.h>

#undef ShellExecute

// Programs on Windows: CreateProcessA and ShellExecuteExA themselves. The process keeps its id in
// pid_ and its handle in pidfd_ (a kernel handle of a 32-bit process is a 32-bit value).
namespace tessaly::host {

namespace {

HANDLE AsHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }
int FromHandle(HANDLE handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

}  // namespace

Process::Process(int pid) : pid_(pid) {}

std::optional<Process> Process::Start(std::string_view commandLine, std::string_view currentFolder) {
  std::string line(commandLine);
  const std::string folder(currentFolder);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
    return std::nullopt;
  }
  // The thread handle is closed at once, because waiting and reading the exit code need only the
  // process handle.
  CloseHandle(started.hThread);
  Process process(static_cast<int>(started.dwProcessId));
  process.pidfd_ = FromHandle(started.hProcess);
  return process;
}

// The programs a package carries are given as host argument lists: quoted back into one command
// line by the rules SplitWindowsCommandLine reads.
std::optional<Process> Process::Spawn(std::vector<std::string> argv, std::string_view currentFolder) {
  std::string line;
  for (const std::string& argument : argv) {
    if (!line.empty()) line += ' ';
    // An argument with no space, tab or quote goes in bare; an empty one is quoted so that it
    // still counts as an argument.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
      line += argument;
      continue;
    }
    line += '"';
    size_t backslashes = 0;
    for (char c : argument) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes stay literal unless a quote follows; then they are doubled and one more
      // escapes the quote, so a\"b becomes "a\\\"b".
      line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    line.append(2 * backslashes, '\\');
    line += '"';
  }
  return Start(line, currentFolder);
}

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      ended_(other.ended_),
      exitCode_(other.exitCode_) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Detach();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    ended_ = other.ended_;
    exitCode_ = other.exitCode_;
  }
  return *this;
}

Process::~Process() { Detach(); }

// Dropping the handle neither waits for the process nor ends it.
void Process::Detach() {
  if (pidfd_ >= 0) CloseHandle(AsHandle(std::exchange(pidfd_, -1)));
}

bool Process::Reap(bool block) {
  if (ended_) return true;
  if (pidfd_ < 0) return false;
  // With block false this only polls; a timeout or failure leaves ended_ unset, so later calls try
  // again.
  if (WaitForSingleObject(AsHandle(pidfd_), block ? INFINITE : 0) != WAIT_OBJECT_0) return false;
  // If GetExitCodeProcess fails, STILL_ACTIVE stays as the saved code.
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(AsHandle(pidfd_), &code);
  exitCode_ = code;
  ended_ = true;
  return true;
}

uint32_t Process::Wait(uint32_t timeoutMs) {
  if (ended_) return WAIT_OBJECT_0;
  if (pidfd_ < 0) return WAIT_FAILED;
  const DWORD result = WaitForSingleObject(AsHandle(pidfd_), timeoutMs);
  // Reaping here saves the exit code, so ExitCode and IsActive answer without waiting again.
  if (result == WAIT_OBJECT_0) Reap(false);
  return result;
}

uint32_t Process::ExitCode() {
  Reap(false);
  return exitCode_;
}

bool Process::IsActive() { return !Reap(false); }

ShellExecuteResult ShellExecute(std::string_view verb, std::string_view file, std::string_view parameters,
                                std::string_view folder) {
  const std::string verbText(verb);
  const std::string fileText(file);
  const std::string parameterText(parameters);
  const std::string folderText(folder);
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  // NOCLOSEPROCESS asks the shell to return the process handle; FLAG_NO_UI keeps error boxes from
  // showing.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verbText.empty() ? nullptr : verbText.c_str();
  info.lpFile = fileText.c_str();
  info.lpParameters = parameterText.empty() ? nullptr : parameterText.c_str();
  info.lpDirectory = folderText.empty() ? nullptr : folderText.c_str();
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteResult result;
  const BOOL ok = ShellExecuteExA(&info);
  const auto code = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.hInstApp));
  // On success, an hInstApp above 32 passes through and anything else becomes kShellExecuteOk. On
  // failure, an hInstApp from 1 to 32 is the error and anything else becomes SE_ERR_FNF; for
  // example, a failure with hInstApp 0 answers SE_ERR_FNF.
  result.code = ok ? (code > 32 ? code : kShellExecuteOk) : (code != 0 && code <= 32 ? code : SE_ERR_FNF);
  // The result carries a Process only when a handle came back, and that Process then closes it.
  if (ok && info.hProcess != nullptr) {
    Process process(static_cast<int>(GetProcessId(info.hProcess)));
    process.pidfd_ = FromHandle(info.hProcess);
    result.process = std::move(process);
  }
  return result;
}

}  // namespace tessaly::host
