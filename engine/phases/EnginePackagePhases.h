// The engine's package phases: the package list of the project database, the unpacker library the
// engine carries, and the packages' verification and preparation with the engine's windows.
#pragma once

#include "engine/phases/PackagePhases.h"
#include "packages/Presetup.h"
#include "ui/PresetupWindow.h"

namespace tessaly {

class SetupRun;

class EnginePackagePhases final : public PackagePhases {
 public:
  explicit EnginePackagePhases(SetupRun& run) : run_(run) {}

  bool WriteUnpackerLibrary(const std::string& path) override;
  void AddMainPackage(const std::string& exePath) override;
  size_t PackageCount() override;
  void SetPackageFileFromName(size_t index) override;
  bool VerifyPackage(size_t index) override;
  bool PreparePackages() override;
  bool LoadPackageDatabase(size_t index) override;

 private:
  SetupRun& run_;
  ui::PresetupWindow window_;
  UnpackerPresetupSource source_;
  Presetup presetup_{window_, source_};
};

}  // namespace tessaly
