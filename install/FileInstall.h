// File installation: the removal pass, the extraction of the packages' files with the per-file
// decision, the files taken from outside the packages, assemblies for the global assembly cache,
// and shared-file counting.
//
// One TFileStep holds the run state of the file step (counters, the remembered answer to version
// conflicts, the file in hand). Its DecideFile, FileDone and FileProgress are the unpacker's
// callbacks and serve the external pass too. Everything a file step changes goes through the action
// log, so that a failed run rolls back to the machine as it was.
//
// ExtractPackages runs on the installation's worker thread while the main thread pumps messages:
// plug-in events go through CurrentPluginEvents(), which carries them to the main thread; the action
// log, the database and the counters belong to the worker for as long as it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "database/XOClasses.h"
#include "platform/Abi.h"
#include "install/FileRules.h"
#include "packages/Cipher.h"
#include "platform/FileSystem.h"

namespace tessaly {

class TInstallActions;
class TInstallFile;
class TUninstallLog;

// The answers to EV_VERSIONCONFLICT.
enum class ConflictAnswer : int32_t {
  kKeep = 1,
  kReplace = 2,
  kKeepAll = 3,     // no more questions in this run
  kReplaceAll = 4,  // no more questions in this run
};

// Where a file step reaches beyond files and the registry. Empty members take the defaults.
struct FileStepServices {
  // Message 11 of the language file: a format with one "%s", the file or folder that could not be
  // installed. Default: an English text.
  std::function<std::string()> cannotInstallFormat;
  // Starts a program hidden with its arguments and waits for it: the exit code, -1 when it did not
  // start. Default: RunAndWait (install/ProgramRuns.h), hidden, without a working folder.
  std::function<int32_t(std::string_view program, std::string_view arguments)> runHidden;
  // AddFontResourceA. Default: the host has a font resource when the file is in place (Wine reads
  // the Fonts key and the file).
  std::function<bool(std::string_view fontFile)> addFontResource;
  // Registers a COM server. Default: RegisterServer (support/ServerRegistration.h).
  std::function<bool(std::string_view file)> registerServer;
  // A message box with its caption (the step's failures are titled "Error"). Default: the host's
  // error box.
  std::function<void(std::string_view caption, std::string_view text)> errorBox;
  // The unpacker library; empty: TempDir + "unpack.dll".
  std::string unpackerLibrary;
  // Asks where a cabinet of a set is (LocatePackage); empty: only where it was expected.
  std::function<bool(const std::string& name, std::string& folder)> locateCabinet;
};

// The services with every empty member filled with its default.
FileStepServices CompleteFileServices(FileStepServices services);
// A message format with one "%s" filled with `name`.
std::string FormatWithName(std::string_view format, std::string_view name);
// Records a registry value about to change (and its key, when it is still missing) so that rollback
// puts back what was there; neither enters the uninstall log.
void RecordRegistryValue(TInstallActions& actions, std::string_view key, std::string_view name);

class TFileStep {
 public:
  // The step works on `database` (its packages, components, variables and temporary folders),
  // records into `actions` and writes shared counters and assemblies into `log`. None is owned.
  TFileStep(TxoMainDatabase& database, TInstallActions& actions, TUninstallLog& log,
            FileStepServices services = {});
  ~TFileStep();
  TFileStep(const TFileStep&) = delete;
  TFileStep& operator=(const TFileStep&) = delete;

  // The removal pass for one component: every file matching a remove item's Dst is backed up and
  // deleted (or waits for the restart). Always true.
  bool RemoveFiles(TxoPackage& package, TxoComponent& component);
  // The extraction pass over every package, then the external pass: the step's result.
  bool ExtractPackages();

  // The unpacker's callbacks (and the external pass's): 1 extract to `outPath`, 0 skip, -1 abort.
  int32_t DecideFile(std::string_view name, int32_t size, int32_t attributes, host::FileTime date,
                     std::string& outPath);
  // 1 go on, -1 abort.
  int32_t FileDone(std::string_view name, int32_t size, int32_t attributes, std::string_view target,
                   host::FileTime date);
  // 1 go on, -1 stop.
  int32_t FileProgress(int64_t bytes);

  // Counts one more use of a shared file under "SharedDLLs", once per installation.
  void CountSharedFile(std::string_view path);

  // What the step reports and tests look at.
  const std::string& CurrentTarget() const { return currentTarget_; }
  ConflictAnswer RememberedAnswer() const { return answer_; }
  bool Failed() const { return failure_; }

 private:
  struct PerFile;

  bool ExtractPackage(TxoPackage& package);
  void ExternalPass();
  void ExternalComponent(TxoComponent& component);
  void CopyExternalPattern(const std::string& pattern);
  void CopyExternalFile(const std::string& path);
  TxoPackage* PackageOf(const TxoComponent& component) const;
  TxoFile* MatchCabinetFile(std::string_view cabinetName, std::string& sourcePath);
  // DecideFile's steps: the file in hand and its record; the item's target, and whether the file
  // is skipped (a plug-in, the item's flags, the version check); a skipped file's progress and
  // events; the target's folder and the action that puts the file in place.
  TXMLObject* Scope();  // where the items' variables are expanded: the package, else the database
  void BeginFile(std::string_view name, int32_t size, int32_t attributes, uint32_t dosDate);
  std::optional<FileTarget> ChooseTarget(const TxoFile& item, std::string_view sourcePath, int32_t size,
                                         uint32_t dosDate, bool& skip);
  int32_t SkipFile(int32_t size, const std::string& target);
  bool ShouldInstallOver(const std::string& target, std::string_view sourcePath, int32_t size,
                         uint32_t dosDate);
  int32_t PlaceFile(const std::string& target, std::string& outPath);
  int32_t Abort(std::string_view message);
  void SendProgress(int32_t filePercent);
  void ShowError(std::string_view text) const;
  std::string CannotInstall(std::string_view what) const;
  static std::string TargetProblem(TXMLObject* scope, const TxoFile& item);

  TxoMainDatabase& database_;
  TInstallActions& actions_;
  TUninstallLog& log_;
  FileStepServices services_;

  bool externalPass_ = false;
  bool failure_ = false;
  ConflictAnswer answer_ = ConflictAnswer::kKeep;
  TxoPackage* package_ = nullptr;
  TxoFile* item_ = nullptr;
  std::string currentTarget_;
  std::string lastFolder_;  // the folder of the last file placed, known to exist
  int64_t fileSize_ = 0;
  int64_t fileDone_ = 0;
  int64_t totalDone_ = 0;
  int64_t grandTotal_ = 0;
  std::unique_ptr<PerFile> file_;
  std::optional<CipherKey> key_;  // the external pass's key of encrypted files
  // The extraction pass's item lookups, one per component met.
  std::unordered_map<const TxoComponent*, std::unique_ptr<TComponentFileIndex>> indexes_;
};


}  // namespace tessaly
