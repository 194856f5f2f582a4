/*
 * Runs one component's program-run items for a given moment. Each item has its texts expanded and
 * is offered to the plug-ins as a TessalyProgramRunItem, then expanded again. Items of the
 * uninstall moments are only written to the uninstall log as a quoted description. Other items are
 * started right away: either not waited for, or through RunAndWait. While an item runs, the
 * database's InstallState and InstallStateData hold its component ID and index, so a resumed run
 * starts at the next item.
 */
#include "install/ProgramRuns.h"

#include <optional>
#include <string>

#include "database/Variables.h"
#include "tessaly/plugin.h"
#include "install/StepSupport.h"
#include "install/UninstallLog.h"
#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/MessageQueue.h"
#include "platform/Process.h"
#include "platform/WindowsConstants.h"
#include "support/FileNames.h"
#include "support/RunState.h"
#include "support/StrUtils.h"

namespace tessaly {

namespace {

// RunAndWait checks the process at this interval and pumps messages between checks, so messages
// wait at most about this long.
constexpr uint32_t kWaitSliceMs = 100;
// A "program" that is a folder opens a window of its own; give it time to appear.
constexpr int32_t kFolderOpenDelayMs = 500;

// The do-while pumps at least once, even for 0 ms. The unsigned difference cast to int32_t stays
// right across a tick wrap: start 0xFFFFFFF0 and now 0x10 give 32 ms.
void PumpFor(int32_t milliseconds) {
  const uint32_t start = host::TickCount();
  do {
    host::PumpMessages();
    host::Sleep(1);
  } while (static_cast<int32_t>(host::TickCount() - start) < milliseconds);
}

struct ExpandedRun {
  std::string cmdLine, arg, workDir, msg;
};

ExpandedRun Expand(TxoPackage& package, const TxoRunApp& item) {
  return {ExpandVars(&package, item.CmdLine), ExpandVars(&package, item.Arg),
          ExpandVars(&package, item.WorkDir), ExpandVars(&package, item.Msg)};
}

// Any show value not listed here becomes normal.
int32_t RecordShowMode(TxoShowCmd show) {
  switch (show) {
    case TxoShowCmd::scMin: return TESSALY_SHOW_MINIMIZED;
    case TxoShowCmd::scMax: return TESSALY_SHOW_MAXIMIZED;
    case TxoShowCmd::scHide: return TESSALY_SHOW_HIDDEN;
    default: return TESSALY_SHOW_NORMAL;
  }
}

// Moments other than the two install ones pass through as their own enum number.
int32_t RecordMoment(TxoWhenStart moment) {
  switch (moment) {
    case TxoWhenStart::wsAfterInstall: return TESSALY_RUN_AFTER_INSTALL;
    case TxoWhenStart::wsBeforeInstall: return TESSALY_RUN_BEFORE_INSTALL;
    default: return static_cast<int32_t>(moment);
  }
}

TessalyProgramRunItem RecordOf(const ExpandedRun& run, const TxoRunApp& item, TxoWhenStart moment) {
  return {TextAddress(run.cmdLine),     TextAddress(run.arg), TextAddress(run.workDir),
          RecordShowMode(item.ShowCmd), TextAddress(run.msg), RecordMoment(moment)};
}

// The uninstaller's show codes.
int32_t UninstallShowCode(TxoShowCmd show) {
  // The uninstaller's codes are hide 0, normal 1, maximized 2 and minimized 3.
  switch (show) {
    case TxoShowCmd::scMin: return 3;
    case TxoShowCmd::scMax: return 2;
    case TxoShowCmd::scHide: return 0;
    default: return 1;
  }
}

int WindowShowCommand(TxoShowCmd show) {
  switch (show) {
    case TxoShowCmd::scMin: return host::SW_SHOWMINNOACTIVE;
    case TxoShowCmd::scMax: return host::SW_SHOWMAXIMIZED;
    case TxoShowCmd::scHide: return host::SW_HIDE;
    default: return host::SW_SHOWNORMAL;
  }
}

// The uninstall moments never get here, because ApplyRunApps logs them and moves on before setting
// a state.
TxoInstallState StateOf(TxoWhenStart moment) {
  switch (moment) {
    case TxoWhenStart::wsAfterInstall: return TxoInstallState::isRunAppAfterInstall;
    case TxoWhenStart::wsBeforeInstall: return TxoInstallState::isRunAppBeforeInstall;
    default: return TxoInstallState::isRunAppBeforeDialogs;
  }
}

// A field of the uninstaller's run description sits between single quotes, so a quote inside it is
// doubled, as a quoted string of the uninstaller's language writes it.
std::string QuotedField(std::string_view text) { return "'" + ReplaceAll(text, "'", "''") + "'"; }

// Fields are cmdLine, arg, workDir, show code, msg, wait and check. For example, cmdLine a'b,
// workDir C:\, normal, waiting, no check gives 'a''b','','C:\',1,'',1,0.
std::string UninstallRunDescription(const ExpandedRun& run, const TxoRunApp& item) {
  return QuotedField(run.cmdLine) + "," + QuotedField(run.arg) + "," + QuotedField(run.workDir) +
         "," + std::to_string(UninstallShowCode(item.ShowCmd)) + "," + QuotedField(run.msg) + "," +
         (item.Flags.Has(TxoFlag::flDontWait) ? "0" : "1") + "," +
         (item.Flags.Has(TxoFlag::flCheckExitCode) ? "1" : "0");
}

// The first item of the component to run: after the one a resume point names, 0 without one, none
// for a component that is not the resume point's. The point's ID ends at its last comma, since an
// ID may hold commas itself.
std::optional<size_t> FirstItem(TxoMainDatabase& database, const TxoComponent& component) {
  // Taken by reference, so that clearing it below uses the resume point up.
  std::string& point = database.InstallStateData;
  if (point.empty()) return 0;
  // With point "a,b,3", the id is "a,b" and running is 3, so the first item is 4. With no comma,
  // the whole text is the id and running is -1, which gives 0. A non-numeric suffix also gives 0.
  const size_t comma = point.rfind(',');
  const std::string_view id = std::string_view(point).substr(0, comma);
  // The point is left in place here, so a component before the point's own is skipped entirely.
  if (!host::AnsiSameText(id, component.ID())) return std::nullopt;
  const int32_t running =
      comma == std::string::npos ? -1 : StrToIntDef(std::string_view(point).substr(comma + 1), -1);
  // Once the point has matched, later moments and components start from item 0.
  point.clear();
  return running < 0 ? 0 : static_cast<size_t>(running) + 1;
}

void ResetInstallState(TxoMainDatabase& database) {
  database.InstallState = TxoInstallState::isUnknown;
  database.InstallStateData.clear();
}

std::string WithoutQuotes(std::string_view text) { return ReplaceAll(text, "\"", ""); }

// Only an existing file with one of these extensions is started as a process; anything else goes
// through the shell.
bool StartsAsProcess(std::string_view file) {
  if (!host::FileExists(file)) return false;
  const std::string extension = host::AnsiLower(ExtractFileExt(file));
  for (const char* known : {".exe", ".com", ".bat", ".pif", ".lnk"}) {
    if (extension == known) return true;
  }
  return false;
}

std::optional<host::Process> Start(std::string_view file, std::string_view parameters,
                                   std::string_view folder) {
  const std::string program = WithoutQuotes(file);
  if (StartsAsProcess(program)) {
    // Quotes are stripped first and then put around the whole program path, so that spaces
    // survive. Trim drops the trailing space when there are no parameters.
    const std::string commandLine = Trim("\"" + program + "\" " + std::string(parameters));
    return host::Process::Start(commandLine, Trim(WithoutQuotes(folder)));
  }
  // When the shell gives back no process, RunAndWait returns -1.
  return host::ShellExecute("", file, parameters, folder).process;
}

}  // namespace

int RunAndWait(host::WindowHandle /*owner*/, std::string_view file, std::string_view parameters,
               int /*showCommand: a terminal has no windows to show*/, std::string_view folder) {
  std::optional<host::Process> process = Start(file, parameters, folder);
  if (!process) return -1;
  // When StopWaiting is set, the program is left running and 0 is returned, so a check_exitcode
  // item counts as having succeeded.
  while (!gRun.flags.StopWaiting) {
    if (process->Wait(kWaitSliceMs) == host::WAIT_OBJECT_0) {
      return static_cast<int>(process->ExitCode());
    }
    // Plug-in windows stay responsive, and the end-session query of a shutdown reaches the main
    // window, while a program runs.
    host::PumpMessages();
  }
  return 0;
}

bool ApplyRunApps(TxoMainDatabase& database, TxoPackage& package, TxoComponent& component,
                  TxoWhenStart moment, TUninstallLog& log) {
  const std::optional<size_t> first = FirstItem(database, component);
  // This is a component that is not the resume point's: it is skipped without failing.
  if (!first) return true;
  const bool uninstallTime =
      moment == TxoWhenStart::wsBeforeUninstall || moment == TxoWhenStart::wsAfterUninstall;
  for (size_t index = *first; index < component.RunApps.Count(); ++index) {
    const TxoRunApp& item = component.RunApps.Items(index);
    if (item.WhenStart != moment) continue;
    if (!ItemConditionHolds(item, [&] { return NamedItem("the program run", item.CmdLine); })) continue;
    ExpandedRun run = Expand(package, item);
    TessalyProgramRunItem record = RecordOf(run, item, moment);
    if (PluginTakesItem(ItemStep::kProgramRuns, &record)) continue;
    run = Expand(package, item);  // a plug-in may have changed the variables
    record = RecordOf(run, item, moment);

    if (uninstallTime) {
      const int code = moment == TxoWhenStart::wsBeforeUninstall ? kLogPreRunApp : kLogRunApp;
      log.WriteRunEntry(code, UninstallRunDescription(run, item));
      ItemProcessed(ItemStep::kProgramRuns, &record);
      continue;
    }

    // The point is written before the start: component "C" at index 2 is saved as "C,2", and a
    // resume begins at item 3.
    database.InstallState = StateOf(moment);
    database.InstallStateData = component.ID() + "," + std::to_string(index);
    const int showCommand = WindowShowCommand(item.ShowCmd);
    bool failed = false;
    // A run that is not waited for is never checked, so it cannot fail the moment.
    if (item.Flags.Has(TxoFlag::flDontWait)) {
      host::ShellExecute("", run.cmdLine, run.arg, run.workDir);
    } else {
      const int exitCode =
          RunAndWait(gRun.context.MainWindow, run.cmdLine, run.arg, showCommand, run.workDir);
      failed = item.Flags.Has(TxoFlag::flCheckExitCode) && exitCode != 0;
    }
    if (gRun.flags.ResumePending) return !failed;  // suspended: the resume point stays
    ResetInstallState(database);
    if (failed) return false;
    // This branch runs only after a run that was not suspended and did not fail.
    if (host::DirectoryExists(run.cmdLine)) PumpFor(kFolderOpenDelayMs);
    ItemProcessed(ItemStep::kProgramRuns, &record);
  }
  return true;
}

}  // namespace tessaly
