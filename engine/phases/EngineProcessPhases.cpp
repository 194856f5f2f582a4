/*
 * Implements the process phases as thin calls into the host layer, the registry and INI helpers
 * and the global run state. PrepareProcess records the process module and main icon in
 * gRun.context, where the windows made later find them.
 */
#include "engine/phases/EngineProcessPhases.h"

#include <optional>

#include "engine/EngineResources.h"
#include "engine/StartupSettings.h"
#include "install/Uninstaller.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/Path.h"
#include "support/RegIni.h"
#include "support/RunState.h"

namespace tessaly {

void EngineProcessPhases::ApplyStartupSettings() { ApplyEngineStartupSettings(); }

std::string EngineProcessPhases::ExecutablePath() { return commandLine_.Param(0); }

// The icon resource itself stands for the icon's handle: the host draws no icons, and the bytes
// live as long as the program.
void EngineProcessPhases::PrepareProcess() {
  gRun.context.EngineInstance = host::ProcessModule();
  const auto icon = FindEngineResource("MAINICON", kGroupIconResource);
  // Without a MAINICON resource the icon is 0.
  gRun.context.MainIcon = icon ? reinterpret_cast<host::IconHandle>(icon->data()) : 0;
}

std::string EngineProcessPhases::CurrentDirectory() { return host::CurrentDirectory(); }

void EngineProcessPhases::SetCurrentDirectory(const std::string& folder) {
  host::SetCurrentDirectory(folder);
}

std::string EngineProcessPhases::ReadRegistryString(const std::string& keyPath,
                                                    std::string_view name) {
  // The empty fallback makes a missing key or value look the same as an empty value.
  return RegPathReadText(keyPath, name, "");
}

bool EngineProcessPhases::FileExists(const std::string& path) { return host::FileExists(path); }

bool EngineProcessPhases::IsRegisteredFile(const std::string& key, std::string_view digestValue,
                                           const std::string& path) {
  const std::optional<std::string> bytes = host::ReadWholeFile(path);
  // A missing or unreadable file counts as not registered; the digest is compared only when the
  // whole file was read.
  return bytes && MatchesRegisteredDigest(key, digestValue, *bytes);
}

void EngineProcessPhases::FlushIniFiles() { IniFlushAll(); }

}  // namespace tessaly
