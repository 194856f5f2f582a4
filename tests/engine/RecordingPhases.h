// A test double of the sequence's phases: it records every call that does something, in order, as
// one line of text, and answers from what the test set up.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/SequencePhases.h"

namespace tessaly::test {

class RecordingPhases : public SequencePhases {
 public:
  // The calls made, e.g. "VerifyPackage 0", "EV_SHOWDIALOGS 0 first", "ErrorBox Error|text".
  std::vector<std::string> log;

  // Answers of the calls that answer with a bool, by their log line; true when not set.
  std::map<std::string, bool> results;
  // Answers of broadcasts, by their log line; 0 when not set.
  std::map<std::string, intptr_t> answers;
  // Called after each call has been recorded (before it answers): set flags, change variables,
  // throw.
  std::function<void(const std::string&)> onCall;

  std::string exePath = "C:\\Setup\\setup.exe";
  std::string currentDirectory = "C:\\Work";
  std::map<std::string, std::string> variables;
  std::map<std::string, std::string> registry;  // "key|name" -> value
  std::set<std::string> existingFiles;
  bool rebootOnFinish = false;
  InstallState installState = InstallState::kUnknown;
  size_t packageCount = 0;       // AddMainPackage adds package 0
  size_t packagesAfterAssign = 0;  // the package count once the components have their packages
  std::optional<std::string> missingComponent;
  std::optional<std::string> missingPackage;
  size_t actionCount = 0;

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
  void Record(const std::string& line);
  bool Answer(const std::string& line);
};

}  // namespace tessaly::test
