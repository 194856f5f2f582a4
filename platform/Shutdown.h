// Restarting Windows: what ExitWindowsEx means for a machine folder.
//
// A restart of Windows never restarts the host. The request is recorded in the machine, as the
// REG_DWORD value "PendingRestart" (the ExitWindowsEx flags) of HKLM\Software\Tessaly\Machine,
// written to disk at once, and reported on stderr. `tessaly machine restart` performs the
// machine's restart later (pending file renames, RunOnce entries) and clears the record.
#pragma once

#include <cstdint>
#include <optional>

namespace tessaly::host {

// ExitWindowsEx flags.
inline constexpr uint32_t EWX_LOGOFF = 0x0;
inline constexpr uint32_t EWX_SHUTDOWN = 0x1;
inline constexpr uint32_t EWX_REBOOT = 0x2;
inline constexpr uint32_t EWX_FORCE = 0x4;
inline constexpr uint32_t EWX_POWEROFF = 0x8;

// ExitWindowsEx: records and reports the request; false when it cannot be recorded.
bool ExitWindows(uint32_t flags);
// The recorded request's flags, if one is pending.
std::optional<uint32_t> PendingRestart();
// Forgets a recorded request (once the machine's restart was performed).
bool ClearPendingRestart();

}  // namespace tessaly::host
