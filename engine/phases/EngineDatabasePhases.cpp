#include "engine/phases/EngineDatabasePhases.h"

#include "database/Selection.h"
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

namespace tessaly {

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
  settings.Clear();
  if (!settings.LoadFromFile(path, kSilentSettingsRootName)) settings.Clear();
}

void EngineDatabasePhases::ApplySilentVariables() {
  tessaly::ApplySilentVariables(ProjectDatabase(run_), *run_.SilentSettings);
}

void EngineDatabasePhases::InitVariables() {
  TxoMainDatabase& database = ProjectDatabase(run_);
  InitBuiltInVars(database);
  InitEngineVars(database, commandLine_.Param(0), commandLine_.Arguments(), OSVersion());
}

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
  database.Variables.Clear();
  const std::string text =
      ReadProjectDatabase(ProjectPackage(run_, 0).TempPath + "main.pdb").value_or(std::string());
  TXMLTag document;
  document.Parse(text);
  database.Merge(document);
}

void EngineDatabasePhases::FreeProjectDatabase() { run_.FreeProjectDatabase(); }

// --- Selection.

void EngineDatabasePhases::SelectInitialInstallType() {
  tessaly::SelectInitialInstallType(ProjectDatabase(run_));
}

// The install type a repair re-applies is the silent settings' one; a resumed run's is the saved
// database's.
void EngineDatabasePhases::ActivateSavedInstallType() {
  TxoMainDatabase& database = ProjectDatabase(run_);
  ActivateInstallType(database, gRun.flags.RepairMode ? run_.SilentSettings->ActiveInstallType
                                                      : database.ActiveInstallType);
}

void EngineDatabasePhases::SelectSilentSettingsFeatures() {
  tessaly::SelectSilentSettingsFeatures(ProjectDatabase(run_), *run_.SilentSettings);
}

std::optional<std::string> EngineDatabasePhases::MarkSelectedComponents() {
  return tessaly::MarkSelectedComponents(ProjectDatabase(run_));
}

std::optional<std::string> EngineDatabasePhases::AssignComponentPackages() {
  return tessaly::AssignComponentPackages(
      ProjectDatabase(run_), ChangeFileExt(ExtractFileName(gRun.context.ExePath), ""));
}

void EngineDatabasePhases::MergePackageComponents() {
  tessaly::MergePackageComponents(ProjectDatabase(run_));
}

}  // namespace tessaly
