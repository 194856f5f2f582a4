/*
 * Logs each package phase. Checks answer from the recorder's results, keyed by their line with the
 * index, e.g. "VerifyPackage 0". AddMainPackage raises the count that PackageCount returns; the
 * database double can later overwrite it.
 */
#include "tests/engine/phases/RecordingPackagePhases.h"

#include <string>

namespace tessaly::test {

bool RecordingPackagePhases::WriteUnpackerLibrary(const std::string& path) {
  return Answer("WriteUnpackerLibrary " + path);
}
void RecordingPackagePhases::AddMainPackage(const std::string& path) {
  Record("AddMainPackage " + path);
  ++packageCount;
}
size_t RecordingPackagePhases::PackageCount() { return packageCount; }
void RecordingPackagePhases::SetPackageFileFromName(size_t index) {
  Record("SetPackageFileFromName " + std::to_string(index));
}
bool RecordingPackagePhases::VerifyPackage(size_t index) {
  return Answer("VerifyPackage " + std::to_string(index));
}
bool RecordingPackagePhases::PreparePackages() { return Answer("PreparePackages"); }
bool RecordingPackagePhases::LoadPackageDatabase(size_t index) {
  return Answer("LoadPackageDatabase " + std::to_string(index));
}

}  // namespace tessaly::test
