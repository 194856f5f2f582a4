// A double of the package phases: a package count, and each check answered from the test.
#pragma once

#include <cstddef>

#include "engine/phases/PackagePhases.h"
#include "tests/engine/phases/PhaseRecorder.h"

namespace tessaly::test {

class RecordingPackagePhases final : public PackagePhases, RecordingDouble {
 public:
  using RecordingDouble::RecordingDouble;

  size_t packageCount = 0;  // AddMainPackage adds package 0

  bool WriteUnpackerLibrary(const std::string& path) override;
  void AddMainPackage(const std::string& exePath) override;
  size_t PackageCount() override;
  void SetPackageFileFromName(size_t index) override;
  bool VerifyPackage(size_t index) override;
  bool PreparePackages() override;
  bool LoadPackageDatabase(size_t index) override;
};

}  // namespace tessaly::test
