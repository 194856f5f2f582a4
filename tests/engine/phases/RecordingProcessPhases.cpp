/*
 * Serves the process phases from public fields: the executable path, the current folder, a
 * registry map keyed "key|name", and sets of existing and changed files. Phases with side effects
 * and registry reads are logged, while path, folder and file queries are silent.
 */
#include "tests/engine/phases/RecordingProcessPhases.h"

namespace tessaly::test {

void RecordingProcessPhases::ApplyStartupSettings() { Record("ApplyStartupSettings"); }
std::string RecordingProcessPhases::ExecutablePath() { return exePath; }
void RecordingProcessPhases::PrepareProcess() { Record("PrepareProcess"); }
std::string RecordingProcessPhases::CurrentDirectory() { return currentDirectory; }
void RecordingProcessPhases::SetCurrentDirectory(const std::string& folder) {
  Record("SetCurrentDirectory " + folder);
  currentDirectory = folder;
}
std::string RecordingProcessPhases::ReadRegistryString(const std::string& keyPath,
                                                       std::string_view name) {
  const std::string key = keyPath + "|" + std::string(name);
  Record("ReadRegistryString " + key);
  const auto found = registry.find(key);
  // An absent key|name pair reads as the empty text, and it is logged all the same.
  return found == registry.end() ? std::string() : found->second;
}
bool RecordingProcessPhases::FileExists(const std::string& path) {
  return existingFiles.count(path) > 0;
}
// The key and digest are ignored: a file counts as registered when it exists and is not listed
// among the changed files.
bool RecordingProcessPhases::IsRegisteredFile(const std::string&, std::string_view, const std::string& path) {
  return existingFiles.count(path) > 0 && changedFiles.count(path) == 0;
}
void RecordingProcessPhases::FlushIniFiles() { Record("FlushIniFiles"); }

}  // namespace tessaly::test
