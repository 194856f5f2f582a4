// Program runs: the programs a component starts before the dialogs, before and after the
// installation, and the runs meant for uninstallation, which are only written into the uninstall
// log for the uninstaller.
//
// While a program runs, the database's InstallState and InstallStateData say which one it is, so
// that an installation suspended for a restart continues after it. The plug-ins see each run as a
// TessalyProgramRunItem.
#pragma once

#include <string_view>

#include "database/XOClasses.h"
#include "platform/Handles.h"

namespace tessaly {

class TUninstallLog;

// The runs of `component` (an item of `package`) whose WhenStart is `moment`, in list order. A
// resume point in the database's InstallStateData passes over the components before its own and,
// in its own, the items up to the one that was running. False when a run with check_exitcode could
// not start or ended with a non-zero code: the moment fails. The runs of the uninstallation's
// moments are only written into `log`.
bool ApplyRunApps(TxoMainDatabase& database, TxoPackage& package, TxoComponent& component,
                  TxoWhenStart moment, TUninstallLog& log);

// Starts `file` with `parameters` in `folder` and waits for it, pumping the thread's messages every
// 100 ms, until it ends (its exit code) or StopWaiting is set (0). -1 when nothing was started.
int RunAndWait(host::WindowHandle owner, std::string_view file, std::string_view parameters,
               int showCommand, std::string_view folder);

}  // namespace tessaly
