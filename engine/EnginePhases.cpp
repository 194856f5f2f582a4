#include "engine/EnginePhases.h"

#include "database/XMLTag.h"
#include "database/Selection.h"
#include "database/Variables.h"
#include "engine/ComponentPackages.h"
#include "database/XOClasses.h"
#include "engine/EngineResources.h"
#include "engine/StartupSettings.h"
#include "engine/Globals.h"
#include "packages/ProjectDatabaseFile.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/Path.h"
#include "platform/Window.h"
#include "support/FileNames.h"
#include "support/OSVersion.h"
#include "support/RegIni.h"
#include "ui/MainWnd.h"
#include "ui/MessageBoxes.h"

namespace tessaly {

namespace {

// What each missing subsystem does, as the sentence of the error box says it.
constexpr const char* kPackageCheck = "checking installation packages";
constexpr const char* kPackagePreparation = "unpacking installation packages";
constexpr const char* kLanguages = "loading language files";
constexpr const char* kPlugins = "loading the installer's plug-ins";
constexpr const char* kLaunchConditions = "checking the launch conditions";
constexpr const char* kProgramRuns = "running the installation's programs";
constexpr const char* kInstallation = "installing the application";
constexpr const char* kResume = "resuming an installation after a restart";

[[noreturn]] void Unavailable(const char* what) { throw EPhaseUnavailable(what); }

TxoMainDatabase& Database() {
  if (!MainDatabase) CreateDatabaseGlobals();
  return *MainDatabase;
}

TxoPackage& Package(size_t index) { return Database().Packages.Items(index); }

TxoInstallState ToDatabaseState(InstallState state) {
  return static_cast<TxoInstallState>(static_cast<int>(state));
}

}  // namespace

EPhaseUnavailable::EPhaseUnavailable(const std::string& what)
    : std::runtime_error("Setup cannot continue: " + what +
                         " is not part of this build of the engine yet.") {}

EnginePhases::EnginePhases(CommandLine commandLine) : commandLine_(std::move(commandLine)) {
  if (!MainDatabase || !SilentSettings) CreateDatabaseGlobals();
}

// --- The run around the sequence.

void EnginePhases::ApplyStartupSettings() { ApplyEngineStartupSettings(); }

// The saved database comes back here; the action log it belongs with does not exist in this build,
// so a folder that holds a saved database cannot be resumed yet.
bool EnginePhases::LoadResumeState() {
  if (!Database().LoadFromFile(TempDir + kSavedDatabaseFile, kProjectRootName)) return false;
  Unavailable(kResume);
}

void EnginePhases::SetTemporaryFolders(const std::string& fonts, const std::string& assemblies,
                                       const std::string& backups) {
  Database().TempFontsPath = fonts;
  Database().TempGACPath = assemblies;
  Database().TempBackupPath = backups;
}

// --- Start-up.

std::string EnginePhases::ExecutablePath() { return commandLine_.Param(0); }

// The icon resource itself stands for the icon's handle: the host draws no icons, and the bytes
// live as long as the program.
void EnginePhases::PrepareProcess() {
  EngineInstance = host::ProcessModule();
  const auto icon = FindEngineResource("MAINICON", kGroupIconResource);
  MainIcon = icon ? reinterpret_cast<host::IconHandle>(icon->data()) : 0;
}

bool EnginePhases::CreateMainWindow() {
  MainWindow = ui::CreateMainWindow();
  return MainWindow != 0;
}

bool EnginePhases::WriteUnpackerLibrary(const std::string& path) {
  const auto library = FindEngineResource("UNPACK", kRcDataResource);
  return library && host::WriteWholeFile(path, *library);
}

std::string EnginePhases::CurrentDirectory() { return host::CurrentDirectory(); }

void EnginePhases::SetCurrentDirectory(const std::string& folder) {
  host::SetCurrentDirectory(folder);
}

// --- Silent settings and variables.

void EnginePhases::LoadSilentSettings(const std::string& path) {
  SilentSettings->Clear();
  if (!SilentSettings->LoadFromFile(path, kSilentSettingsRootName)) SilentSettings->Clear();
}

void EnginePhases::ApplySilentVariables() { tessaly::ApplySilentVariables(Database(), *SilentSettings); }

void EnginePhases::InitVariables() {
  InitBuiltInVars(Database());
  InitEngineVars(Database(), commandLine_.Param(0), commandLine_.Arguments(), OSVersion());
}

std::string EnginePhases::GetVar(std::string_view name, std::string_view fallback) {
  return tessaly::GetVar(&Database(), name, fallback);
}
void EnginePhases::SetVar(std::string_view name, std::string_view value) {
  tessaly::SetVar(&Database(), name, value);
}
bool EnginePhases::GetVarBool(std::string_view name, bool fallback) {
  return tessaly::GetVarBool(&Database(), name, fallback);
}
void EnginePhases::SetVarBool(std::string_view name, bool value) {
  tessaly::SetVarBool(&Database(), name, value);
}
std::string EnginePhases::ExpandVars(std::string_view text) {
  return tessaly::ExpandVars(&Database(), text);
}

// --- The project database.

bool EnginePhases::RebootOnFinish() { return Database().RebootOnFinish; }
void EnginePhases::SetRebootOnFinish(bool value) { Database().RebootOnFinish = value; }

InstallState EnginePhases::GetInstallState() {
  return static_cast<InstallState>(static_cast<int>(Database().InstallState));
}
void EnginePhases::SetInstallState(InstallState state) {
  Database().InstallState = ToDatabaseState(state);
}
void EnginePhases::ClearInstallStateData() { Database().InstallStateData.clear(); }

void EnginePhases::LoadProjectDatabase() {
  TxoMainDatabase& database = Database();
  database.Variables.Clear();
  const std::string text =
      ReadProjectDatabase(Package(0).TempPath + "main.pdb").value_or(std::string());
  TXMLTag document;
  document.Parse(text);
  database.Merge(document);
}

void EnginePhases::FreeProjectDatabase() {
  LanguageList.clear();
  MainDatabase.reset();
}

// --- Packages.

void EnginePhases::AddMainPackage(const std::string& exePath) {
  TxoPackage& package = Database().Packages.Add();
  package.FullFileName = exePath;
  package.Needed = true;
}

size_t EnginePhases::PackageCount() { return Database().Packages.Count(); }

void EnginePhases::SetPackageFileFromName(size_t index) {
  TxoPackage& package = Package(index);
  package.FullFileName = host::FullPathName(package.FileName + ".xop");
}

bool EnginePhases::VerifyPackage(size_t) { Unavailable(kPackageCheck); }
bool EnginePhases::PreparePackages() { Unavailable(kPackagePreparation); }
bool EnginePhases::LoadPackageDatabase(size_t) { Unavailable(kPackagePreparation); }

// --- Selection.

void EnginePhases::SelectInitialInstallType() { tessaly::SelectInitialInstallType(Database()); }

// The install type a repair re-applies is the silent settings' one; a resumed run's is the saved
// database's.
void EnginePhases::ActivateSavedInstallType() {
  ActivateInstallType(Database(), RepairMode ? SilentSettings->ActiveInstallType
                                             : Database().ActiveInstallType);
}

void EnginePhases::SelectSilentSettingsFeatures() {
  tessaly::SelectSilentSettingsFeatures(Database(), *SilentSettings);
}

std::optional<std::string> EnginePhases::MarkSelectedComponents() {
  return tessaly::MarkSelectedComponents(Database());
}

std::optional<std::string> EnginePhases::AssignComponentPackages() {
  return tessaly::AssignComponentPackages(Database(), ChangeFileExt(ExtractFileName(ExePath), ""));
}

void EnginePhases::MergePackageComponents() { tessaly::MergePackageComponents(Database()); }

// --- Languages.

void EnginePhases::BuildLanguageList() { Unavailable(kLanguages); }
void EnginePhases::ChooseStartLanguage() { Unavailable(kLanguages); }
std::string EnginePhases::GetMessage(int) { Unavailable(kLanguages); }

// --- Plug-ins. None can be loaded in this build, so no plug-in answers a broadcast.

bool EnginePhases::LoadPlugins(size_t) { Unavailable(kPlugins); }
intptr_t EnginePhases::Broadcast(uint32_t, intptr_t, intptr_t, Delivery) { return 0; }
intptr_t EnginePhases::BroadcastByName(std::string_view, intptr_t, intptr_t, Delivery) {
  return 0;
}
void EnginePhases::UnloadAllPlugins() {}

// --- Launch conditions, program runs, the installation.

bool EnginePhases::CheckLaunchConditions() { Unavailable(kLaunchConditions); }
bool EnginePhases::RunProgramsBeforeDialogs() { Unavailable(kProgramRuns); }
bool EnginePhases::RunInstallation() { Unavailable(kInstallation); }

// --- Repair data, logs and files.

void EnginePhases::SetInstallLogFile(const std::string&) { Unavailable(kInstallation); }

std::string EnginePhases::ReadRegistryString(const std::string& keyPath, std::string_view name) {
  return RegPathReadText(keyPath, name, "");
}

bool EnginePhases::FileExists(const std::string& path) { return host::FileExists(path); }

// --- Action log and resume. No action log exists in this build, so nothing was logged.

size_t EnginePhases::ActionCount() { return 0; }
void EnginePhases::Rollback() { Unavailable(kInstallation); }
void EnginePhases::WriteResumeCommand() { Unavailable(kResume); }

// --- Finishing.

void EnginePhases::FlushIniFiles() { IniFlushAll(); }

void EnginePhases::DestroyMainWindow() {
  if (MainWindow != 0) host::DestroyWindow(MainWindow);
  MainWindow = 0;
  MainIcon = 0;
}

// --- Messages.

void EnginePhases::ErrorBox(const std::string& text) { ui::ErrorBox(text); }

void EnginePhases::ErrorBoxCaption(const std::string& caption, const std::string& text) {
  ui::ErrorBoxCaption(caption, text);
}

}  // namespace tessaly
