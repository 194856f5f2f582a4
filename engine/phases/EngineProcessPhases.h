// The engine's process phases: its path from the command line, its start-up settings, the current
// folder, and the registry, file and INI access through the host layer.
#pragma once

#include "engine/CommandLine.h"
#include "engine/phases/ProcessPhases.h"

namespace tessaly {

class EngineProcessPhases final : public ProcessPhases {
 public:
  // The engine's command line; its argument 0 is the running engine as a Windows path.
  explicit EngineProcessPhases(const CommandLine& commandLine) : commandLine_(commandLine) {}

  void ApplyStartupSettings() override;
  std::string ExecutablePath() override;
  void PrepareProcess() override;
  std::string CurrentDirectory() override;
  void SetCurrentDirectory(const std::string& folder) override;
  std::string ReadRegistryString(const std::string& keyPath, std::string_view name) override;
  bool FileExists(const std::string& path) override;
  bool IsRegisteredFile(const std::string& key, std::string_view digestValue, const std::string& path) override;
  void FlushIniFiles() override;

 private:
  const CommandLine& commandLine_;
};

}  // namespace tessaly
