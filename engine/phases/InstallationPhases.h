// The sequence's view of the installation run: the programs before the dialogs, the installation
// itself, and the action log that undoes a failed run.
#pragma once

#include <cstddef>
#include <string>

namespace tessaly {

class InstallationPhases {
 public:
  // The before-dialogs programs of package 0's components; false when a run failed.
  virtual bool RunProgramsBeforeDialogs() = 0;
  virtual bool RunInstallation() = 0;
  // The installation log name for the run (repair mode).
  virtual void SetInstallLogFile(const std::string& path) = 0;
  virtual size_t ActionCount() = 0;
  // Undoes every logged action, last first. May raise.
  virtual void Rollback() = 0;

 protected:
  // Its implementations are held by value and never deleted through the interface.
  ~InstallationPhases() = default;
};

}  // namespace tessaly
