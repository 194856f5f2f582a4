#include "engine/MainSequence.h"

#include <exception>
#include <string>

#include "support/FileNames.h"
#include "support/RunState.h"
#include "support/SetupLog.h"

namespace tessaly {

namespace {

constexpr uint32_t kSetForegroundStyle = 65536;  // MB_SETFOREGROUND
constexpr intptr_t kStatusTextCode = 750;
constexpr int kRollbackMessage = 18;
constexpr const char* kUninstallKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

constexpr const char* kCannotPrepareMainPackage =
    "Cannot prepare main package.\rProbably incorrect TMP/TEMP variables or there is no execute "
    "permission for temporary folder.";
constexpr const char* kCannotRepair = "Cannot repair application!";

std::string Quoted(std::string_view format, const std::string& value) {
  const size_t hole = format.find("%s");
  return std::string(format.substr(0, hole)) + value + std::string(format.substr(hole + 2));
}

// One run of the sequence: its local state (Result, StartSent) and the steps as methods. A step
// answers false when the run ends there ("end": Result stays false, the finishing steps follow).
class MainSequence {
 public:
  MainSequence(const SequencePhases& phases, const CommandLine& commandLine)
      : phases_(phases), commandLine_(commandLine) {}

  bool Run();

 private:
  bool StartUp();
  bool Steps();
  std::exception_ptr Finish();

  void ModesAndEarlyVariables();
  bool MainPackage();
  void Settings();
  bool Repair();
  void Languages();
  bool MainPlugins();
  void InitialSelection();
  bool LaunchConditions();
  bool Start();
  enum class Outcome { kGoOn, kEnd, kSuspended };
  Outcome ProgramsBeforeDialogs();
  bool Dialogs();
  bool ComponentsAndPackages();
  bool OtherPlugins();
  bool BeforeInstall();
  void AfterInstall();
  bool RestartQuestionAndResume();

  void RollBackFailedRun();

  // False when a plug-in or the installation asked to abort: the run ends there.
  bool GoOn() const { return !gRun.flags.AbortRequested; }

  const SequencePhases& phases_;
  const CommandLine& commandLine_;
  bool result_ = false;
  bool startSent_ = false;
};

bool MainSequence::Run() {
  if (!StartUp()) return false;
  std::exception_ptr passing;
  try {
    result_ = Steps();
  } catch (...) {
    result_ = false;
    passing = std::current_exception();
  }
  const std::exception_ptr rollbackError = Finish();
  if (passing) std::rethrow_exception(passing);
  if (rollbackError) std::rethrow_exception(rollbackError);
  return result_;
}

// The process-level start-up. A failure here returns at once, without the finishing steps, as
// nothing of the run exists yet.
bool MainSequence::StartUp() {
  gRun.context.ExePath = phases_.process.ExecutablePath();
  gRun.ui.MsgBoxExtraFlags = kSetForegroundStyle;
  phases_.process.PrepareProcess();
  if (!phases_.windows.CreateMainWindow()) {
    phases_.windows.ErrorBox("Can't create main window!");
    return false;
  }
  gRun.ui.MsgBoxOwner = gRun.context.MainWindow;
  if (!gRun.flags.ResumeMode &&
      !phases_.packages.WriteUnpackerLibrary(gRun.context.TempDir + "unpack.dll")) {
    phases_.windows.ErrorBox("Can't extract UNPACK.DLL");
    return false;
  }
  gRun.language.LanguageList.clear();
  gRun.context.SavedCurrentDir = phases_.process.CurrentDirectory();
  phases_.process.SetCurrentDirectory(ExtractFilePath(gRun.context.ExePath));
  return true;
}

bool MainSequence::Steps() {
  ModesAndEarlyVariables();
  LogPhase("main package");
  if (!gRun.flags.ResumeMode && !MainPackage()) return false;
  Settings();
  if (gRun.flags.RepairMode) LogPhase("repair: the stored settings");
  if (gRun.flags.RepairMode && !Repair()) return false;
  LogPhase("languages");
  Languages();
  LogPhase("plug-ins of the main package");
  if (!MainPlugins()) return false;
  InitialSelection();
  LogPhase("launch conditions");
  if (!LaunchConditions()) return false;
  if (!Start()) return false;
  LogPhase("programs before the dialogs");
  switch (ProgramsBeforeDialogs()) {
    case Outcome::kEnd:
      return false;
    case Outcome::kSuspended:
      // Windows is going down while a program ran: the state is saved and the run continues
      // after the restart, so this is no failure (a failure would delete the saved folder).
      result_ = true;
      return RestartQuestionAndResume();
    case Outcome::kGoOn:
      break;
  }
  if (!gRun.flags.ResumeMode) {
    LogPhase("dialogs");
    if (!Dialogs()) return false;
    LogPhase("components and packages");
    if (!ComponentsAndPackages()) return false;
  }
  LogPhase("plug-ins of the other packages");
  if (!OtherPlugins()) return false;
  if (!BeforeInstall()) return false;
  LogPhase("installation");
  result_ = phases_.installation.RunInstallation();
  LogPhase(result_ ? "after the installation" : "the installation failed");
  if (!gRun.flags.ResumePending) AfterInstall();
  return RestartQuestionAndResume();
}

void MainSequence::ModesAndEarlyVariables() {
  gRun.flags.RepairMode = commandLine_.IsRepair();
  phases_.database.LoadSilentSettings(ChangeFileExt(gRun.context.ExePath, ".sss"));
  if (!gRun.flags.ResumeMode) phases_.database.ApplySilentVariables();
  phases_.database.InitVariables();
}

bool MainSequence::MainPackage() {
  phases_.packages.AddMainPackage(gRun.context.ExePath);
  if (!phases_.packages.VerifyPackage(0)) return false;
  if (!phases_.packages.PreparePackages()) {
    phases_.windows.ErrorBox(kCannotPrepareMainPackage);
    return false;
  }
  if (!phases_.packages.LoadPackageDatabase(0)) return false;
  phases_.database.LoadProjectDatabase();
  // The silent settings and the built-ins win over the database's values.
  phases_.database.ApplySilentVariables();
  phases_.database.InitVariables();
  phases_.database.SetRebootOnFinish(phases_.database.GetVarBool("Reboot", false));
  return true;
}

void MainSequence::Settings() {
  // A log the project asks for, when the command line named none.
  if (!SetupLogOpen()) {
    const std::string log = phases_.database.ExpandVars(phases_.database.GetVar(kSetupLogVariable, ""));
    if (!log.empty() && OpenSetupLog(log)) LogNote("the installation log is \"" + log + "\"");
  }
  phases_.database.SetVarBool("Reboot", false);
  gRun.flags.RollbackDisabled = phases_.database.GetVarBool("DisableRollback", false);
}

bool MainSequence::Repair() {
  const std::string appId = phases_.database.GetVar("AppID", "App");
  if (commandLine_.ParamCount() >= 2 && commandLine_.Param(2) != appId) {
    phases_.windows.ErrorBox(kCannotRepair);
    return false;
  }
  DatabasePhases& database = phases_.database;
  phases_.installation.SetInstallLogFile(database.ExpandVars(database.GetVar("LogFile", "")));
  const std::string key = std::string(kUninstallKey) + appId;
  std::string settings = phases_.process.ReadRegistryString("HKLM" + key, "SilentSettings");
  if (settings.empty()) {
    settings = phases_.process.ReadRegistryString("HKCU" + key, "SilentSettings");
  }
  if (settings.empty() || !phases_.process.FileExists(settings)) {
    phases_.windows.ErrorBox(kCannotRepair);
    return false;
  }
  phases_.database.LoadSilentSettings(settings);
  phases_.database.ApplySilentVariables();
  phases_.database.SetVar("SilentMode", "2");
  phases_.database.SelectSilentSettingsFeatures();
  return true;
}

void MainSequence::Languages() {
  phases_.languages.BuildLanguageList();
  phases_.languages.ChooseStartLanguage();
}

bool MainSequence::MainPlugins() { return phases_.plugins.LoadPlugins(0) && GoOn(); }

void MainSequence::InitialSelection() {
  if (gRun.flags.RepairMode || gRun.flags.ResumeMode) {
    phases_.database.ActivateSavedInstallType();
  } else {
    phases_.database.SelectInitialInstallType();
  }
}

bool MainSequence::LaunchConditions() {
  if (gRun.flags.ResumeMode) return true;
  return phases_.launchConditions.CheckLaunchConditions() && GoOn();
}

bool MainSequence::Start() {
  phases_.plugins.Broadcast(SequenceEvent::kStart, 0, 0, Delivery::kToAll);
  if (!GoOn()) return false;
  startSent_ = true;
  return true;
}

// The programs due before the dialogs: in a fresh run, or when the run was interrupted there.
MainSequence::Outcome MainSequence::ProgramsBeforeDialogs() {
  if (gRun.flags.ResumeMode &&
      phases_.resume.GetInstallState() != InstallState::kRunAppBeforeDialogs) {
    return Outcome::kGoOn;
  }
  phases_.resume.SetInstallState(InstallState::kUnknown);
  gRun.flags.ResumeMode = false;  // from here the run behaves as a fresh one
  bool ok = true;
  const intptr_t skipped = phases_.plugins.Broadcast(SequenceEvent::kBeforeProcessItems,
                                                     kProgramRunsStep, 0, Delivery::kUntilAnswered);
  if (skipped == 0) {
    ok = phases_.installation.RunProgramsBeforeDialogs();
    if (gRun.flags.ResumePending) return Outcome::kSuspended;
    phases_.plugins.Broadcast(SequenceEvent::kAfterProcessItems, kProgramRunsStep, 0,
                              Delivery::kToAll);
  }
  phases_.resume.ClearInstallStateData();
  if (!ok || !GoOn()) return Outcome::kEnd;
  return Outcome::kGoOn;
}

bool MainSequence::Dialogs() {
  if (phases_.plugins.Broadcast(SequenceEvent::kShowDialogs, 0, 0, Delivery::kUntilAnswered) != 0) {
    return false;
  }
  return GoOn();
}

bool MainSequence::ComponentsAndPackages() {
  if (const auto missing = phases_.database.MarkSelectedComponents()) {
    phases_.windows.ErrorBoxCaption("Error", Quoted("Component ID=\"%s\" not found.", *missing));
    return false;
  }
  if (const auto missing = phases_.database.AssignComponentPackages()) {
    phases_.windows.ErrorBoxCaption(
        "Error", Quoted("Can't find package \"%s\" in main database.", *missing));
    return false;
  }
  for (size_t i = 1; i < phases_.packages.PackageCount(); ++i) {
    phases_.packages.SetPackageFileFromName(i);
    if (!phases_.packages.VerifyPackage(i)) return false;
  }
  if (!phases_.packages.PreparePackages()) {
    phases_.windows.ErrorBoxCaption("Error", "Cannot prepare packages.");
    return false;
  }
  for (size_t i = 1; i < phases_.packages.PackageCount(); ++i) {
    if (!phases_.packages.LoadPackageDatabase(i)) return false;
  }
  phases_.database.MergePackageComponents();
  return true;
}

// The other packages' plug-ins: a package whose plug-ins fail to load does not stop the run.
bool MainSequence::OtherPlugins() {
  for (size_t i = 1; i < phases_.packages.PackageCount(); ++i) phases_.plugins.LoadPlugins(i);
  return GoOn();
}

bool MainSequence::BeforeInstall() {
  if (gRun.flags.ResumeMode) return true;
  const intptr_t vetoed =
      phases_.plugins.Broadcast(SequenceEvent::kBeforeInstall, 0, 0, Delivery::kUntilAnswered);
  if (vetoed != 0) return false;
  return GoOn();
}

void MainSequence::AfterInstall() {
  if (result_) {
    phases_.plugins.Broadcast(SequenceEvent::kAfterInstall, 0, 0, Delivery::kToAll);
    result_ = GoOn();
  }
  if (result_) {
    const intptr_t answer =
        phases_.plugins.Broadcast(SequenceEvent::kShowDialogs, 1, 0, Delivery::kUntilAnswered);
    result_ = answer == 0 && GoOn();
  }
}

// The restart question and the registration of what must happen at the restart; the run's result.
bool MainSequence::RestartQuestionAndResume() {
  if (result_ && !gRun.flags.ShutdownStarted) {
    if (phases_.database.RebootOnFinish() && !gRun.flags.ResumeMode) {
      phases_.database.SetVarBool("Reboot", true);
    }
    if (phases_.database.GetVarBool("Reboot", false)) {
      phases_.plugins.Broadcast(SequenceEvent::kQueryReboot, 0, 0, Delivery::kUntilAnswered);
      result_ = GoOn();
    }
  }
  if (result_) phases_.resume.WriteResumeCommand();
  return result_;
}

// A failed run is never resumed and never restarts Windows; its changes are undone unless the
// project disabled rollback.
void MainSequence::RollBackFailedRun() {
  phases_.database.SetVarBool("Reboot", false);
  gRun.flags.ResumePending = false;
  if (gRun.flags.RollbackDisabled || phases_.installation.ActionCount() == 0) return;
  LogPhase("rollback");
  const std::string status = phases_.languages.GetMessage(kRollbackMessage);
  phases_.plugins.BroadcastByName("CM_SHOWSTATUSTEXT", reinterpret_cast<intptr_t>(status.c_str()),
                          kStatusTextCode, Delivery::kUntilAnswered);
  try {
    phases_.installation.Rollback();
  } catch (...) {
    phases_.plugins.BroadcastByName("CM_HIDESTATUSTEXT", 0, 0, Delivery::kUntilAnswered);
    throw;
  }
  phases_.plugins.BroadcastByName("CM_HIDESTATUSTEXT", 0, 0, Delivery::kUntilAnswered);
}

// The finishing steps, in every case. An exception of the rollback is handed back to be raised
// once everything else has been released, so that plug-ins are unloaded and INI files written
// regardless.
std::exception_ptr MainSequence::Finish() {
  std::exception_ptr rollbackError;
  if (!result_) {
    try {
      RollBackFailedRun();
    } catch (...) {
      rollbackError = std::current_exception();
    }
  }
  if (!gRun.flags.ResumePending && startSent_) {
    phases_.plugins.Broadcast(SequenceEvent::kFinish, result_ ? 1 : 0, 0, Delivery::kToAll);
  }
  gRun.flags.RebootAtExit = phases_.database.GetVarBool("Reboot", false);
  // A plug-in that raises while it is unloaded must not keep the rest of the finishing from
  // running; its exception passes on afterwards, after the rollback's.
  std::exception_ptr unloadError;
  try {
    phases_.plugins.UnloadAllPlugins();
  } catch (...) {
    unloadError = std::current_exception();
  }
  phases_.process.SetCurrentDirectory(gRun.context.SavedCurrentDir);
  phases_.process.FlushIniFiles();
  gRun.language.LanguageList.clear();
  phases_.database.FreeProjectDatabase();
  phases_.windows.DestroyMainWindow();
  return rollbackError ? rollbackError : unloadError;
}

}  // namespace

bool RunMainSequence(const SequencePhases& phases, const CommandLine& commandLine) {
  return MainSequence(phases, commandLine).Run();
}

}  // namespace tessaly
