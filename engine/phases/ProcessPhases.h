// The sequence's view of the process it runs in: its own path, its start-up settings, its current
// folder, and the few machine reads and writes that belong to no other subsystem.
#pragma once

#include <string>
#include <string_view>

namespace tessaly {

class ProcessPhases {
 public:
  // The process-wide switches of the run (ApplyEngineStartupSettings), before anything is read.
  virtual void ApplyStartupSettings() = 0;
  // The running engine's full path (argument 0 as a Windows path).
  virtual std::string ExecutablePath() = 0;
  // The engine instance and its icon.
  virtual void PrepareProcess() = 0;
  virtual std::string CurrentDirectory() = 0;
  virtual void SetCurrentDirectory(const std::string& folder) = 0;
  // A text value read by registry path ("HKLM\\SOFTWARE\\..."); empty when missing.
  virtual std::string ReadRegistryString(const std::string& keyPath, std::string_view name) = 0;
  virtual bool FileExists(const std::string& path) = 0;
  // Whether the file at `path` holds the bytes whose digest the registration `key` keeps under
  // `digestValue`: a state file the engine wrote, not one somebody put in its place.
  virtual bool IsRegisteredFile(const std::string& key, std::string_view digestValue, const std::string& path) = 0;
  // Writes every INI file the run changed.
  virtual void FlushIniFiles() = 0;

 protected:
  // Its implementations are held by value and never deleted through the interface.
  ~ProcessPhases() = default;
};

}  // namespace tessaly
