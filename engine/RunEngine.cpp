#include "engine/RunEngine.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/MainSequence.h"
#include "install/Journal.h"
#include "install/ResumeState.h"
#include "platform/Codepage.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/Machine.h"
#include "platform/MachineLock.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "platform/RunClaim.h"
#include "platform/SystemInfo.h"
#include "support/FileNames.h"
#include "support/FileUtils.h"
#include "support/OSVersion.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "support/SetupLog.h"
#include "support/SystemUtils.h"
#include "support/UniqueName.h"

namespace tessaly {

namespace {

// Held while abandoned runs are put back; as long as a run waits for its application's lock.
constexpr char kRecoveryLockName[] = "Tessaly abandoned runs";
constexpr uint32_t kRecoveryWaitMilliseconds = 60000;

// A fresh folder with a unique name inside `parent`; empty when it cannot be created. The name is
// ours only once our creation of the folder succeeded: another engine started in the same hundredth
// of a second finds the same free name, and of the two the one that comes second picks again
// instead of working in the other's folder.
std::string MakeUniqueFolder(const std::string& parent) {
  if (!ForceDirectories(parent)) return std::string();
  for (;;) {
    const std::string folder = parent + UniqueName(parent, "", "", true);
    if (host::CreateDirectory(folder)) return folder + "\\";
    if (!host::FileAttributes(folder)) return std::string();  // nobody took it: it cannot be made
  }
}

// The working folder is deleted with everything in it. A folder named on the command line may be
// anything, so the places whose loss would be a disaster are refused: a drive, the folders that
// hold the engine itself, the current directory, the system's temporary folder, the Windows and
// program folders, or the machine with its drive links. Paths are compared resolved, so that a
// link to one of them, or a spelling through another drive, is recognised.
bool MayDeleteWorkFolder(const std::string& folder, const std::string& exePath) {
  if (folder.empty() || IsDriveRoot(folder)) return false;
  const std::string target = RemoveBackslash(folder);
  if (host::ResolvedHostPath(target).empty() || host::FolderHoldsMachine(target)) return false;
  const std::string keptFolders[] = {
      ExtractFilePath(exePath),
      host::CurrentDirectory(),
      GetTempPath(),
      host::SpecialFolderPath(host::Csidl::kWindows),
      host::SpecialFolderPath(host::Csidl::kSystem),
      host::SpecialFolderPath(host::Csidl::kProgramFiles),
      "C:\\",
  };
  for (const std::string& kept : keptFolders) {
    if (!kept.empty() && host::FolderHolds(target, kept)) return false;
  }
  return true;
}

bool HoldsSavedState(const std::string& folder) {
  for (const char* name : {kSavedDatabaseFile, kSavedActionLogFile}) {
    const std::string path = folder + name;
    if (host::FileExists(path) && !host::IsSymbolicLink(path)) return true;
  }
  return false;
}

// A folder named by the resume switch is the engine's own when it holds a saved state file, or is
// empty as a folder the engine made and had not filled yet. Only such a folder is deleted when the
// resume fails: the switch may name anything, the user's documents or the machine's Windows folder.
bool IsEngineStateFolder(const std::string& folder) {
  if (folder.empty() || host::IsSymbolicLink(RemoveBackslash(folder)) || !DirExists(folder)) return false;
  return HoldsSavedState(folder) || FolderIsEmpty(folder);
}

// A run that was killed, or whose machine lost power, could not undo its changes nor remove its
// work folder. Those folders are known by their claim, which nobody holds any more. Before a new run
// changes anything, each one's journal is rolled back (with the backups it names, which are in the
// folder) and the undo saved; only then does the folder go. A folder with a saved state still waits
// for its resume. One engine at a time does this, and the folders are looked for only once the
// lock is held, so that no run goes on while another engine is still putting a run back.
void RecoverAbandonedWorkFolders(const std::string& base, const std::string& exePath) {
  const std::optional<host::MachineLock> recovering =
      host::MachineLock::Take(kRecoveryLockName, kRecoveryWaitMilliseconds);
  if (!recovering) return;
  std::vector<std::string> folders;
  if (auto search = host::FolderSearch::Start(base + "*.*")) {
    do {
      const host::FindData& entry = search->Current();
      if (entry.name == "." || entry.name == ".." || entry.symbolicLink ||
          (entry.attributes & host::FileAttribute::kDirectory) == 0) {
        continue;
      }
      const std::string folder = base + entry.name + "\\";
      if (host::RunClaim::Abandoned(folder)) folders.push_back(folder);
    } while (search->Next());
  }
  for (const std::string& folder : folders) {
    std::optional<host::RunClaim> claim = host::RunClaim::TakeOver(folder);
    if (!claim || HoldsSavedState(folder) || !MayDeleteWorkFolder(folder, exePath)) continue;
    if (HasJournal(folder)) {
      // A journal that cannot be read, or an undo that cannot be saved, keeps the folder and its
      // backups for a later run.
      if (!RollBackJournal(folder, InstallActionServices{})) {
        LogNote("cannot read the journal of the abandoned run in \"" + folder + "\"");
        continue;
      }
      IniFlushAll();
      if (!host::Registry::Flush()) continue;
      LogNote("rolled back the abandoned run in \"" + folder + "\"");
      if (!host::DeleteFile(folder + kJournalFileName)) continue;
    }
    claim.reset();
    DeleteDirectory(folder, true);
  }
}

enum class ResumeEntry { kLoaded, kNotLoaded, kRefused };

// The saved folder of an interrupted installation. Its state names files to delete and to restore,
// and anybody who can write the temporary folder can change it: only the state whose digest the
// resume command carries is followed, and another one is left as it is, the folder with it. A
// saved document that does not parse is reported with the parser's message, like any error of the
// run, instead of ending the process.
ResumeEntry EnterResumeFolder(const SequencePhases& phases, const std::string& folder,
                              const std::optional<std::string>& digest) {
  gRun.flags.ResumeMode = true;
  gRun.context.TempDir = AddBackslash(host::PathFromOutside(folder));
  if (!digest || digest->empty() ||
      !host::AnsiSameText(SavedStateDigest(gRun.context.TempDir), *digest)) {
    phases.windows.ErrorBox("Cannot resume installation: the state saved in \"" +
                            RemoveBackslash(gRun.context.TempDir) +
                            "\" is not the one the interrupted installation left. Nothing has "
                            "been changed.");
    return ResumeEntry::kRefused;
  }
  // Checked again on the bytes that are loaded.
  gRun.context.ResumeStateDigest = *digest;
  try {
    if (phases.resume.LoadResumeState()) return ResumeEntry::kLoaded;
  } catch (const std::runtime_error& error) {
    phases.windows.ErrorBox(error.what());
    return ResumeEntry::kNotLoaded;
  }
  phases.windows.ErrorBox("Cannot resume installation.");
  return ResumeEntry::kNotLoaded;
}

// A resumed run goes on with the suspended run's journal, started afresh from the state it loaded,
// and the saved files go: a resumed run that is killed is then a run like any other, whose journal
// (both halves) the next engine rolls back; a run suspended again saves its state anew. The files
// go first: killed before its journal is replaced, the run leaves the suspended run's journal,
// which the next engine rolls back as well.
bool ContinueSavedRun(const std::string& folder) {
  for (const char* name : {kSavedDatabaseFile, kSavedActionLogFile}) host::DeleteFile(folder + name);
  const TInstallActions* actions = RunJournal().Attached();
  const TXMLObjectPtr<TInstallActions> none = TXMLObject::Create<TInstallActions>(nullptr);
  return RunJournal().Rewrite(folder, actions != nullptr ? *actions : *none);
}

// A fresh working folder and the database's three folders inside it.
bool MakeWorkFolder(const SequencePhases& phases) {
  const std::string base = GetTempFolder();
  RecoverAbandonedWorkFolders(base, phases.process.ExecutablePath());
  gRun.context.TempDir = MakeUniqueFolder(base);
  if (gRun.context.TempDir.empty()) {
    phases.windows.ErrorBox("Cannot create a temporary folder in \"" + base + "\".");
    return false;
  }
  std::string folders[3];
  for (std::string& folder : folders) {
    folder = MakeUniqueFolder(gRun.context.TempDir);
    if (folder.empty()) {
      phases.windows.ErrorBox("Cannot create a temporary folder in \"" + gRun.context.TempDir +
                              "\".");
      return false;
    }
  }
  phases.database.SetTemporaryFolders(folders[0], folders[1], folders[2]);
  return true;
}

bool RunSequence(const SequencePhases& phases, const CommandLine& commandLine) {
  try {
    return RunMainSequence(phases, commandLine);
  } catch (const std::runtime_error& error) {
    phases.windows.ErrorBox(error.what());
    return false;
  }
}

}  // namespace

void RecoverAbandonedRuns(const std::string& exePath) {
  RecoverAbandonedWorkFolders(GetTempFolder(), exePath);
}

std::string GetTempFolder() {
  const std::string temp = GetTempPath();
  if (!host::AnsiSameText(temp, AddBackslash(host::CurrentDirectory()))) return temp;
  const uint8_t kind = GetOSVersion().Kind;
  if (kind == osWin95 || kind == osWin98 || kind == osWinMe) {
    return AddBackslash(host::SpecialFolderPath(host::Csidl::kWindows)) + "Temp\\";
  }
  return "C:\\Temp\\";
}

namespace {

// Opens the log the command line names, notes the run's arguments and reports unknown switches.
void StartLog(const SequencePhases& phases, const CommandLine& commandLine) {
  if (const auto log = commandLine.LogFile()) {
    const std::string path = host::PathFromOutside(*log);
    if (!OpenSetupLog(path)) {
      phases.windows.ErrorBox("Cannot write the installation log \"" + path + "\".");
    }
  }
  std::string arguments;
  for (size_t i = 1; i <= commandLine.ParamCount(); ++i) {
    const std::string& argument = commandLine.Param(i);
    // The password is nobody's business.
    const bool secret = commandLine.SwitchValue("password") && argument.size() > 9 &&
                        host::AnsiSameText(std::string_view(argument).substr(1, 9), "password:");
    arguments += (i > 1 ? " " : "") + (secret ? argument.substr(0, 10) + "***" : argument);
  }
  LogNote("started: \"" + commandLine.Param(0) + "\" " + arguments);
  for (const std::string& unknown : commandLine.UnknownSwitches()) {
    const std::string text = "Unknown switch \"" + unknown +
                             "\"; it is ignored. The switches are /s, /repair APPID, /resume:FOLDER, "
                             "/log:FILE, /password:TEXT, /settings:FILE and NAME=VALUE.";
    if (commandLine.IsSilent()) {
      // Nobody is there to close a box in an unattended run: it would wait for ever.
      LogError(text);
      host::console::WriteErrorOutput(text + "\n");
    } else {
      phases.windows.ErrorBox(text);
    }
  }
}

}  // namespace

int RunEngine(const SequencePhases& phases, const CommandLine& commandLine) {
  phases.process.ApplyStartupSettings();
  StartLog(phases, commandLine);
  bool result = false;
  const auto resumeFolder = commandLine.ResumeFolder();
  const ResumeEntry entry =
      resumeFolder ? EnterResumeFolder(phases, *resumeFolder, commandLine.SwitchValue(kStateDigestSwitch))
                   : (MakeWorkFolder(phases) ? ResumeEntry::kLoaded : ResumeEntry::kNotLoaded);
  const bool ready = entry == ResumeEntry::kLoaded;
  // Decided before the run, which fills the folder it works in.
  const bool ownFolder = entry != ResumeEntry::kRefused &&
                         (!resumeFolder || IsEngineStateFolder(gRun.context.TempDir));
  // Held for the whole run, so that no other engine takes the folder for abandoned.
  std::optional<host::RunClaim> claim =
      ready && ownFolder ? host::RunClaim::Take(gRun.context.TempDir) : std::nullopt;
  // The run's changes are written ahead into its folder, so that the next engine can undo them when
  // this process is killed.
  bool journalLost = false;  // a resumed run could not go on with its journal: the folder stays
  if (claim && !(resumeFolder ? ContinueSavedRun(gRun.context.TempDir)
                              : RunJournal().Open(gRun.context.TempDir))) {
    phases.windows.ErrorBox("Cannot write \"" + gRun.context.TempDir + kJournalFileName + "\".");
    journalLost = resumeFolder.has_value();
    claim.reset();
  } else if (ready) {
    result = RunSequence(phases, commandLine);
  }

  // The run's registry changes live in memory until now: a run whose changes cannot reach the disk
  // did not install, and the machine must not restart into it. Its journal and backups then stay
  // for the next engine, which puts the machine back.
  host::ClearLastError();
  const bool saved = host::Registry::Flush();
  if (!saved) {
    const ErrorReason reason(host::LastErrorText());
    phases.windows.ErrorBox(kRegistryNotSaved);
    result = false;
  }
  const bool keepFolder = gRun.flags.ResumePending || !saved || journalLost;
  if (keepFolder) {
    RunJournal().Close();
  } else {
    RunJournal().Discard();
  }
  // Windows deletes no open file, and no folder that holds one: the claim file inside the folder is
  // closed first. Another engine that now finds the folder abandoned only removes it as we do.
  claim.reset();
  if (!keepFolder && ownFolder &&
      MayDeleteWorkFolder(gRun.context.TempDir, phases.process.ExecutablePath())) {
    DeleteDirectory(gRun.context.TempDir, true);
  }
  if (result && gRun.flags.RebootAtExit) RestartComputer(0);
  if (!result && gRun.context.ExitCode == 0) gRun.context.ExitCode = -1;
  LogNote(result ? (gRun.flags.ResumePending ? "suspended: the installation goes on after the restart"
                                             : "the installation completed")
                 : "the installation failed; exit code " + std::to_string(gRun.context.ExitCode & 0xFF));
  CloseSetupLog();
  return gRun.context.ExitCode;
}

}  // namespace tessaly
