// The sequence's view of resume after a restart: the saved state, where the interrupted run stood,
// and the command that continues it.
#pragma once

namespace tessaly {

// The files in which a run interrupted for a restart saves its state inside TempDir: the database
// and the action log.
inline constexpr char kSavedDatabaseFile[] = "MainDB";
inline constexpr char kSavedActionLogFile[] = "InstallActions";

// Where an interrupted installation continues (the database's InstallState).
enum class InstallState {
  kUnknown,
  kRunAppBeforeDialogs,
  kRunAppBeforeInstall,
  kRegServers,
  kRunAppAfterInstall,
};

class ResumePhases {
 public:
  // Loads the saved database and action log from TempDir; false when they are missing or wrong.
  virtual bool LoadResumeState() = 0;
  virtual InstallState GetInstallState() = 0;
  virtual void SetInstallState(InstallState state) = 0;
  virtual void ClearInstallStateData() = 0;
  // Schedules postponed replacements and, while a resume is pending, the resume command.
  virtual void WriteResumeCommand() = 0;

 protected:
  // Its implementations are held by value and never deleted through the interface.
  ~ResumePhases() = default;
};

}  // namespace tessaly
