#include "install/InstallationRun.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "install/Actions.h"
#include "install/Environment.h"
#include "install/FileRegistration.h"
#include "install/IniStep.h"
#include "install/ProgramRuns.h"
#include "install/RegistryStep.h"
#include "install/ResumeState.h"
#include "install/Shortcuts.h"
#include "install/UninstallLog.h"
#include "install/Uninstaller.h"
#include "lang/Languages.h"
#include "packages/Encryption.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "platform/WindowsConstants.h"
#include "platform/WorkerThread.h"
#include "support/FileCopy.h"
#include "support/FileNames.h"
#include "support/InstallWorker.h"
#include "support/PluginEvents.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "support/SetupLog.h"
#include "support/StrUtils.h"
#include "tessaly/plugin.h"

namespace tessaly {

namespace {

constexpr int kCannotInstallMessage = 11;
constexpr intptr_t kStatusTextCode = 750;
constexpr std::string_view kLanguageSectionPrefix = "Uninstall.";
constexpr std::string_view kSilentSettingsExtension = ".sss";

// What a repair must not take over from the installation that saved its settings: the project's
// own description and the switches that shaped that run.
constexpr std::array<std::string_view, 28> kNotInSilentSettings = {
    "PackAlgorithmVersion", "DisableRepair", "DisableRollback", "AppID", "AppName",
    "CompanyName", "AppHomeURL", "AppVersion", "AppIcon", "AppSupportContact",
    "AppSupportURL", "AppSupportPhone", "AppReadme", "AppUpdateURL", "AppComments",
    "Languages", "AutoSelectLanguage", "Uninstall", "LogFile", "SupportedOS",
    "MinOSVersion", "AdminRights", "Reboot", "RemoveOldReferences", "PswCheckHash",
    "InstallPlatform", "SilentMode", "Charset"};

// The registration values taken from variables, in the order they follow "UninstallString".
struct RegistrationRow {
  std::string_view name;
  std::string_view variable;  // empty: the value is the engine's own file
};
constexpr RegistrationRow kRegistrationRows[] = {
    {"InstallLocation", "InstallPath"},  {"InstallSource", "SourcePath"},
    {"InstallSourceFile", ""},           {"InstallDate", "Date"},
    {"DisplayIcon", "AppIcon"},          {"Publisher", "CompanyName"},
    {"URLInfoAbout", "AppHomeURL"},      {"DisplayVersion", "AppVersion"},
    {"Contact", "AppSupportContact"},    {"HelpLink", "AppSupportURL"},
    {"HelpTelephone", "AppSupportPhone"}, {"Readme", "AppReadme"},
    {"URLUpdateInfo", "AppUpdateURL"},   {"Comments", "AppComments"}};

void HostErrorBox(std::string_view caption, std::string_view text) {
  LogError(text);
  host::MessageBox(gRun.ui.MsgBoxOwner, text, caption,
                   gRun.ui.MsgBoxExtraFlags | host::MB_TASKMODAL | host::MB_ICONERROR);
}

void ShowErrorBox(const InstallationRunServices& services, std::string_view caption,
                  std::string_view text) {
  if (services.errorBox) {
    services.errorBox(caption, text);
  } else {
    HostErrorBox(caption, text);
  }
}

InstallationRunServices CompleteRunServices(InstallationRunServices services,
                                            TxoMainDatabase& database) {
  if (!services.errorBox) services.errorBox = HostErrorBox;
  if (!services.fileServices.errorBox) services.fileServices.errorBox = services.errorBox;
  if (!services.fileServices.cannotInstallFormat) {
    services.fileServices.cannotInstallFormat = [&database] {
      return GetMessage(database, kCannotInstallMessage);
    };
  }
  // A language file without the message keeps the step's own text.
  const auto fromLanguage = services.fileServices.cannotInstallFormat;
  const std::string fallback = CompleteFileServices({}).cannotInstallFormat();
  services.fileServices.cannotInstallFormat = [fromLanguage, fallback] {
    std::string format = fromLanguage();
    return format.empty() ? fallback : format;
  };
  return services;
}

// A sorted copy of a section's keys, as a sorted string list holds them (without regard to case).
std::vector<std::string> SortedKeys(const std::string& file, std::string_view section) {
  std::vector<std::string> keys;
  IniReadSection(file, section, keys);
  std::vector<std::pair<std::string, std::string>> byUpper;
  byUpper.reserve(keys.size());
  for (std::string& key : keys) {
    key = UninstallLogKeyName(key);
    byUpper.emplace_back(host::AnsiUpper(key), std::move(key));
  }
  std::stable_sort(byUpper.begin(), byUpper.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  keys.clear();
  for (auto& entry : byUpper) keys.push_back(std::move(entry.second));
  return keys;
}

// One installation run: its services, its log path and result, and the steps as methods.
class InstallationRun {
 public:
  InstallationRun(const InstallationRunContext& run, const InstallationRunServices& services)
      : services_(CompleteRunServices(services, run.database)),
        database_(run.database),
        silentSettings_(run.silentSettings),
        actions_(run.actions),
        log_(run.uninstallLog),
        runLock_(run.runLock),
        applicationLock_(run.applicationLock) {}

  bool Run();

 private:
  bool Steps();
  bool PasswordAccepted();
  void PrepareUninstallLog();
  void CopyLanguageSections();
  bool ProgramRuns(TxoWhenStart moment);
  bool FileStep();
  bool ExtractOnWorker(const ExtractionWorkerContext& worker);
  bool ServerStep();
  void MachineSteps();
  bool Registration();
  std::optional<std::string> RegistrationKey();
  bool WriteRegistered(const std::string& key, std::string_view name, std::string_view value);
  bool SaveSilentSettings(const std::string& key);
  bool RegistrationFailed();
  bool WriteProgramsAndFeaturesValues(const std::string& key);
  bool ApplicationLocked();
  bool CannotWrite(std::string_view path);

  // Runs `step` between the step events of `code`; a plug-in that takes the group over makes it
  // succeed. No after-event follows a step during which the run was suspended.
  template <class Step>
  bool WithStepEvents(RunStep code, Step step);
  // `handler(package, component)` for each component, in list order, until one fails or the
  // run is suspended.
  template <class Handler>
  bool ForEachComponent(Handler handler);

  bool Suspended() const { return gRun.flags.ResumePending; }
  bool Resuming() const { return gRun.flags.ResumeMode; }
  void Continue(bool ok) { result_ = ok && result_ && !gRun.flags.AbortRequested; }
  std::string Var(std::string_view name, std::string_view fallback = "") {
    return GetVar(&database_, name, fallback);
  }
  bool VarBool(std::string_view name) { return GetVarBool(&database_, name, false); }
  const std::string& MainTempPath() { return database_.Packages.Items(0).TempPath; }

  InstallationRunServices services_;
  TxoMainDatabase& database_;
  TxoSilentSettings& silentSettings_;
  TInstallActions& actions_;
  TUninstallLog& log_;
  RunLock& runLock_;
  std::optional<host::MachineLock>* applicationLock_;
  bool result_ = true;
  bool uninstall_ = false;
  std::string installFolder_;
  std::string logPath_;
};

template <class Step>
bool InstallationRun::WithStepEvents(RunStep code, Step step) {
  const intptr_t param = static_cast<intptr_t>(code) << 16;
  if (CurrentPluginEvents().Broadcast(EV_BEFOREPROCESSITEMS, param, 0, false) != 0) return true;
  const bool ok = step();
  if (!Suspended()) CurrentPluginEvents().Broadcast(EV_AFTERPROCESSITEMS, param, 0, true);
  return ok;
}

template <class Handler>
bool InstallationRun::ForEachComponent(Handler handler) {
  for (size_t i = 0; i < database_.Components.Count(); ++i) {
    TxoComponent& component = database_.Components.Items(i);
    TxoPackage* package = database_.Packages.FindByFileName(component.Package);
    if (package == nullptr) package = &database_.Packages.Items(0);
    if (!handler(*package, component)) return false;
    if (Suspended()) break;
  }
  return true;
}

// The INI files are written on every return. A failed run's uninstall-log lines are dropped first
// when a rollback follows, which restores the log the run found: written now, they would stay in a
// log that no longer matches the machine.
bool InstallationRun::Run() {
  bool finished = false;
  struct Flush {
    InstallationRun& run;
    const bool& finished;
    ~Flush() {
      if ((!finished || !run.result_) && !gRun.flags.RollbackDisabled) IniDiscard(run.logPath_);
      run.actions_.SyncJournal();
      IniFlushAll();
    }
  } flush{*this, finished};
  result_ = Steps();
  finished = true;
  return result_;
}

bool InstallationRun::Steps() {
  gRun.flags.AbortRequested = false;
  if (!ApplicationLocked()) return false;
  if (!PasswordAccepted()) return false;
  PrepareUninstallLog();

  if (!Resuming() || database_.InstallState == TxoInstallState::isRunAppBeforeInstall) {
    if (!ProgramRuns(TxoWhenStart::wsBeforeInstall)) return false;
    if (Suspended()) return true;
  }
  if (!Resuming() && result_) {
    if (VarBool("RemoveOldReferences") && host::FileExists(logPath_)) {
      const std::string status = GetMessage(database_, LanguageMessage::kRemovingOldReferences);
      CurrentPluginEvents().BroadcastByName(
          "CM_SHOWSTATUSTEXT", reinterpret_cast<intptr_t>(status.c_str()), kStatusTextCode, false);
      // The old log names what it removes: only one the registration vouches for is followed.
      const std::string refusal =
          UninstallLogRefusal(logPath_, host::ReadWholeFile(logPath_).value_or(std::string()));
      if (refusal.empty()) {
        RemoveOldReferences(logPath_, actions_);
      } else {
        services_.errorBox("Warning", refusal);
      }
      CurrentPluginEvents().BroadcastByName("CM_HIDESTATUSTEXT", 0, 0, false);
    }
    Continue(FileStep());
    if (!result_) return false;
    if (VarBool("Reboot")) {
      // A file could only be replaced for the restart: what follows the files waits for it too.
      SuspendForResume(database_, actions_, TxoInstallState::isRegServers, "");
      return true;
    }
  }
  if (result_ && (!Resuming() || database_.InstallState == TxoInstallState::isRegServers)) {
    Continue(ServerStep());
  }
  if (!Resuming()) MachineSteps();
  if (result_ && (!Resuming() || database_.InstallState == TxoInstallState::isRunAppAfterInstall)) {
    if (!ProgramRuns(TxoWhenStart::wsAfterInstall)) return false;
    if (Suspended()) return true;
  }
  if (result_ && uninstall_ && log_.Enabled()) Continue(Registration());
  return result_;
}

// Two runs of one application at once would each log only part of what both installed, and an
// uninstall would leave the rest: the second waits for the first, or gives up with a message. A run
// that held the lock may have been killed meanwhile: its journal is rolled back as soon as the lock
// is ours, before this run changes anything, since rolled back later it would undo this run's
// files and values.
bool InstallationRun::ApplicationLocked() {
  if (applicationLock_ == nullptr || *applicationLock_) return true;
  const std::string name = ApplicationLockName(Var("AppID", "App"));
  *applicationLock_ = host::MachineLock::Take(name, 0);
  if (!*applicationLock_) {
    LogNote("waiting for another installation or uninstallation of the application to end");
    *applicationLock_ = host::MachineLock::Take(name, kApplicationLockWait);
  }
  if (*applicationLock_) {
    if (services_.recoverAbandonedRuns) services_.recoverAbandonedRuns();
    return true;
  }
  services_.errorBox("Error", "Another installation or uninstallation of \"" + ExpandVars(&database_, "%AppName%") +
                                  "\" is running. Setup cannot continue until it has ended.");
  return false;
}

bool InstallationRun::PasswordAccepted() {
  const std::string checkHash = Var("PswCheckHash");
  if (!PasswordRequired(checkHash) || PasswordMatches(database_.Password, checkHash)) return true;
  services_.errorBox("Error", kIncorrectPassword);
  return false;
}

void InstallationRun::PrepareUninstallLog() {
  installFolder_ = AddBackslash(Var("InstallPath", "%Windows%"));
  uninstall_ = VarBool("Uninstall");
  logPath_ = Var("LogFile");
  if (logPath_.empty()) {
    SetVar(&database_, "LogFile", installFolder_ + "install.log");
    logPath_ = Var("LogFile");
  }
  log_.SetPath(logPath_);
  if (!Resuming()) {
    actions_.ForceFolder(ExtractFilePath(logPath_), true);
    actions_.AddFile(logPath_, TxoFlags{TxoFlag::flDontLog}, false);
  }
  if (!uninstall_) return;
  log_.EnableUninstallLog();
  if (log_.Enabled() && !Resuming()) {
    log_.WriteSectionEntry("Strings", "AppID", Var("AppID"));
    CopyLanguageSections();
  }
}

// A language section "Uninstall.NAME" becomes the log's section NAME, each line expanded and kept
// on one line.
void InstallationRun::CopyLanguageSections() {
  const std::string languageFile = LanguageFileName(database_);
  if (languageFile.empty()) return;
  std::vector<std::string> sections;
  IniReadSections(languageFile, sections);
  for (const std::string& section : sections) {
    if (section.size() < kLanguageSectionPrefix.size() ||
        !host::AnsiSameText(std::string_view(section).substr(0, kLanguageSectionPrefix.size()),
                      kLanguageSectionPrefix)) {
      continue;
    }
    std::vector<std::string> lines;
    IniReadSectionValues(languageFile, section, lines);
    for (std::string& line : lines) {
      line = ReplaceAll(ReplaceAll(ExpandVars(&database_, line, true), "\r", "||"), "\n", "");
    }
    IniWriteSectionValues(logPath_, section.substr(kLanguageSectionPrefix.size()), lines);
  }
}

// The programs of a moment, with the resume point they may leave; false when the run ends.
bool InstallationRun::ProgramRuns(TxoWhenStart moment) {
  database_.InstallState = TxoInstallState::isUnknown;
  gRun.flags.ResumeMode = false;
  const bool ok = WithStepEvents(RunStep::kProgramRuns, [&] {
    return ForEachComponent([&](TxoPackage& package, TxoComponent& component) {
      return ApplyRunApps(database_, package, component, moment, log_);
    });
  });
  if (Suspended()) return true;
  database_.InstallStateData.clear();
  Continue(ok);
  return result_;
}

bool InstallationRun::FileStep() {
  TFileStep step(database_, actions_, log_, services_.fileServices);
  bool ok = WithStepEvents(RunStep::kFiles, [&] {
    const bool removed = ForEachComponent([&](TxoPackage& package, TxoComponent& component) {
      return step.RemoveFiles(package, component);
    });
    return removed && ExtractOnWorker({.step = step, .runLock = runLock_});
  });
  if (ok && uninstall_ && log_.Enabled()) {
    const std::string source = AddBackslash(MainTempPath());
    ok = CopySystemFile(actions_, source + "Uninstall.exe", installFolder_ + "Uninstall.exe", false,
                        services_) &&
         CopySystemFile(actions_, source + "gacutil.exe", installFolder_ + "gacutil.exe", true,
                        services_);
  }
  return ok;
}

// The extraction runs on a worker that plug-ins may pause; this thread only carries the worker's
// plug-in calls meanwhile.
bool InstallationRun::ExtractOnWorker(const ExtractionWorkerContext& context) {
  std::unique_ptr<host::WorkerThread> worker = host::WorkerThread::Start([&context] {
    const std::lock_guard<RunLock> holding(context.runLock);
    return context.step.ExtractPackages() ? 1u : 0u;
  });
  {
    const ScopedInstallWorker registered(worker.get());
    worker->WaitPumping(host::PumpMessages);
  }
  if (const std::exception_ptr failure = worker->Failure()) std::rethrow_exception(failure);
  return worker->ExitCode() == 1;
}

bool InstallationRun::ServerStep() {
  database_.InstallState = TxoInstallState::isUnknown;
  gRun.flags.ResumeMode = false;
  return WithStepEvents(RunStep::kServers, [&] {
    const std::string carried = AddBackslash(MainTempPath()) + "regsvr32.exe";
    const std::string system = AddBackslash(Var("System")) + "regsvr32.exe";
    if (host::FileExists(carried) && !host::FileExists(system)) CopyFileSimple(carried, system);
    return RegisterServers(actions_, services_.fileServices);
  });
}

void InstallationRun::MachineSteps() {
  if (result_) {
    Continue(WithStepEvents(RunStep::kRegistry, [&] {
      return ForEachComponent([&](TxoPackage& package, TxoComponent& component) {
        return ApplyRegistry(package, component, actions_);
      });
    }));
  }
  if (result_) {
    Continue(WithStepEvents(RunStep::kIni, [&] {
      return ForEachComponent([&](TxoPackage& package, TxoComponent& component) {
        return ApplyIniFiles(package, component, actions_, log_);
      });
    }));
  }
  if (result_) {
    Continue(WithStepEvents(RunStep::kFonts, [&] {
      return RegisterFonts(database_, actions_, services_.fileServices);
    }));
  }
  if (result_) {
    Continue(WithStepEvents(RunStep::kShortcuts, [&] {
      return ForEachComponent([&](TxoPackage& package, TxoComponent& component) {
        return ApplyShortcuts(actions_, package, component);
      });
    }));
  }
  if (result_) Continue(ApplyEnvironment(database_, actions_));
}

// An application whose registration could not be written cannot be uninstalled or repaired: the
// run fails, and its rollback takes back what was written.
bool InstallationRun::Registration() {
  for (const TxoWhenStart moment : {TxoWhenStart::wsBeforeUninstall, TxoWhenStart::wsAfterUninstall}) {
    WithStepEvents(RunStep::kProgramRuns, [&] {
      return ForEachComponent([&](TxoPackage& package, TxoComponent& component) {
        return ApplyRunApps(database_, package, component, moment, log_);
      });
    });
  }
  const std::optional<std::string> key = RegistrationKey();
  if (!key) return RegistrationFailed();
  log_.WriteEntry(kLogCreateKeys, *key, "");
  const auto write = [&](std::string_view name, std::string_view value) {
    return value.empty() || WriteRegistered(*key, name, value);
  };
  const std::string displayName = Var("UninstallDisplayName");
  bool written =
      write("DisplayName", displayName.empty() ? ExpandVars(&database_, "%AppName%") : displayName) &&
      write("UninstallString", "\"" + installFolder_ + "Uninstall.exe\" \"" + logPath_ + "\"");
  for (const RegistrationRow& row : kRegistrationRows) {
    written = written && write(row.name, row.variable.empty() ? gRun.context.ExePath : Var(row.variable));
  }
  written = written && WriteProgramsAndFeaturesValues(*key);
  // A registration taken over from an uninstall that did not finish carries its record; this
  // installation's uninstall starts afresh (a failing run puts the record back).
  for (const char* name : {kUninstallStartedValue, kSharedFilesReleasedValue}) {
    if (!written || !RegPathValueExists(*key, name)) continue;
    RecordRegistryValue(actions_, *key, name);
    written = RegPathDeleteValue(*key, name);
  }
  if (!written) return RegistrationFailed();
  if (!VarBool("DisableRepair") && !SaveSilentSettings(*key)) return false;
  // The log, the settings and the registration are on disk before the run counts as done: an
  // application whose log is cut short, or whose registration never reached the registry file,
  // could not be uninstalled. The run fails instead, and its rollback takes everything back.
  std::vector<std::string> unwritten;
  if (!actions_.SyncJournal()) return RegistrationFailed();
  host::ClearLastError();
  if (!actions_.WriteUninstallLog(log_) || !IniFlushAll(&unwritten)) return CannotWrite(logPath_);
  // The registration vouches for the log as written: the uninstaller refuses any other text.
  const std::optional<std::string> logText = host::ReadWholeFile(logPath_);
  if (!logText) return CannotWrite(logPath_);
  if (!WriteRegistered(*key, kUninstallLogDigestValue, StateFileDigest(*logText))) return RegistrationFailed();
  log_.Seal();
  host::ClearLastError();
  if (!host::Registry::Flush()) {
    const ErrorReason reason(host::LastErrorText());
    return RegistrationFailed();
  }
  return true;
}

// What "Programs and Features" shows beyond the values above, and what scripts use: the icon (the
// uninstaller's when the project names none), the size of the installed files in KB, the silent
// uninstall command, and no "Change" or "Repair" for an application that cannot be repaired.
bool InstallationRun::WriteProgramsAndFeaturesValues(const std::string& key) {
  const std::string uninstaller = installFolder_ + "Uninstall.exe";
  if (Var("AppIcon").empty() && !WriteRegistered(key, "DisplayIcon", uninstaller)) return false;
  if (!WriteRegistered(key, "QuietUninstallString", "\"" + uninstaller + "\" \"" + logPath_ + "\" /s")) {
    return false;
  }
  int64_t bytes = 0;
  for (size_t p = 0; p < database_.Packages.Count(); ++p) {
    const TxoFileInfos& infos = database_.Packages.Items(p).FileInfos;
    const auto count = [&](std::string_view name, int32_t size) {
      const std::string_view component = name.substr(0, name.find('\\'));
      if (database_.Components.FindByID(component) != nullptr) bytes += std::max<int32_t>(size, 0);
    };
    for (size_t i = 0; i < infos.Count(); ++i) count(infos.Items(i).Name(), infos.Items(i).Size);
    for (size_t i = 0; i < infos.PackedCount(); ++i) count(infos.Packed(i).Name, infos.Packed(i).Size);
  }
  const auto writeNumber = [&](std::string_view name, int64_t value) {
    const size_t before = actions_.Count();
    RecordRegistryValue(actions_, key, name);
    if (RegPathWriteInteger(key, name, static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX)))) return true;
    while (actions_.Count() > before) actions_.Delete(actions_.Count() - 1);
    return false;
  };
  if (!writeNumber("EstimatedSize", (bytes + 1023) / 1024)) return false;
  if (VarBool("DisableRepair") && (!writeNumber("NoModify", 1) || !writeNumber("NoRepair", 1))) return false;
  return true;
}

bool InstallationRun::CannotWrite(std::string_view path) {
  const ErrorReason reason(host::LastErrorText());
  services_.errorBox("Error", "Cannot write \"" + std::string(path) + "\".");
  return false;
}

bool InstallationRun::RegistrationFailed() {
  services_.errorBox("Error", kRegistryErrorMessage);
  return false;
}

// The key under HKLM where it can be written, else under HKCU; none when neither can be.
std::optional<std::string> InstallationRun::RegistrationKey() {
  const std::string appId = Var("AppID", "App");
  for (const char* root : {"HKLM", "HKCU"}) {
    std::string key = root + std::string(kUninstallRegistryKey) + appId;
    if (WriteRegistered(key, "DisplayName", "")) return key;
  }
  return std::nullopt;
}

// A registration value, recorded so that a run failing later takes it back again.
bool InstallationRun::WriteRegistered(const std::string& key, std::string_view name,
                                      std::string_view value) {
  const size_t before = actions_.Count();
  RecordRegistryValue(actions_, key, name);
  if (RegPathWriteString(key, name, value)) return true;
  while (actions_.Count() > before) actions_.Delete(actions_.Count() - 1);
  return false;
}

// Variables and selected features, for a repair to start from what this run chose. False, with its
// message, when the file or the registry value that names it cannot be written.
bool InstallationRun::SaveSilentSettings(const std::string& key) {
  TxoSilentSettings& settings = silentSettings_;
  settings.Clear();
  settings.Variables.Assign(database_.Variables);
  for (size_t i = settings.Variables.Count(); i-- > 0;) {
    const TxoVariable& variable = settings.Variables.Items(i);
    const bool excluded = std::any_of(
        kNotInSilentSettings.begin(), kNotInSilentSettings.end(),
        [&](std::string_view name) { return host::AnsiSameText(name, variable.Name()); });
    if (excluded || !variable.CheckCondition()) settings.Variables.Delete(i);
  }
  settings.ActiveInstallType = database_.ActiveInstallType;
  // The tree's walk in pre-order, passing over disabled features with their sub-features.
  std::vector<std::pair<const TxoFeatures*, size_t>> stack{{&database_.Features, 0}};
  while (!stack.empty()) {
    auto& [list, index] = stack.back();
    if (index >= list->Count()) {
      stack.pop_back();
      continue;
    }
    const TxoFeature& feature = list->Items(index++);
    if (!feature.CheckCondition()) continue;
    if (feature.Selected) settings.Features.Add().SetID(feature.ID());
    stack.emplace_back(&feature.Features, 0);
  }
  const std::string path = ChangeFileExt(logPath_, kSilentSettingsExtension);
  actions_.AddFile(path, TxoFlags{TxoFlag::flDontLog}, true);
  if (!settings.SaveToFile(path, kSilentSettingsRootName)) return CannotWrite(path);
  const std::optional<std::string> saved = host::ReadWholeFile(path);
  if (!saved) return CannotWrite(path);
  return (WriteRegistered(key, "SilentSettings", path) &&
          WriteRegistered(key, kSilentSettingsDigestValue, StateFileDigest(*saved))) ||
         RegistrationFailed();
}

}  // namespace

bool RunInstallation(const InstallationRunContext& run, const InstallationRunServices& services) {
  return InstallationRun(run, services).Run();
}

void RemoveOldReferences(const std::string& log, TInstallActions& actions) {
  for (const std::string& link : SortedKeys(log, "Shortcuts")) {
    actions.AddFile(link, TxoFlags{TxoFlag::flDontLog}, true);
    actions.AddFile(ChangeFileExt(link, ".pif"), TxoFlags{TxoFlag::flDontLog}, true);
  }
  const std::vector<std::string> folders = SortedKeys(log, "CreateDirs");
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) host::RemoveDirectory(*it);
  const std::vector<std::string> keys = SortedKeys(log, "CreateKeys");
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    if (IsUninstallKey(*it)) RegPathDeleteKey(*it, true);
  }
}

bool CopySystemFile(TInstallActions& actions, std::string_view source, std::string_view target,
                    bool log, const InstallationRunServices& services) {
  if (!host::FileExists(source)) return true;
  TInstallFile& file = actions.AddFile(target, TxoFlags{}, true);
  file.Log = log;
  const std::string path = file.ReplacePending ? file.TmpFileName : std::string(target);
  actions.ForceFolder(ExtractFilePath(path), true);
  if (CopyFileSimple(source, path)) return true;
  ShowErrorBox(services, "Error", "Cannot copy system file \"" + path + "\".");
  return false;
}

}  // namespace tessaly
