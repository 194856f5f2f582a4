// The engine's database phases: the run's project database and silent settings (MainDatabase,
// SilentSettings), their variables and the selection, through database/ and ComponentPackages.
#pragma once

#include "engine/CommandLine.h"
#include "engine/phases/DatabasePhases.h"

namespace tessaly {

class SetupRun;

class EngineDatabasePhases final : public DatabasePhases {
 public:
  // The command line gives the engine's own variables.
  EngineDatabasePhases(SetupRun& run, const CommandLine& commandLine);

  void SetTemporaryFolders(const std::string& fonts, const std::string& assemblies,
                           const std::string& backups) override;

  void LoadSilentSettings(const std::string& path) override;
  void ApplySilentVariables() override;
  void InitVariables() override;
  std::string GetVar(std::string_view name, std::string_view fallback) override;
  void SetVar(std::string_view name, std::string_view value) override;
  bool GetVarBool(std::string_view name, bool fallback) override;
  void SetVarBool(std::string_view name, bool value) override;
  std::string ExpandVars(std::string_view text) override;

  bool RebootOnFinish() override;
  void SetRebootOnFinish(bool value) override;
  void LoadProjectDatabase() override;
  void FreeProjectDatabase() override;

  void SelectInitialInstallType() override;
  void ActivateSavedInstallType() override;
  void SelectSilentSettingsFeatures() override;
  std::optional<std::string> MarkSelectedComponents() override;
  std::optional<std::string> AssignComponentPackages() override;
  void MergePackageComponents() override;

 private:
  SetupRun& run_;
  const CommandLine& commandLine_;
};

}  // namespace tessaly
