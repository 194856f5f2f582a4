#include "engine/phases/EnginePackagePhases.h"

#include "database/XOClasses.h"
#include "engine/EngineResources.h"
#include "engine/phases/PhaseSupport.h"
#include "packages/PackageContainer.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace tessaly {

bool EnginePackagePhases::WriteUnpackerLibrary(const std::string& path) {
  const auto library = FindEngineResource("UNPACK", kRcDataResource);
  return library && host::WriteWholeFile(path, *library);
}

void EnginePackagePhases::AddMainPackage(const std::string& exePath) {
  TxoPackage& package = ProjectDatabase().Packages.Add();
  package.FullFileName = exePath;
  package.Needed = true;
}

size_t EnginePackagePhases::PackageCount() { return ProjectDatabase().Packages.Count(); }

void EnginePackagePhases::SetPackageFileFromName(size_t index) {
  TxoPackage& package = ProjectPackage(index);
  package.FullFileName = host::FullPathName(package.FileName() + ".xop");
}

bool EnginePackagePhases::VerifyPackage(size_t index) {
  return tessaly::VerifyPackage(ProjectPackage(index), window_);
}

bool EnginePackagePhases::PreparePackages() {
  return presetup_.PreparePackages(ProjectDatabase());
}

bool EnginePackagePhases::LoadPackageDatabase(size_t index) {
  return tessaly::LoadPackageDatabase(ProjectPackage(index));
}

}  // namespace tessaly
