#include "engine/MainSequence.h"

#include <exception>
#include <string>

#include "engine/Globals.h"
#include "support/FileNames.h"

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
  MainSequence(SequencePhases& phases, const CommandLine& commandLine)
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
  bool GoOn() const { return !AbortRequested; }

  SequencePhases& phases_;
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
  ExePath = phases_.ExecutablePath();
  MsgBoxExtraFlags = kSetForegroundStyle;
  phases_.PrepareProcess();
  if (!phases_.CreateMainWindow()) {
    phases_.ErrorBox("Can't create main window!");
    return false;
  }
  MsgBoxOwner = MainWindow;
  if (!ResumeMode && !phases_.WriteUnpackerLibrary(TempDir + "unpack.dll")) {
    phases_.ErrorBox("Can't extract UNPACK.DLL");
    return false;
  }
  LanguageList.clear();
  SavedCurrentDir = phases_.CurrentDirectory();
  phases_.SetCurrentDirectory(ExtractFilePath(ExePath));
  return true;
}

bool MainSequence::Steps() {
  ModesAndEarlyVariables();
  if (!ResumeMode && !MainPackage()) return false;
  Settings();
  if (RepairMode && !Repair()) return false;
  Languages();
  if (!MainPlugins()) return false;
  InitialSelection();
  if (!LaunchConditions()) return false;
  if (!Start()) return false;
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
  if (!ResumeMode) {
    if (!Dialogs()) return false;
    if (!ComponentsAndPackages()) return false;
  }
  if (!OtherPlugins()) return false;
  if (!BeforeInstall()) return false;
  result_ = phases_.RunInstallation();
  if (!ResumePending) AfterInstall();
  return RestartQuestionAndResume();
}

void MainSequence::ModesAndEarlyVariables() {
  RepairMode = commandLine_.IsRepair();
  phases_.LoadSilentSettings(ChangeFileExt(ExePath, ".sss"));
  if (!ResumeMode) phases_.ApplySilentVariables();
  phases_.InitVariables();
}

bool MainSequence::MainPackage() {
  phases_.AddMainPackage(ExePath);
  if (!phases_.VerifyPackage(0)) return false;
  if (!phases_.PreparePackages()) {
    phases_.ErrorBox(kCannotPrepareMainPackage);
    return false;
  }
  if (!phases_.LoadPackageDatabase(0)) return false;
  phases_.LoadProjectDatabase();
  // The silent settings and the built-ins win over the database's values.
  phases_.ApplySilentVariables();
  phases_.InitVariables();
  phases_.SetRebootOnFinish(phases_.GetVarBool("Reboot", false));
  return true;
}

void MainSequence::Settings() {
  phases_.SetVarBool("Reboot", false);
  RollbackDisabled = phases_.GetVarBool("DisableRollback", false);
}

bool MainSequence::Repair() {
  const std::string appId = phases_.GetVar("AppID", "App");
  if (commandLine_.ParamCount() >= 2 && commandLine_.Param(2) != appId) {
    phases_.ErrorBox(kCannotRepair);
    return false;
  }
  phases_.SetInstallLogFile(phases_.ExpandVars(phases_.GetVar("LogFile", "")));
  const std::string key = std::string(kUninstallKey) + appId;
  std::string settings = phases_.ReadRegistryString("HKLM" + key, "SilentSettings");
  if (settings.empty()) settings = phases_.ReadRegistryString("HKCU" + key, "SilentSettings");
  if (settings.empty() || !phases_.FileExists(settings)) {
    phases_.ErrorBox(kCannotRepair);
    return false;
  }
  phases_.LoadSilentSettings(settings);
  phases_.ApplySilentVariables();
  phases_.SetVar("SilentMode", "2");
  phases_.SelectSilentSettingsFeatures();
  return true;
}

void MainSequence::Languages() {
  phases_.BuildLanguageList();
  phases_.ChooseStartLanguage();
}

bool MainSequence::MainPlugins() { return phases_.LoadPlugins(0) && GoOn(); }

void MainSequence::InitialSelection() {
  if (RepairMode || ResumeMode) {
    phases_.ActivateSavedInstallType();
  } else {
    phases_.SelectInitialInstallType();
  }
}

bool MainSequence::LaunchConditions() {
  if (ResumeMode) return true;
  return phases_.CheckLaunchConditions() && GoOn();
}

bool MainSequence::Start() {
  phases_.Broadcast(SequenceEvent::kStart, 0, 0, Delivery::kToAll);
  if (!GoOn()) return false;
  startSent_ = true;
  return true;
}

// The programs due before the dialogs: in a fresh run, or when the run was interrupted there.
MainSequence::Outcome MainSequence::ProgramsBeforeDialogs() {
  if (ResumeMode && phases_.GetInstallState() != InstallState::kRunAppBeforeDialogs) {
    return Outcome::kGoOn;
  }
  phases_.SetInstallState(InstallState::kUnknown);
  ResumeMode = false;  // from here the run behaves as a fresh one
  bool ok = true;
  const intptr_t skipped = phases_.Broadcast(SequenceEvent::kBeforeProcessItems, kProgramRunsStep,
                                             0, Delivery::kUntilAnswered);
  if (skipped == 0) {
    ok = phases_.RunProgramsBeforeDialogs();
    if (ResumePending) return Outcome::kSuspended;
    phases_.Broadcast(SequenceEvent::kAfterProcessItems, kProgramRunsStep, 0, Delivery::kToAll);
  }
  phases_.ClearInstallStateData();
  if (!ok || !GoOn()) return Outcome::kEnd;
  return Outcome::kGoOn;
}

bool MainSequence::Dialogs() {
  if (phases_.Broadcast(SequenceEvent::kShowDialogs, 0, 0, Delivery::kUntilAnswered) != 0) {
    return false;
  }
  return GoOn();
}

bool MainSequence::ComponentsAndPackages() {
  if (const auto missing = phases_.MarkSelectedComponents()) {
    phases_.ErrorBoxCaption("Error", Quoted("Component ID=\"%s\" not found.", *missing));
    return false;
  }
  if (const auto missing = phases_.AssignComponentPackages()) {
    phases_.ErrorBoxCaption("Error", Quoted("Can't find package \"%s\" in main database.", *missing));
    return false;
  }
  for (size_t i = 1; i < phases_.PackageCount(); ++i) {
    phases_.SetPackageFileFromName(i);
    if (!phases_.VerifyPackage(i)) return false;
  }
  if (!phases_.PreparePackages()) {
    phases_.ErrorBoxCaption("Error", "Cannot prepare packages.");
    return false;
  }
  for (size_t i = 1; i < phases_.PackageCount(); ++i) {
    if (!phases_.LoadPackageDatabase(i)) return false;
  }
  phases_.MergePackageComponents();
  return true;
}

// The other packages' plug-ins: a package whose plug-ins fail to load does not stop the run.
bool MainSequence::OtherPlugins() {
  for (size_t i = 1; i < phases_.PackageCount(); ++i) phases_.LoadPlugins(i);
  return GoOn();
}

bool MainSequence::BeforeInstall() {
  if (ResumeMode) return true;
  if (phases_.Broadcast(SequenceEvent::kBeforeInstall, 0, 0, Delivery::kUntilAnswered) != 0) {
    return false;
  }
  return GoOn();
}

void MainSequence::AfterInstall() {
  if (result_) {
    phases_.Broadcast(SequenceEvent::kAfterInstall, 0, 0, Delivery::kToAll);
    result_ = GoOn();
  }
  if (result_) {
    const intptr_t answer =
        phases_.Broadcast(SequenceEvent::kShowDialogs, 1, 0, Delivery::kUntilAnswered);
    result_ = answer == 0 && GoOn();
  }
}

// The restart question and the registration of what must happen at the restart; the run's result.
bool MainSequence::RestartQuestionAndResume() {
  if (result_ && !ShutdownStarted) {
    if (phases_.RebootOnFinish() && !ResumeMode) phases_.SetVarBool("Reboot", true);
    if (phases_.GetVarBool("Reboot", false)) {
      phases_.Broadcast(SequenceEvent::kQueryReboot, 0, 0, Delivery::kUntilAnswered);
      result_ = GoOn();
    }
  }
  if (result_) phases_.WriteResumeCommand();
  return result_;
}

// A failed run is never resumed and never restarts Windows; its changes are undone unless the
// project disabled rollback.
void MainSequence::RollBackFailedRun() {
  phases_.SetVarBool("Reboot", false);
  ResumePending = false;
  if (RollbackDisabled || phases_.ActionCount() == 0) return;
  const std::string status = phases_.GetMessage(kRollbackMessage);
  phases_.BroadcastByName("CM_SHOWSTATUSTEXT", reinterpret_cast<intptr_t>(status.c_str()),
                          kStatusTextCode, Delivery::kUntilAnswered);
  try {
    phases_.Rollback();
  } catch (...) {
    phases_.BroadcastByName("CM_HIDESTATUSTEXT", 0, 0, Delivery::kUntilAnswered);
    throw;
  }
  phases_.BroadcastByName("CM_HIDESTATUSTEXT", 0, 0, Delivery::kUntilAnswered);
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
  if (!ResumePending && startSent_) {
    phases_.Broadcast(SequenceEvent::kFinish, result_ ? 1 : 0, 0, Delivery::kToAll);
  }
  RebootAtExit = phases_.GetVarBool("Reboot", false);
  phases_.UnloadAllPlugins();
  phases_.SetCurrentDirectory(SavedCurrentDir);
  phases_.FlushIniFiles();
  LanguageList.clear();
  phases_.FreeProjectDatabase();
  phases_.DestroyMainWindow();
  return rollbackError;
}

}  // namespace

bool RunMainSequence(SequencePhases& phases, const CommandLine& commandLine) {
  return MainSequence(phases, commandLine).Run();
}

}  // namespace tessaly
