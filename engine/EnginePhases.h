// The engine's own phases: SequencePhases wired to the subsystems that carry them out.
//
// A phase whose subsystem is not part of this build raises EPhaseUnavailable with a sentence that
// names what is missing; RunEngine shows it in an error box and the run ends with exit status 255.
// No phase pretends to succeed. The finishing steps only ask for what exists: an action log or
// plug-ins that were never built hold nothing to undo or unload.
#pragma once

#include <stdexcept>
#include <string>

#include "engine/CommandLine.h"
#include "engine/SequencePhases.h"

namespace tessaly {

// A phase of the installation that this build of the engine cannot perform.
class EPhaseUnavailable : public std::runtime_error {
 public:
  // `what`: the missing work, such as "verifying installation packages".
  explicit EPhaseUnavailable(const std::string& what);
};

class EnginePhases final : public SequencePhases {
 public:
  // The engine's command line; its argument 0 is the running engine as a Windows path.
  explicit EnginePhases(CommandLine commandLine);

  void ApplyStartupSettings() override;
  bool LoadResumeState() override;
  void SetTemporaryFolders(const std::string& fonts, const std::string& assemblies,
                           const std::string& backups) override;

  std::string ExecutablePath() override;
  void PrepareProcess() override;
  bool CreateMainWindow() override;
  bool WriteUnpackerLibrary(const std::string& path) override;
  std::string CurrentDirectory() override;
  void SetCurrentDirectory(const std::string& folder) override;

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
  InstallState GetInstallState() override;
  void SetInstallState(InstallState state) override;
  void ClearInstallStateData() override;
  void LoadProjectDatabase() override;
  void FreeProjectDatabase() override;

  void AddMainPackage(const std::string& exePath) override;
  size_t PackageCount() override;
  void SetPackageFileFromName(size_t index) override;
  bool VerifyPackage(size_t index) override;
  bool PreparePackages() override;
  bool LoadPackageDatabase(size_t index) override;

  void SelectInitialInstallType() override;
  void ActivateSavedInstallType() override;
  void SelectSilentSettingsFeatures() override;
  std::optional<std::string> MarkSelectedComponents() override;
  std::optional<std::string> AssignComponentPackages() override;
  void MergePackageComponents() override;

  void BuildLanguageList() override;
  void ChooseStartLanguage() override;
  std::string GetMessage(int number) override;

  bool LoadPlugins(size_t packageIndex) override;
  intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t param2,
                     Delivery delivery) override;
  intptr_t BroadcastByName(std::string_view name, intptr_t param1, intptr_t param2,
                           Delivery delivery) override;
  void UnloadAllPlugins() override;

  bool CheckLaunchConditions() override;
  bool RunProgramsBeforeDialogs() override;
  bool RunInstallation() override;

  void SetInstallLogFile(const std::string& path) override;
  std::string ReadRegistryString(const std::string& keyPath, std::string_view name) override;
  bool FileExists(const std::string& path) override;

  size_t ActionCount() override;
  void Rollback() override;
  void WriteResumeCommand() override;

  void FlushIniFiles() override;
  void DestroyMainWindow() override;

  void ErrorBox(const std::string& text) override;
  void ErrorBoxCaption(const std::string& caption, const std::string& text) override;

 private:
  CommandLine commandLine_;
};

}  // namespace tessaly
