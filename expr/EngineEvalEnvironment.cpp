/*
 * Serves the evaluator's questions about the installation. File, version and registry questions go
 * straight to the host and support helpers. Install type and feature selection are read from
 * whatever database the held pointer refers to at the moment of the call. Uninstall logging,
 * plug-in calls and message-box owners go through the optional services; when a service is not
 * connected, its calls record nothing, answer 0 or leave the box without an owner. The .NET check
 * combines a registry lookup of the runtime host's server with a scan of the framework installers'
 * records.
 */
#include "expr/EngineEvalEnvironment.h"

#include <vector>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "support/FileUtils.h"
#include "support/FileVersion.h"
#include "support/RegIni.h"

namespace tessaly {

namespace {

// CLSID_CorRuntimeHost, the class the runtime host's DLL (mscoree) serves.
constexpr std::string_view kRuntimeHostServerKey =
    "HKCR\\CLSID\\{E5CB7A31-7512-11D2-89CE-0080C792E5D8}\\InprocServer32";
// Where the framework installers record themselves: one "v..." key per version, with the value
// Install = 1 in it (1.1 to 3.5) or in its "Full" or "Client" sub key (4 and later).
constexpr std::string_view kFrameworkSetupKey =
    "HKLM\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP";
// Version 1.0 records itself only in the runtime's policy, by its build number.
constexpr std::string_view kFramework10PolicyKey =
    "HKLM\\SOFTWARE\\Microsoft\\.NETFramework\\policy\\v1.0";

// A missing key or value reads as the fallback 0, so it counts as not recorded; only exactly 1
// counts as an install.
bool RecordsInstall(const std::string& key) {
  return RegPathReadInteger(key, "Install", 0) == 1;
}

// Stops at the first record found. For a sub key "v4" it tries "...\NDP\v4", then
// "...\NDP\v4\Full", then "...\NDP\v4\Client".
bool FrameworkRecorded() {
  if (RegPathValueExists(kFramework10PolicyKey, "3705")) return true;
  std::vector<std::string> versions;
  RegPathEnumKeys(kFrameworkSetupKey, versions);
  for (const std::string& version : versions) {
    // The empty check comes first so that version[0] is never read on an empty name; keys not
    // starting with 'v' or 'V' are not version keys.
    if (version.empty() || (version[0] != 'v' && version[0] != 'V')) continue;
    const std::string key = std::string(kFrameworkSetupKey) + "\\" + version;
    if (RecordsInstall(key) || RecordsInstall(key + "\\Full") || RecordsInstall(key + "\\Client")) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The pointer is read through the reference on every call, so a database swapped during the run is
// seen. It may be null, which every caller here checks.
TxoMainDatabase* EngineEvalEnvironment::Database() const { return database_.get(); }

std::string EngineEvalEnvironment::ExpandVars(std::string_view text) {
  return tessaly::ExpandVars(Database(), text);
}

bool EngineEvalEnvironment::FileExists(std::string_view path) { return host::FileExists(path); }

bool EngineEvalEnvironment::DirExists(std::string_view path) { return tessaly::DirExists(path); }

std::optional<std::string> EngineEvalEnvironment::GetFileVersion(std::string_view path) {
  return tessaly::GetFileVersion(path);
}

std::optional<uint32_t> EngineEvalEnvironment::FileAge(std::string_view path) {
  // The age of a file; a folder has none.
  const auto attributes = host::FileAttributes(path);
  // A path whose attributes cannot be read, or one that names a folder, has no age.
  if (!attributes || (*attributes & host::FileAttribute::kDirectory) != 0) return std::nullopt;
  const auto time = host::LastWriteTime(path);
  if (!time) return std::nullopt;
  return host::FileTimeToLocalDosDateTime(*time);
}

int64_t EngineEvalEnvironment::FileSize(std::string_view path) { return tessaly::FileSize(path); }

bool EngineEvalEnvironment::MoveFile(std::string_view from, std::string_view to) {
  return host::MoveFile(from, to);
}

// With no log connected, the moved file is simply not recorded.
void EngineEvalEnvironment::LogInstalledFile(std::string_view path) {
  if (uninstallLog_ != nullptr) uninstallLog_->WriteEntry(kUninstallCopyFiles, path, "");
}

bool EngineEvalEnvironment::RegPathKeyExists(std::string_view path) {
  return tessaly::RegPathKeyExists(path);
}

bool EngineEvalEnvironment::RegPathValueExists(std::string_view path, std::string_view name) {
  return tessaly::RegPathValueExists(path, name);
}

std::string EngineEvalEnvironment::RegPathReadText(std::string_view path, std::string_view name,
                                                   std::string_view fallback) {
  return tessaly::RegPathReadText(path, name, fallback);
}

// Gives an empty ID both when there is no database and when no install type is active.
std::string EngineEvalEnvironment::ActiveInstallType() {
  const TxoMainDatabase* database = Database();
  if (database == nullptr || database->InstallTypes.Active == nullptr) return {};
  return database->InstallTypes.Active->ID();
}

bool EngineEvalEnvironment::FeatureEnabled(std::string_view featureId) {
  const TxoMainDatabase* database = Database();
  if (database == nullptr) return false;
  for (const TxoFeature& feature : database->Features) {
    // A feature with the right ID that is unselected or whose condition fails does not end the
    // search; a later feature with the same ID can still match.
    if (host::AnsiSameText(feature.ID(), featureId) && feature.Selected && feature.CheckCondition()) {
      return true;
    }
  }
  return false;
}

bool EngineEvalEnvironment::DotNetInstalled() {
  // An empty default value, which includes a missing server key, answers false without scanning
  // the framework keys, because && short-circuits.
  return !tessaly::RegPathReadText(kRuntimeHostServerKey, "", "").empty() && FrameworkRecorded();
}

int EngineEvalEnvironment::ShowMessageBox(std::string_view caption, std::string_view text,
                                          uint32_t style) {
  // Without a plug-in host, the owner is 0 and the box has no owner window.
  const host::WindowHandle owner = plugins_ != nullptr ? plugins_->ActiveWindow() : 0;
  return host::MessageBox(owner, text, caption, style);
}

intptr_t EngineEvalEnvironment::SendCalcFunction(void* plugin, intptr_t record) {
  // Without a host the answer is 0, which the evaluator treats as no result.
  return plugins_ != nullptr ? plugins_->SendCalcFunction(plugin, record) : 0;
}

void EngineEvalEnvironment::FreePluginMemory(intptr_t block) {
  // Without a host, SendCalcFunction never returned a block, so there is nothing to free.
  if (plugins_ != nullptr) plugins_->FreeMemory(block);
}

}  // namespace tessaly
