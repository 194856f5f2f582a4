// A double of the process phases: a fixed executable path, a current folder it remembers, a
// registry and files the test fills.
#pragma once

#include <map>
#include <set>
#include <string>

#include "engine/phases/ProcessPhases.h"
#include "tests/engine/phases/PhaseRecorder.h"

namespace tessaly::test {

class RecordingProcessPhases final : public ProcessPhases, RecordingDouble {
 public:
  using RecordingDouble::RecordingDouble;

  std::string exePath = "C:\\Setup\\setup.exe";
  std::string currentDirectory = "C:\\Work";
  std::map<std::string, std::string> registry;  // "key|name" -> value
  std::set<std::string> existingFiles;
  std::set<std::string> changedFiles;  // exist, but not as the registration recorded them

  void ApplyStartupSettings() override;
  std::string ExecutablePath() override;
  void PrepareProcess() override;
  std::string CurrentDirectory() override;
  void SetCurrentDirectory(const std::string& folder) override;
  std::string ReadRegistryString(const std::string& keyPath, std::string_view name) override;
  bool FileExists(const std::string& path) override;
  bool IsRegisteredFile(const std::string& key, std::string_view digestValue, const std::string& path) override;
  void FlushIniFiles() override;
};

}  // namespace tessaly::test
