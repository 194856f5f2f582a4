/*
 * Carries out the sequence's database phases on the run's project database and silent settings,
 * with the command line's switches and NAME=VALUE arguments as overrides. Every method looks the
 * database up again through ProjectDatabase(run_) instead of keeping a pointer, so a call after
 * FreeProjectDatabase reaches the fresh empty one. Variable calls pass straight to the variables
 * module and selection calls to the selection module. Only the initial selection adds the command
 * line's InstallType and Features. The variable and selection phases read whatever
 * LoadSilentSettings last left in run_.SilentSettings.
 */
#include "engine/phases/EngineDatabasePhases.h"

#include "database/Selection.h"
#include "platform/Codepage.h"
#include "platform/Path.h"
#include "database/Variables.h"
#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "engine/ComponentPackages.h"
#include "engine/SetupRun.h"
#include "engine/phases/PhaseSupport.h"
#include "packages/ProjectDatabaseFile.h"
#include "support/FileNames.h"
#include "support/OSVersion.h"
#include "support/RunState.h"
#include "support/SetupLog.h"
#include "support/StrUtils.h"

namespace tessaly {

// Both are held by reference, so the run and the command line must outlive this object.
EngineDatabasePhases::EngineDatabasePhases(SetupRun& run, const CommandLine& commandLine)
    : run_(run), commandLine_(commandLine) {}

void EngineDatabasePhases::SetTemporaryFolders(const std::string& fonts,
                                               const std::string& assemblies,
                                               const std::string& backups) {
  TxoMainDatabase& database = ProjectDatabase(run_);
  database.TempFontsPath = fonts;
  database.TempGACPath = assemblies;
  database.TempBackupPath = backups;
}

// --- Silent settings and variables.

void EngineDatabasePhases::LoadSilentSettings(const std::string& path) {
  TxoSilentSettings& settings = *run_.SilentSettings;
  // Clearing first means a failed load, or the repair branch, never keeps settings from an earlier
  // load.
  settings.Clear();
  // "/settings:FILE" answers a fresh run's questions from another run's saved settings; a repair
  // keeps to the application's own.
  std::optional<std::string> named = commandLine_.SwitchValue("settings");
  // An empty "/settings:" skips the path translation but still counts as named, so the default
  // path below is not read for it.
  if (named && !named->empty()) named = host::PathFromOutside(*named);
  // In repair mode a named file is ignored and the application's default file is loaded instead.
  if (named && !gRun.flags.RepairMode) {
    // A failed named file leaves the run with no settings at all: the return below means the
    // default path is never tried as a fallback.
    if (!settings.LoadFromFile(*named, kSilentSettingsRootName)) {
      settings.Clear();
      LogError("the settings file \"" + *named + "\" cannot be read (or its root is not \"" +
               std::string(kSilentSettingsRootName) + "\")");
    } else {
      LogNote("settings from \"" + *named + "\"");
    }
    return;
  }
  // A missing or unreadable default file is silent, with no log line, and leaves the settings
  // empty.
  if (!settings.LoadFromFile(path, kSilentSettingsRootName)) settings.Clear();
}

void EngineDatabasePhases::ApplySilentVariables() {
  tessaly::ApplySilentVariables(ProjectDatabase(run_), *run_.SilentSettings);
}

void EngineDatabasePhases::InitVariables() {
  TxoMainDatabase& database = ProjectDatabase(run_);
  InitBuiltInVars(database);
  InitEngineVars(database, commandLine_.Param(0), commandLine_.Arguments(), OSVersion());
  // The command line's NAME=VALUE arguments and password come last: they win over the project's
  // values and the silent settings.
  for (const auto& [name, value] : commandLine_.Assignments()) {
    tessaly::SetVar(&database, name, value);
    LogNote("variable " + name + " = \"" + value + "\" (command line)");
  }
  // The password is set only when the switch is given, and unlike the assignments it is never
  // written to the log.
  if (const auto password = commandLine_.SwitchValue("password")) database.Password = *password;
}

// These accessors add nothing but the database lookup; fallback values are handled by the
// variables module.
std::string EngineDatabasePhases::GetVar(std::string_view name, std::string_view fallback) {
  return tessaly::GetVar(&ProjectDatabase(run_), name, fallback);
}
void EngineDatabasePhases::SetVar(std::string_view name, std::string_view value) {
  tessaly::SetVar(&ProjectDatabase(run_), name, value);
}
bool EngineDatabasePhases::GetVarBool(std::string_view name, bool fallback) {
  return tessaly::GetVarBool(&ProjectDatabase(run_), name, fallback);
}
void EngineDatabasePhases::SetVarBool(std::string_view name, bool value) {
  tessaly::SetVarBool(&ProjectDatabase(run_), name, value);
}
std::string EngineDatabasePhases::ExpandVars(std::string_view text) {
  return tessaly::ExpandVars(&ProjectDatabase(run_), text);
}

// --- The project database.

bool EngineDatabasePhases::RebootOnFinish() { return ProjectDatabase(run_).RebootOnFinish; }
void EngineDatabasePhases::SetRebootOnFinish(bool value) {
  ProjectDatabase(run_).RebootOnFinish = value;
}

void EngineDatabasePhases::LoadProjectDatabase() {
  TxoMainDatabase& database = ProjectDatabase(run_);
  // Every variable set before this call is dropped, so the merged file's values start from
  // nothing.
  database.Variables.Clear();
  // A missing result becomes empty text that is still parsed and merged, not skipped.
  const std::string text =
      ReadProjectDatabase(ProjectPackage(run_, 0).TempPath + "main.pdb").value_or(std::string());
  TXMLTag document;
  document.Parse(text);
  database.Merge(document);
}

// The run makes a new empty database and points InstallActions at it, so later actions never reach
// the freed one.
void EngineDatabasePhases::FreeProjectDatabase() { run_.FreeProjectDatabase(); }

// --- Selection.

void EngineDatabasePhases::SelectInitialInstallType() {
  TxoMainDatabase& database = ProjectDatabase(run_);
  // The default selection comes first; the overrides below change it.
  tessaly::SelectInitialInstallType(database);
  // An unattended run's choices: the install type and features of "/settings:FILE", then the
  // command line's InstallType=ID and Features=ID,ID,... (exactly those features).
  const TxoSilentSettings& settings = *run_.SilentSettings;
  std::string installType = settings.ActiveInstallType;
  std::optional<std::string> features;
  for (const auto& [name, value] : commandLine_.Assignments()) {
    // Names match without regard to case and each match overwrites, so "InstallType=A
    // installtype=B" selects B.
    if (host::AnsiSameText(name, "InstallType")) installType = value;
    if (host::AnsiSameText(name, "Features")) features = value;
  }
  // An empty ID means no override; an unknown one is logged and the run goes on.
  if (!installType.empty() && !database.SelectInstallType(installType)) {
    LogError("the install type \"" + installType + "\" is not in the project or not available");
  }
  // Settings features apply only for an explicit "/settings:" switch, and a Features= argument
  // then replaces them, since every feature is deselected below.
  if (commandLine_.SwitchValue("settings") && settings.Features.Count() > 0) {
    tessaly::SelectSilentSettingsFeatures(database, settings);
  }
  if (!features) return;
  // Deselecting everything first makes the list exact: a feature not named stays off.
  for (size_t i = 0; i < database.Features.Count(); ++i) {
    database.SelectFeature(database.Features.Items(i).ID(), false);
  }
  size_t start = 0;
  // The "<=" lets the text after the last comma count: "A,,B" gives "A", an empty piece that is
  // skipped, then "B"; "Features=" alone gives one empty piece and leaves every feature
  // deselected.
  while (start <= features->size()) {
    size_t comma = features->find(',', start);
    if (comma == std::string::npos) comma = features->size();
    const std::string id = Trim(features->substr(start, comma - start));
    // Pieces are trimmed, so "A, B" works; an unknown ID is logged and the others are still
    // selected.
    if (!id.empty() && !database.SelectFeature(id, true)) {
      LogError("the feature \"" + id + "\" is not in the project or not available");
    }
    start = comma + 1;
  }
}

// The install type a repair re-applies is the silent settings' one, kept for the settings the
// repair saves (a second repair finds it there); a resumed run's is the saved database's.
void EngineDatabasePhases::ActivateSavedInstallType() {
  TxoMainDatabase& database = ProjectDatabase(run_);
  if (gRun.flags.RepairMode) {
    ActivateRepairInstallType(database, run_.SilentSettings->ActiveInstallType);
  } else {
    ActivateInstallType(database, database.ActiveInstallType);
  }
}

void EngineDatabasePhases::SelectSilentSettingsFeatures() {
  tessaly::SelectSilentSettingsFeatures(ProjectDatabase(run_), *run_.SilentSettings);
}

std::optional<std::string> EngineDatabasePhases::MarkSelectedComponents() {
  return tessaly::MarkSelectedComponents(ProjectDatabase(run_));
}

std::optional<std::string> EngineDatabasePhases::AssignComponentPackages() {
  // The executable's file name without its extension is passed as the base name, so
  // "C:\dir\setup.exe" gives "setup".
  return tessaly::AssignComponentPackages(
      ProjectDatabase(run_), ChangeFileExt(ExtractFileName(gRun.context.ExePath), ""));
}

void EngineDatabasePhases::MergePackageComponents() {
  tessaly::MergePackageComponents(ProjectDatabase(run_));
}

}  // namespace tessaly
