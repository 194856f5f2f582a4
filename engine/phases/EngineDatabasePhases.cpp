#include "engine/phases/EngineDatabasePhases.h"

#include "database/Selection.h"
#include "database/Variables.h"
#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "engine/ComponentPackages.h"
#include "engine/phases/PhaseSupport.h"
#include "packages/ProjectDatabaseFile.h"
#include "support/FileNames.h"
#include "support/OSVersion.h"
#include "support/RunState.h"

namespace tessaly {

EngineDatabasePhases::EngineDatabasePhases(const CommandLine& commandLine)
    : commandLine_(commandLine) {
  if (!MainDatabase || !SilentSettings) CreateDatabaseGlobals();
}

void EngineDatabasePhases::SetTemporaryFolders(const std::string& fonts,
                                               const std::string& assemblies,
                                               const std::string& backups) {
  TxoMainDatabase& database = ProjectDatabase();
  database.TempFontsPath = fonts;
  database.TempGACPath = assemblies;
  database.TempBackupPath = backups;
}

// --- Silent settings and variables.

void EngineDatabasePhases::LoadSilentSettings(const std::string& path) {
  SilentSettings->Clear();
  if (!SilentSettings->LoadFromFile(path, kSilentSettingsRootName)) SilentSettings->Clear();
}

void EngineDatabasePhases::ApplySilentVariables() {
  tessaly::ApplySilentVariables(ProjectDatabase(), *SilentSettings);
}

void EngineDatabasePhases::InitVariables() {
  InitBuiltInVars(ProjectDatabase());
  InitEngineVars(ProjectDatabase(), commandLine_.Param(0), commandLine_.Arguments(), OSVersion());
}

std::string EngineDatabasePhases::GetVar(std::string_view name, std::string_view fallback) {
  return tessaly::GetVar(&ProjectDatabase(), name, fallback);
}
void EngineDatabasePhases::SetVar(std::string_view name, std::string_view value) {
  tessaly::SetVar(&ProjectDatabase(), name, value);
}
bool EngineDatabasePhases::GetVarBool(std::string_view name, bool fallback) {
  return tessaly::GetVarBool(&ProjectDatabase(), name, fallback);
}
void EngineDatabasePhases::SetVarBool(std::string_view name, bool value) {
  tessaly::SetVarBool(&ProjectDatabase(), name, value);
}
std::string EngineDatabasePhases::ExpandVars(std::string_view text) {
  return tessaly::ExpandVars(&ProjectDatabase(), text);
}

// --- The project database.

bool EngineDatabasePhases::RebootOnFinish() { return ProjectDatabase().RebootOnFinish; }
void EngineDatabasePhases::SetRebootOnFinish(bool value) {
  ProjectDatabase().RebootOnFinish = value;
}

void EngineDatabasePhases::LoadProjectDatabase() {
  TxoMainDatabase& database = ProjectDatabase();
  database.Variables.Clear();
  const std::string text =
      ReadProjectDatabase(ProjectPackage(0).TempPath + "main.pdb").value_or(std::string());
  TXMLTag document;
  document.Parse(text);
  database.Merge(document);
}

void EngineDatabasePhases::FreeProjectDatabase() { MainDatabase.reset(); }

// --- Selection.

void EngineDatabasePhases::SelectInitialInstallType() {
  tessaly::SelectInitialInstallType(ProjectDatabase());
}

// The install type a repair re-applies is the silent settings' one; a resumed run's is the saved
// database's.
void EngineDatabasePhases::ActivateSavedInstallType() {
  TxoMainDatabase& database = ProjectDatabase();
  ActivateInstallType(database, gRun.flags.RepairMode ? SilentSettings->ActiveInstallType
                                                      : database.ActiveInstallType);
}

void EngineDatabasePhases::SelectSilentSettingsFeatures() {
  tessaly::SelectSilentSettingsFeatures(ProjectDatabase(), *SilentSettings);
}

std::optional<std::string> EngineDatabasePhases::MarkSelectedComponents() {
  return tessaly::MarkSelectedComponents(ProjectDatabase());
}

std::optional<std::string> EngineDatabasePhases::AssignComponentPackages() {
  return tessaly::AssignComponentPackages(
      ProjectDatabase(), ChangeFileExt(ExtractFileName(gRun.context.ExePath), ""));
}

void EngineDatabasePhases::MergePackageComponents() {
  tessaly::MergePackageComponents(ProjectDatabase());
}

}  // namespace tessaly
