// What the main installation sequence asks of the rest of the engine.
//
// The sequence (MainSequence.h) owns the order of the installation: which phase comes next, which
// answers stop the run, which messages appear, and how the run is finished. Every phase itself
// belongs to another subsystem (packages, database, languages, plug-ins, launch conditions, the
// installation run, resume) and is reached through this interface, one method per call the
// sequence makes. The engine's own implementation is EnginePhases; the sequence's tests use a
// recording double. Engine flags (AbortRequested, ResumeMode, ...) are the globals of
// engine/Globals.h and are read by the sequence directly, because plug-ins change them between
// phases.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// The files in which a run interrupted for a restart saves its state inside TempDir: the database
// and the action log.
inline constexpr char kSavedDatabaseFile[] = "MainDB";
inline constexpr char kSavedActionLogFile[] = "InstallActions";

// Plug-in events sent by the sequence, with their numbers.
namespace SequenceEvent {
inline constexpr uint32_t kStart = 4;               // EV_START
inline constexpr uint32_t kFinish = 5;              // EV_FINISH
inline constexpr uint32_t kShowDialogs = 6;         // EV_SHOWDIALOGS
inline constexpr uint32_t kBeforeInstall = 8;       // EV_BEFOREINSTALL
inline constexpr uint32_t kAfterInstall = 9;        // EV_AFTERINSTALL
inline constexpr uint32_t kBeforeProcessItems = 10; // EV_BEFOREPROCESSITEMS
inline constexpr uint32_t kAfterProcessItems = 11;  // EV_AFTERPROCESSITEMS
inline constexpr uint32_t kQueryReboot = 22;        // EV_QUERYREBOOT
}  // namespace SequenceEvent

// The step code of the program runs (6) in the high word of the item events' first parameter.
inline constexpr intptr_t kProgramRunsStep = intptr_t{6} << 16;

// How a broadcast is delivered: to every plug-in, or until the first one answers non-zero.
enum class Delivery { kToAll, kUntilAnswered };

// Where an interrupted installation continues (the database's InstallState).
enum class InstallState {
  kUnknown,
  kRunAppBeforeDialogs,
  kRunAppBeforeInstall,
  kRegServers,
  kRunAppAfterInstall,
};

class SequencePhases {
 public:
  virtual ~SequencePhases() = default;

  // --- The engine's run around the sequence.
  // The process-wide switches of the run (ApplyEngineStartupSettings), before anything is read.
  virtual void ApplyStartupSettings() = 0;
  // Loads the saved database and action log from TempDir; false when they are missing or wrong.
  virtual bool LoadResumeState() = 0;
  // The database's folders for fonts, assemblies and backups inside a fresh TempDir.
  virtual void SetTemporaryFolders(const std::string& fonts, const std::string& assemblies,
                                   const std::string& backups) = 0;

  // --- Start-up of the sequence.
  // The running engine's full path (argument 0 as a Windows path).
  virtual std::string ExecutablePath() = 0;
  // The engine instance and its icon.
  virtual void PrepareProcess() = 0;
  // The hidden main window; false when it cannot be created (it has said why).
  virtual bool CreateMainWindow() = 0;
  // Writes the unpacker library carried in the engine to `path`; false when it is not carried or
  // cannot be written.
  virtual bool WriteUnpackerLibrary(const std::string& path) = 0;
  virtual std::string CurrentDirectory() = 0;
  virtual void SetCurrentDirectory(const std::string& folder) = 0;

  // --- Silent settings and variables.
  // Loads the silent-settings file (root "silentsettings"); a missing file or another root leaves
  // them empty. A file that is not well-formed raises the parser's error.
  virtual void LoadSilentSettings(const std::string& path) = 0;
  // Each silent-settings variable whose condition holds sets the database variable of its name.
  virtual void ApplySilentVariables() = 0;
  // The built-in variables, the engine's own variables, then the environment.
  virtual void InitVariables() = 0;
  virtual std::string GetVar(std::string_view name, std::string_view fallback) = 0;
  virtual void SetVar(std::string_view name, std::string_view value) = 0;
  virtual bool GetVarBool(std::string_view name, bool fallback) = 0;
  virtual void SetVarBool(std::string_view name, bool value) = 0;
  virtual std::string ExpandVars(std::string_view text) = 0;

  // --- The project database.
  virtual bool RebootOnFinish() = 0;
  virtual void SetRebootOnFinish(bool value) = 0;
  virtual InstallState GetInstallState() = 0;
  virtual void SetInstallState(InstallState state) = 0;
  virtual void ClearInstallStateData() = 0;
  // Empties the variables, then reads package 0's "main.pdb" and merges it into the database.
  // Raises decryption and parser errors.
  virtual void LoadProjectDatabase() = 0;
  // Frees the language list and the project database.
  virtual void FreeProjectDatabase() = 0;

  // --- Packages. Package 0 is the engine itself with the appended package.
  // Appends package 0 with the full file name `exePath`, needed.
  virtual void AddMainPackage(const std::string& exePath) = 0;
  virtual size_t PackageCount() = 0;
  // A further package's full file name: its name with ".xop", absolute against the current folder.
  virtual void SetPackageFileFromName(size_t index) = 0;
  virtual bool VerifyPackage(size_t index) = 0;  // false: it has shown its message
  virtual bool PreparePackages() = 0;            // every package not yet prepared
  virtual bool LoadPackageDatabase(size_t index) = 0;

  // --- Selection.
  // Neither repair nor resume: the default install type, or every top-level feature.
  virtual void SelectInitialInstallType() = 0;
  // Repair and resume: the saved install type becomes the active one, nothing else changes.
  virtual void ActivateSavedInstallType() = 0;
  // Repair: every feature named in the silent settings (and found) is selected.
  virtual void SelectSilentSettingsFeatures() = 0;
  // Marks the components the selection needs; the ID of a listed component that the database
  // lacks, when there is one.
  virtual std::optional<std::string> MarkSelectedComponents() = 0;
  // Drops unselected components, gives the rest their package and marks those packages needed,
  // then drops unneeded packages (never package 0); the name of a package the database lacks.
  virtual std::optional<std::string> AssignComponentPackages() = 0;
  // Gives each component the full content its package's own database carries for it.
  virtual void MergePackageComponents() = 0;

  // --- Languages (the language list, then the start language).
  virtual void BuildLanguageList() = 0;
  virtual void ChooseStartLanguage() = 0;
  virtual std::string GetMessage(int number) = 0;

  // --- Plug-ins.
  virtual bool LoadPlugins(size_t packageIndex) = 0;  // false: it has shown its message
  virtual intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t param2,
                             Delivery delivery) = 0;
  virtual intptr_t BroadcastByName(std::string_view name, intptr_t param1, intptr_t param2,
                                   Delivery delivery) = 0;
  virtual void UnloadAllPlugins() = 0;

  // --- Launch conditions, program runs, the installation.
  virtual bool CheckLaunchConditions() = 0;
  // The before-dialogs programs of package 0's components; false when a run failed.
  virtual bool RunProgramsBeforeDialogs() = 0;
  virtual bool RunInstallation() = 0;

  // --- Repair data, logs and files.
  // The installation log name for the run (repair mode).
  virtual void SetInstallLogFile(const std::string& path) = 0;
  // A text value read by registry path ("HKLM\\SOFTWARE\\..."); empty when missing.
  virtual std::string ReadRegistryString(const std::string& keyPath, std::string_view name) = 0;
  virtual bool FileExists(const std::string& path) = 0;

  // --- Action log and resume.
  virtual size_t ActionCount() = 0;
  // Undoes every logged action, last first. May raise.
  virtual void Rollback() = 0;
  // Schedules postponed replacements and, while a resume is pending, the resume command.
  virtual void WriteResumeCommand() = 0;

  // --- Finishing.
  virtual void FlushIniFiles() = 0;
  virtual void DestroyMainWindow() = 0;

  // --- Messages.
  // An error box with the engine's caption ("Error" while no application title is known).
  virtual void ErrorBox(const std::string& text) = 0;
  // An error box with a fixed caption.
  virtual void ErrorBoxCaption(const std::string& caption, const std::string& text) = 0;
};

}  // namespace tessaly
