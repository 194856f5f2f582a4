// The machine's restart: what Windows does at its next boot and log-on, performed on request.
//
// A restart of Windows never restarts the host; the engine records the request in the machine
// (platform/Shutdown.h). Performing the restart later does, in Windows' order:
//   1. the file replacements and deletions that wait for the restart: the "[Rename]" section of
//      "wininit.ini" in the Windows folder (Windows 95/98/Me; the file is then kept as
//      "wininit.bak"), and the value "PendingFileRenameOperations" of
//      HKLM\System\CurrentControlSet\Control\Session Manager (Windows NT; the value is then
//      removed). Each list is applied in its order; an operation that fails is reported and the
//      others go on.
//   2. the RunOnce entries of HKLM, then of HKCU, each key's values in the registry's order, one
//      program after the other. A value is removed before its command runs, except a value whose
//      name starts with "!", which is removed once the command has run (and kept, for the next
//      restart, when it cannot start). Entries that the commands add wait for the next restart.
//   3. the restart record is cleared.
//
// Both rename lists are honoured whatever version the machine reports, as Wine's boot does, so a
// request is never lost to a version changed in between. The programs start as host processes
// (platform/Process.h) in the system folder; the machine's registry is read again after each one,
// once no wineserver holds the machine any more, so that what the program wrote is kept (a Wine
// session that such a program starts runs its own boot, which may run waiting entries first). The
// renames "command.com /c ren FILE NAME" that give files their long names back on Windows 95/98/Me
// are carried out directly, since the host has no command interpreter of Windows.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

namespace tessaly {

struct MachineRestartOptions {
  // Report what would be done, and change nothing.
  bool dryRun = false;
  // How long to wait, after a program ended, for a wineserver it started to leave the machine.
  std::chrono::milliseconds serverWait{60000};
};

// Receives the restart's report as it happens, one ANSI text per operation.
struct MachineRestartReport {
  std::function<void(std::string_view)> done;    // performed, or planned in a dry run
  std::function<void(std::string_view)> failed;  // failed; the restart goes on where it can
};

// Performs the restart of the open machine. True when every operation succeeded. A restart that
// must stop early (a wineserver that keeps holding the machine) leaves the remaining RunOnce
// entries and the restart record for a later run.
bool RestartMachine(const MachineRestartOptions& options, const MachineRestartReport& report);

}  // namespace tessaly
