/*
 * Logs each database phase as a line and keeps variables and the reboot flag in public fields that
 * the test fills and inspects. Writes are logged and then stored, while reads come straight from
 * the fields with no log line. AssignComponentPackages reaches into the shared package double, so
 * later PackageCount reads see the count it sets.
 */
#include "tests/engine/phases/RecordingDatabasePhases.h"

namespace tessaly::test {

void RecordingDatabasePhases::SetTemporaryFolders(const std::string& fonts,
                                                  const std::string& assemblies,
                                                  const std::string& backups) {
  Record("SetTemporaryFolders " + fonts + " " + assemblies + " " + backups);
}
void RecordingDatabasePhases::LoadSilentSettings(const std::string& path) {
  Record("LoadSilentSettings " + path);
}
void RecordingDatabasePhases::ApplySilentVariables() { Record("ApplySilentVariables"); }
void RecordingDatabasePhases::InitVariables() { Record("InitVariables"); }

// A name not in variables gives the fallback, and names match only with their exact case.
std::string RecordingDatabasePhases::GetVar(std::string_view name, std::string_view fallback) {
  const auto found = variables.find(std::string(name));
  return found == variables.end() ? std::string(fallback) : found->second;
}
void RecordingDatabasePhases::SetVar(std::string_view name, std::string_view value) {
  Record("SetVar " + std::string(name) + "=" + std::string(value));
  variables[std::string(name)] = value;
}
bool RecordingDatabasePhases::GetVarBool(std::string_view name, bool fallback) {
  const auto found = variables.find(std::string(name));
  // Only the text "1" reads as true, so a stored "true" gives false; a missing name gives the
  // fallback.
  return found == variables.end() ? fallback : found->second == "1";
}
void RecordingDatabasePhases::SetVarBool(std::string_view name, bool value) {
  // Goes through SetVar, so the log shows "SetVar name=1" or "SetVar name=0".
  SetVar(name, value ? "1" : "0");
}
std::string RecordingDatabasePhases::ExpandVars(std::string_view text) {
  std::string expanded(text);
  for (const auto& [name, value] : variables) {
    const std::string reference = "%" + name + "%";
    // The search resumes after the inserted value, so a value holding its own reference ends the
    // loop. For example, with Loop = "x%Loop%", the text "%Loop%" becomes "x%Loop%" and the next
    // search starts at index 7, which is the end. Variables are applied in the map's name order.
    for (size_t at = expanded.find(reference); at != std::string::npos;
         at = expanded.find(reference, at + value.size())) {
      expanded.replace(at, reference.size(), value);
    }
  }
  return expanded;
}

bool RecordingDatabasePhases::RebootOnFinish() { return rebootOnFinish; }
void RecordingDatabasePhases::SetRebootOnFinish(bool value) {
  Record(std::string("SetRebootOnFinish ") + (value ? "1" : "0"));
  rebootOnFinish = value;
}
void RecordingDatabasePhases::LoadProjectDatabase() { Record("LoadProjectDatabase"); }
void RecordingDatabasePhases::FreeProjectDatabase() { Record("FreeProjectDatabase"); }

void RecordingDatabasePhases::SelectInitialInstallType() { Record("SelectInitialInstallType"); }
void RecordingDatabasePhases::ActivateSavedInstallType() { Record("ActivateSavedInstallType"); }
void RecordingDatabasePhases::SelectSilentSettingsFeatures() {
  Record("SelectSilentSettingsFeatures");
}
std::optional<std::string> RecordingDatabasePhases::MarkSelectedComponents() {
  Record("MarkSelectedComponents");
  return missingComponent;
}
std::optional<std::string> RecordingDatabasePhases::AssignComponentPackages() {
  Record("AssignComponentPackages");
  // Only on success is the shared package count replaced by packagesAfterAssign; with
  // missingPackage set, the count AddMainPackage left stays.
  if (!missingPackage) packages_.packageCount = packagesAfterAssign;
  return missingPackage;
}
void RecordingDatabasePhases::MergePackageComponents() { Record("MergePackageComponents"); }

}  // namespace tessaly::test
