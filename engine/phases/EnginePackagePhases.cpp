/*
 * Implements the package phases over the Packages list of the run's project database. Package 0 is
 * appended from the engine's own path, and further packages get their file from their name.
 * Verification uses the member window, and preparation goes through the member presetup object,
 * which is built from that window and the unpacker source.
 */
#include "engine/phases/EnginePackagePhases.h"

#include "database/XOClasses.h"
#include "engine/EngineResources.h"
#include "engine/SetupRun.h"
#include "engine/phases/PhaseSupport.h"
#include "packages/PackageContainer.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace tessaly {

bool EnginePackagePhases::WriteUnpackerLibrary(const std::string& path) {
  const auto library = FindEngineResource("UNPACK", kRcDataResource);
  // False both when the engine carries no UNPACK resource and when the write fails; a missing
  // resource skips the write.
  return library && host::WriteWholeFile(path, *library);
}

void EnginePackagePhases::AddMainPackage(const std::string& exePath) {
  TxoPackage& package = ProjectDatabase(run_).Packages.Add();
  package.FullFileName = exePath;
  package.Needed = true;
}

size_t EnginePackagePhases::PackageCount() { return ProjectDatabase(run_).Packages.Count(); }

void EnginePackagePhases::SetPackageFileFromName(size_t index) {
  TxoPackage& package = ProjectPackage(run_, index);
  package.FullFileName = host::FullPathName(package.FileName() + ".xop");
}

bool EnginePackagePhases::VerifyPackage(size_t index) {
  return tessaly::VerifyPackage(ProjectPackage(run_, index), window_);
}

bool EnginePackagePhases::PreparePackages() {
  return presetup_.PreparePackages(ProjectDatabase(run_));
}

bool EnginePackagePhases::LoadPackageDatabase(size_t index) {
  return tessaly::LoadPackageDatabase(ProjectPackage(run_, index));
}

}  // namespace tessaly
