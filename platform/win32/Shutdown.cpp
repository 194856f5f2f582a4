#include "platform/Shutdown.h"

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"

// Restarting Windows for real: ExitWindowsEx, after the process has taken the shutdown privilege
// (needed for a restart or shutdown, not for a log-off). The system then ends the programs itself,
// so no request stays recorded: there is nothing pending to report or clear afterwards.
namespace tessaly::host {

namespace {

bool EnableShutdownPrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool ok = LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid) != FALSE &&
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) != FALSE &&
            GetLastError() == ERROR_SUCCESS;
  CloseHandle(token);
  return ok;
}

}  // namespace

bool ExitWindows(uint32_t flags) {
  if ((flags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF)) != 0 && !EnableShutdownPrivilege()) return false;
  return ExitWindowsEx(flags, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION |
                                  SHTDN_REASON_FLAG_PLANNED) != FALSE;
}

std::optional<uint32_t> PendingRestart() { return std::nullopt; }

bool ClearPendingRestart() { return true; }

}  // namespace tessaly::host
