// The engine's package phases: the package list of the project database and the unpacker library
// the engine carries. Checking and unpacking packages are not part of this build yet.
#pragma once

#include "engine/phases/PackagePhases.h"

namespace tessaly {

class EnginePackagePhases final : public PackagePhases {
 public:
  bool WriteUnpackerLibrary(const std::string& path) override;
  void AddMainPackage(const std::string& exePath) override;
  size_t PackageCount() override;
  void SetPackageFileFromName(size_t index) override;
  bool VerifyPackage(size_t index) override;
  bool PreparePackages() override;
  bool LoadPackageDatabase(size_t index) override;
};

}  // namespace tessaly
