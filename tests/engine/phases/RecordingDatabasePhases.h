// A double of the database phases: variables in a map, the selection's answers from the test, and
// the package count the component assignment leaves behind.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "engine/phases/DatabasePhases.h"
#include "tests/engine/phases/PhaseRecorder.h"
#include "tests/engine/phases/RecordingPackagePhases.h"

namespace tessaly::test {

class RecordingDatabasePhases final : public DatabasePhases, RecordingDouble {
 public:
  // `packages`: the package list that AssignComponentPackages changes, as the real one does.
  RecordingDatabasePhases(PhaseRecorder& recorder, RecordingPackagePhases& packages)
      : RecordingDouble(recorder), packages_(packages) {}

  std::map<std::string, std::string> variables;  // "1" is true
  bool rebootOnFinish = false;
  std::optional<std::string> missingComponent;
  std::optional<std::string> missingPackage;
  size_t packagesAfterAssign = 0;  // the package count once the components have their packages

  void SetTemporaryFolders(const std::string& fonts, const std::string& assemblies,
                           const std::string& backups) override;
  void LoadSilentSettings(const std::string& path) override;
  void ApplySilentVariables() override;
  void InitVariables() override;
  std::string GetVar(std::string_view name, std::string_view fallback) override;
  void SetVar(std::string_view name, std::string_view value) override;
  bool GetVarBool(std::string_view name, bool fallback) override;
  void SetVarBool(std::string_view name, bool value) override;
  // Replaces each %name% of a known variable by its value.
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
  RecordingPackagePhases& packages_;
};

}  // namespace tessaly::test
