#include "tests/engine/RecordingPhases.h"

namespace tessaly::test {

namespace {

// Known sequence events get their EV_ names, and any other value falls back to its number, so 42
// becomes "EV_42".
std::string EventName(uint32_t event) {
  switch (event) {
    case SequenceEvent::kStart: return "EV_START";
    case SequenceEvent::kFinish: return "EV_FINISH";
    case SequenceEvent::kShowDialogs: return "EV_SHOWDIALOGS";
    case SequenceEvent::kBeforeInstall: return "EV_BEFOREINSTALL";
    case SequenceEvent::kAfterInstall: return "EV_AFTERINSTALL";
    case SequenceEvent::kBeforeProcessItems: return "EV_BEFOREPROCESSITEMS";
    case SequenceEvent::kAfterProcessItems: return "EV_AFTERPROCESSITEMS";
    case SequenceEvent::kQueryReboot: return "EV_QUERYREBOOT";
    default: return "EV_" + std::to_string(event);
  }
}

std::string DeliveryName(Delivery delivery) {
  // Any delivery other than kToAll is written as "first".
  return delivery == Delivery::kToAll ? "all" : "first";
}

const char* StateName(InstallState state) {
  switch (state) {
    case InstallState::kUnknown: return "isUnknown";
    case InstallState::kRunAppBeforeDialogs: return "isRunAppBeforeDialogs";
    case InstallState::kRunAppBeforeInstall: return "isRunAppBeforeInstall";
    case InstallState::kRegServers: return "isRegServers";
    case InstallState::kRunAppAfterInstall: return "isRunAppAfterInstall";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

}  // namespace

// The line is appended before onCall runs, so the callback already sees it in log.
void RecordingPhases::Record(const std::string& line) {
  log.push_back(line);
  if (onCall) onCall(line);
}

// A step succeeds unless results holds its exact line mapped to false. For example,
// results["VerifyPackage 1"] = false fails only package 1.
bool RecordingPhases::Answer(const std::string& line) {
  Record(line);
  const auto found = results.find(line);
  return found == results.end() || found->second;
}

void RecordingPhases::ApplyStartupSettings() { Record("ApplyStartupSettings"); }
bool RecordingPhases::LoadResumeState() { return Answer("LoadResumeState"); }
void RecordingPhases::SetTemporaryFolders(const std::string& fonts, const std::string& assemblies,
                                          const std::string& backups) {
  Record("SetTemporaryFolders " + fonts + " " + assemblies + " " + backups);
}
std::string RecordingPhases::ExecutablePath() { return exePath; }
void RecordingPhases::PrepareProcess() { Record("PrepareProcess"); }
bool RecordingPhases::CreateMainWindow() { return Answer("CreateMainWindow"); }
bool RecordingPhases::WriteUnpackerLibrary(const std::string& path) {
  return Answer("WriteUnpackerLibrary " + path);
}
std::string RecordingPhases::CurrentDirectory() { return currentDirectory; }
void RecordingPhases::SetCurrentDirectory(const std::string& folder) {
  Record("SetCurrentDirectory " + folder);
  // The folder is stored after recording, so CurrentDirectory returns the new folder.
  currentDirectory = folder;
}
void RecordingPhases::LoadSilentSettings(const std::string& path) {
  Record("LoadSilentSettings " + path);
}
void RecordingPhases::ApplySilentVariables() { Record("ApplySilentVariables"); }
void RecordingPhases::InitVariables() { Record("InitVariables"); }

std::string RecordingPhases::GetVar(std::string_view name, std::string_view fallback) {
  const auto found = variables.find(std::string(name));
  // Reads are not recorded, and a missing name yields the fallback.
  return found == variables.end() ? std::string(fallback) : found->second;
}
void RecordingPhases::SetVar(std::string_view name, std::string_view value) {
  Record("SetVar " + std::string(name) + "=" + std::string(value));
  // Assigning through operator[] overwrites any earlier value for the name.
  variables[std::string(name)] = value;
}
bool RecordingPhases::GetVarBool(std::string_view name, bool fallback) {
  const auto found = variables.find(std::string(name));
  // Only "1" reads as true, so a value such as "true" reads false.
  return found == variables.end() ? fallback : found->second == "1";
}
void RecordingPhases::SetVarBool(std::string_view name, bool value) {
  // Goes through SetVar, so the log shows "SetVar name=1" or "SetVar name=0".
  SetVar(name, value ? "1" : "0");
}
// Replaces every %name% with its value, one variable at a time in the map's iteration order. With
// AppName=Demo, "Setup %AppName%" becomes "Setup Demo".
std::string RecordingPhases::ExpandVars(std::string_view text) {
  std::string expanded(text);
  for (const auto& [name, value] : variables) {
    const std::string reference = "%" + name + "%";
    for (size_t at = expanded.find(reference); at != std::string::npos;
         at = expanded.find(reference, at + value.size())) {
      expanded.replace(at, reference.size(), value);
    }
  }
  return expanded;
}

bool RecordingPhases::RebootOnFinish() { return rebootOnFinish; }
void RecordingPhases::SetRebootOnFinish(bool value) {
  Record(std::string("SetRebootOnFinish ") + (value ? "1" : "0"));
  rebootOnFinish = value;
}
InstallState RecordingPhases::GetInstallState() { return installState; }
void RecordingPhases::SetInstallState(InstallState state) {
  Record(std::string("SetInstallState ") + StateName(state));
  installState = state;
}
void RecordingPhases::ClearInstallStateData() { Record("ClearInstallStateData"); }
void RecordingPhases::LoadProjectDatabase() { Record("LoadProjectDatabase"); }
void RecordingPhases::FreeProjectDatabase() { Record("FreeProjectDatabase"); }

void RecordingPhases::AddMainPackage(const std::string& path) {
  Record("AddMainPackage " + path);
  // Each added main package raises the count that PackageCount reports.
  ++packageCount;
}
size_t RecordingPhases::PackageCount() { return packageCount; }
void RecordingPhases::SetPackageFileFromName(size_t index) {
  Record("SetPackageFileFromName " + std::to_string(index));
}
bool RecordingPhases::VerifyPackage(size_t index) {
  return Answer("VerifyPackage " + std::to_string(index));
}
bool RecordingPhases::PreparePackages() { return Answer("PreparePackages"); }
bool RecordingPhases::LoadPackageDatabase(size_t index) {
  return Answer("LoadPackageDatabase " + std::to_string(index));
}

void RecordingPhases::SelectInitialInstallType() { Record("SelectInitialInstallType"); }
void RecordingPhases::ActivateSavedInstallType() { Record("ActivateSavedInstallType"); }
void RecordingPhases::SelectSilentSettingsFeatures() { Record("SelectSilentSettingsFeatures"); }
std::optional<std::string> RecordingPhases::MarkSelectedComponents() {
  Record("MarkSelectedComponents");
  // Returns whatever missingComponent holds, so a test can make one component report as missing.
  return missingComponent;
}
std::optional<std::string> RecordingPhases::AssignComponentPackages() {
  Record("AssignComponentPackages");
  // Only when no package is missing does the count jump to packagesAfterAssign. Otherwise it keeps
  // its value and the missing name is returned.
  if (!missingPackage) packageCount = packagesAfterAssign;
  return missingPackage;
}
void RecordingPhases::MergePackageComponents() { Record("MergePackageComponents"); }

void RecordingPhases::BuildLanguageList() { Record("BuildLanguageList"); }
void RecordingPhases::ChooseStartLanguage() { Record("ChooseStartLanguage"); }
// Unrecorded; number 12 yields "message 12".
std::string RecordingPhases::GetMessage(int number) { return "message " + std::to_string(number); }

bool RecordingPhases::LoadPlugins(size_t packageIndex) {
  return Answer("LoadPlugins " + std::to_string(packageIndex));
}
intptr_t RecordingPhases::Broadcast(uint32_t event, intptr_t param1, intptr_t /*param2*/,
                                    Delivery delivery) {
  // param2 is left out of the line. The answer is looked up by the whole line, so
  // answers["EV_QUERYREBOOT 0 first"] sets what that broadcast returns.
  const std::string line =
      EventName(event) + " " + std::to_string(param1) + " " + DeliveryName(delivery);
  Record(line);
  const auto found = answers.find(line);
  return found == answers.end() ? 0 : found->second;
}
intptr_t RecordingPhases::BroadcastByName(std::string_view name, intptr_t param1, intptr_t param2,
                                          Delivery delivery) {
  std::string line(name);
  // A zero param1 is written as 0; otherwise it is read as a C string and quoted. Called as ("X",
  // 0, 3, kToAll), this writes "X 0 3 all".
  line += param1 == 0 ? std::string(" 0") : " \"" + std::string(reinterpret_cast<const char*>(param1)) + "\"";
  line += " " + std::to_string(param2) + " " + DeliveryName(delivery);
  Record(line);
  // Named broadcasts always return 0 here.
  return 0;
}
void RecordingPhases::UnloadAllPlugins() { Record("UnloadAllPlugins"); }

bool RecordingPhases::CheckLaunchConditions() { return Answer("CheckLaunchConditions"); }
bool RecordingPhases::RunProgramsBeforeDialogs() { return Answer("RunProgramsBeforeDialogs"); }
bool RecordingPhases::RunInstallation() { return Answer("RunInstallation"); }

void RecordingPhases::SetInstallLogFile(const std::string& path) {
  Record("SetInstallLogFile " + path);
}
std::string RecordingPhases::ReadRegistryString(const std::string& keyPath, std::string_view name) {
  // Key path and value name are joined with "|" to form the key, and an absent key reads as an
  // empty string.
  const std::string key = keyPath + "|" + std::string(name);
  Record("ReadRegistryString " + key);
  const auto found = registry.find(key);
  return found == registry.end() ? std::string() : found->second;
}
// Unrecorded, and true only for paths listed in existingFiles.
bool RecordingPhases::FileExists(const std::string& path) { return existingFiles.count(path) > 0; }

size_t RecordingPhases::ActionCount() { return actionCount; }
void RecordingPhases::Rollback() { Record("Rollback"); }
void RecordingPhases::WriteResumeCommand() { Record("WriteResumeCommand"); }
void RecordingPhases::FlushIniFiles() { Record("FlushIniFiles"); }
void RecordingPhases::DestroyMainWindow() { Record("DestroyMainWindow"); }
void RecordingPhases::ErrorBox(const std::string& text) { Record("ErrorBox " + text); }
void RecordingPhases::ErrorBoxCaption(const std::string& caption, const std::string& text) {
  // Uses the same "ErrorBox" prefix as ErrorBox, with the caption and text separated by "|".
  Record("ErrorBox " + caption + "|" + text);
}

}  // namespace tessaly::test
