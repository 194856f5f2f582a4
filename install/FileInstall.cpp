#include "install/FileInstall.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "database/Variables.h"
#include "tessaly/plugin.h"
#include "install/Actions.h"
#include "install/FileRegistration.h"
#include "install/ProgramRuns.h"
#include "install/StepSupport.h"
#include "install/UninstallLog.h"
#include "packages/Encryption.h"
#include "packages/PackageContainer.h"
#include "packages/TxoUnpacker.h"
#include "platform/AtomicFile.h"
#include "platform/Codepage.h"
#include "platform/LastError.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/WindowsConstants.h"
#include "support/FileCopy.h"
#include "support/FileFinder.h"
#include "support/FileNames.h"
#include "support/FileUtils.h"
#include "support/FileVersion.h"
#include "support/PluginEvents.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "support/ServerRegistration.h"
#include "support/SetupLog.h"
#include "support/UniqueName.h"

namespace tessaly {

namespace {

constexpr char kSharedDllsKey[] = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs\\";
constexpr char kGacPrefix[] = "%GAC%\\";
constexpr char kGacUtil[] = "gacutil.exe";
constexpr char kAssemblyReference[] = " OPAQUE \"%AppID%\" \"%AppName%\"";
constexpr char kDefaultCannotInstall[] = "Cannot install \"%s\".";

intptr_t ItemParam(int kind, bool skipped = false) {
  return (intptr_t{kind} << 16) | (skipped ? 1 : 0);
}

// Every name below the drive is one Windows can create.
bool IsCreatablePath(std::string_view path) {
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return true;  // judged by the host layer
  for (size_t start = 3; start < path.size();) {
    const size_t end = std::min(path.find('\\', start), path.size());
    if (end > start && !IsWindowsFileName(path.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

intptr_t RecordParam(const TessalyFileItem& record) { return reinterpret_cast<intptr_t>(&record); }

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && host::AnsiSameText(text.substr(0, prefix.size()), prefix);
}

int32_t Percent(int64_t done, int64_t whole) {
  if (whole <= 0) return done > 0 || whole == 0 ? 100 : 0;
  const int64_t percent = (done * 100 + whole / 2) / whole;
  return static_cast<int32_t>(percent > 100 ? 100 : percent);
}

// Started and waited for as every other program the engine runs, so that the thread's messages
// are pumped meanwhile and a shutdown that stops the waits ends this one too.
int32_t RunHiddenOnHost(std::string_view program, std::string_view arguments) {
  return RunAndWait(0, program, arguments, host::SW_HIDE, "");
}

void HostErrorBox(std::string_view caption, std::string_view text) {
  host::MessageBox(gRun.ui.MsgBoxOwner, text, caption,
                   gRun.ui.MsgBoxExtraFlags | host::MB_TASKMODAL | host::MB_ICONERROR);
}

}  // namespace

FileStepServices CompleteFileServices(FileStepServices services) {
  if (!services.cannotInstallFormat) services.cannotInstallFormat = [] { return std::string(kDefaultCannotInstall); };
  if (!services.runHidden) services.runHidden = RunHiddenOnHost;
  if (!services.addFontResource) {
    services.addFontResource = [](std::string_view file) { return host::FileExists(file); };
  }
  if (!services.registerServer) services.registerServer = RegisterServer;
  if (!services.errorBox) services.errorBox = HostErrorBox;
  return services;
}

std::string FormatWithName(std::string_view format, std::string_view name) {
  std::string text(format);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

void RecordRegistryValue(TInstallActions& actions, std::string_view key, std::string_view name) {
  // The key and the value come back as they were on rollback; the uninstaller undoes shared counts
  // and fonts by their own sections, so neither enters the uninstall log's registry lists.
  const size_t before = actions.Count();
  actions.ForceRegKey(key, true);
  for (size_t i = before; i < actions.Count(); ++i) {
    static_cast<TInstallAction&>(actions.Items(i)).Log = false;
  }
  auto& value = actions.AddAction<TInstallReg>();
  value.Key = std::string(key);
  value.Param = std::string(name);
  value.Log = false;
  const bool existed = RegPathValueExists(key, name);
  if (existed) {
    value.SetOldValue(RegPathValueType(key, name),
                      RegPathReadBinary(key, name).value_or(std::string()));
  }
  // The caller changes the value next; on Windows that reaches the machine at once.
  actions.WriteAhead(existed);
}

// What the step knows of the file in hand, from DecideFile to FileDone.
struct TFileStep::PerFile {
  bool targetExisted = false;
  std::string targetHostPath;  // what the target resolved to when it was looked at
  bool directoryEntry = false;
  bool assembly = false;
  bool itemTaken = false;
  TxoFlags flags;
  std::optional<TFileInfoView> info;
  std::string displayName;
  std::string recordName;
  TessalyFileItem record{};
};

TFileStep::TFileStep(TxoMainDatabase& database, TInstallActions& actions, TUninstallLog& log,
                     FileStepServices services)
    : database_(database),
      actions_(actions),
      log_(log),
      services_(CompleteFileServices(std::move(services))),
      file_(std::make_unique<PerFile>()) {}

TFileStep::~TFileStep() = default;

void TFileStep::ShowError(std::string_view text) const { CompleteServices(actions_.Services).showError(text); }

// Why a file item gives no target path, in words an author can act on; empty when no reason is
// known.
std::string TFileStep::TargetProblem(TXMLObject* scope, const TxoFile& item) {
  if (item.Dst.empty()) return " The file item has no destination (dst).";
  const std::string expanded = ExpandVars(scope, item.Dst);
  const size_t percent = expanded.find('%');
  const size_t closing = percent == std::string::npos ? percent : expanded.find('%', percent + 1);
  if (closing != std::string::npos) {
    return " Its destination \"" + expanded + "\" is no full path: " +
           expanded.substr(percent, closing - percent + 1) + " names no variable.";
  }
  return " Its destination \"" + expanded + "\" is no full path.";
}

std::string TFileStep::CannotInstall(std::string_view what) const {
  return FormatWithName(services_.cannotInstallFormat(), what);
}

int32_t TFileStep::Abort(std::string_view message) {
  ShowError(message);
  gRun.flags.AbortRequested = true;
  return kUnpackStop;
}

void TFileStep::SendProgress(int32_t filePercent) {
  CurrentPluginEvents().Broadcast(EV_FILEINSTALLPROGRESS, filePercent, Percent(totalDone_, grandTotal_),
                                  true);
}

// --- The removal pass ---

bool TFileStep::RemoveFiles(TxoPackage& package, TxoComponent& component) {
  for (size_t i = 0; i < component.Files.Count(); ++i) {
    TxoFile& item = component.Files.Items(i);
    if (item.Action != TxoAction::acRemove) continue;
    if (!ItemConditionHolds(item, [&] { return NamedItem("the file item", item.Dst); })) continue;
    const std::string pattern = ExpandVars(&package, item.Dst);
    if (pattern.size() < 3 || pattern[1] != ':' || pattern[2] != '\\') continue;
    // The matches are gathered before any is deleted, so the search never reads a changing folder.
    std::vector<TSearchRecEx> matches;
    TSearchRecEx rec;
    if (FindFirstEx(pattern, 0, host::FileAttribute::kDirectory | kVolumeIdAttribute, rec)) {
      do {
        TSearchRecEx found;
        found.Time = rec.Time;
        found.Size = rec.Size;
        found.Attr = rec.Attr;
        found.FullName = rec.FullName;
        matches.push_back(std::move(found));
      } while (FindNextEx(rec));
    }
    FindCloseEx(rec);
    for (const TSearchRecEx& match : matches) {
      const TessalyFileItem record{reinterpret_cast<tessaly_address_t>(match.FullName.c_str()),
                                   static_cast<int32_t>(match.Size), match.Time,
                                   static_cast<int32_t>(match.Attr), TESSALY_FILE_ITEM_REMOVE};
      if (CurrentPluginEvents().Broadcast(EV_BEFOREPROCESSITEM, ItemParam(TESSALY_ITEM_FILES),
                                          RecordParam(record), false) != 0) {
        continue;
      }
      actions_.AddFile(match.FullName, item.Flags, true);
      CurrentPluginEvents().Broadcast(EV_AFTERPROCESSITEM, ItemParam(TESSALY_ITEM_FILES),
                                      RecordParam(record), true);
    }
  }
  return true;
}

// --- The extraction pass ---

bool TFileStep::ExtractPackages() {
  grandTotal_ = 0;
  for (size_t i = 0; i < database_.Packages.Count(); ++i) {
    const TxoPackage& package = database_.Packages.Items(i);
    grandTotal_ += int64_t{package.PresetupSize} + int64_t{package.DataSize};
  }
  totalDone_ = fileSize_ = fileDone_ = 0;
  answer_ = ConflictAnswer::kKeep;
  failure_ = false;
  currentTarget_.clear();
  lastFolder_.clear();

  bool succeeded = true;
  for (size_t i = 0; i < database_.Packages.Count() && succeeded; ++i) {
    succeeded = ExtractPackage(database_.Packages.Items(i));
  }
  if (succeeded && !gRun.flags.AbortRequested) {
    ExternalPass();
    succeeded = !failure_;
  }
  // New files are written without a flush each (PlaceFile): before the step may succeed they all
  // go to the disk at once. A failed step leaves them to the rollback.
  const host::Status flushed = host::FlushWrittenFiles();
  if (succeeded && !gRun.flags.AbortRequested && !flushed) {
    services_.errorBox("Error", flushed.message());
    return false;
  }
  if (!succeeded && !gRun.flags.AbortRequested) {
    // Cleared as each file was handed to the unpacker: what is left is the unpacker's reason.
    const ErrorReason reason(host::LastErrorText());
    services_.errorBox("Error", CannotInstall(currentTarget_));
  }
  return succeeded && !gRun.flags.AbortRequested;
}

bool TFileStep::ExtractPackage(TxoPackage& package) {
  package_ = &package;
  externalPass_ = false;
  currentTarget_ = package.FullFileName;
  const bool scrambled = (package.Flags & 1) == 1;
  std::unique_ptr<TxoUnpacker> unpacker =
      services_.unpackerLibrary.empty()
          ? std::make_unique<TxoUnpacker>(package.FullFileName, scrambled)
          : std::make_unique<TxoUnpacker>(package.FullFileName, scrambled, services_.unpackerLibrary);
  if (PasswordRequired(GetVar(&database_, "PswCheckHash", ""))) unpacker->SetPassword(database_.Password);
  if (services_.locateCabinet) unpacker->SetCabinetLocator(services_.locateCabinet);
  const bool extracted = unpacker->Enumerate(
      [this](std::string_view name, int32_t size, int32_t attributes, host::FileTime date,
             std::string& outPath) { return DecideFile(name, size, attributes, date, outPath); },
      [this](std::string_view name, int32_t size, int32_t attributes, host::FileTime date,
             std::string_view path) { return FileDone(name, size, attributes, path, date); },
      [this](std::string_view, std::string_view, int32_t, int32_t chunk, int32_t) {
        return FileProgress(chunk);
      });
  // A cabinet that is missing or damaged is named, even when giving up on it stopped the run (the
  // plug-ins' answer that nobody knows where it is asks for the abort).
  if (!extracted && unpacker->LastCabinetFailure() != CabinetFailure::kNone) {
    const std::string& cabinet = unpacker->FailedCabinet();
    ShowError(unpacker->LastCabinetFailure() == CabinetFailure::kMissing
                  ? PackageNotFoundText(ExtractFileName(cabinet))
                  : PackageDamagedText(cabinet));
    gRun.flags.AbortRequested = true;
  }
  return extracted;
}

TxoFile* TFileStep::MatchCabinetFile(std::string_view cabinetName, std::string& sourcePath) {
  const std::optional<CabinetFileName> parts = SplitCabinetName(cabinetName);
  if (!parts) return nullptr;
  const TxoComponent* component = database_.Components.FindByID(parts->componentId);
  if (component == nullptr) return nullptr;
  std::unique_ptr<TComponentFileIndex>& index = indexes_[component];
  if (!index) index = std::make_unique<TComponentFileIndex>(*component);
  sourcePath = parts->relativePath;
  return index->Match(parts->relativePath);
}

int32_t TFileStep::DecideFile(std::string_view name, int32_t size, int32_t attributes,
                              host::FileTime date, std::string& outPath) {
  // A cabinet's file comes with its DOS time: it is not converted back.
  const std::optional<uint32_t> announced = externalPass_ ? std::nullopt : TxoUnpacker::AnnouncedDosDateTime();
  const uint32_t dosDate = date == 0 ? 0 : announced ? *announced : host::FileTimeToLocalDosDateTime(date);
  BeginFile(name, size, attributes, dosDate);
  std::string sourcePath(name);
  TxoFile* item = externalPass_ ? item_ : MatchCabinetFile(name, sourcePath);
  bool skip = true;
  std::string target;
  // The item's condition held when it was chosen for this file (MatchCabinetFile, ExternalComponent).
  if (item != nullptr) {
    const std::optional<FileTarget> placed = ChooseTarget(*item, sourcePath, size, dosDate, skip);
    if (!placed) return Abort(CannotInstall(name) + TargetProblem(Scope(), *item));
    target = placed->path;
  }
  if (!file_->directoryEntry) {
    CurrentPluginEvents().Broadcast(EV_PROCESSITEM, ItemParam(TESSALY_ITEM_FILES, skip),
                                    RecordParam(file_->record), true);
  }
  if (skip) return SkipFile(size, target);
  return PlaceFile(target, outPath);
}

TXMLObject* TFileStep::Scope() {
  return package_ != nullptr ? static_cast<TXMLObject*>(package_) : &database_;
}

void TFileStep::BeginFile(std::string_view name, int32_t size, int32_t attributes, uint32_t dosDate) {
  PerFile& file = *file_;
  file = PerFile{};
  if (!externalPass_ && package_ != nullptr && name.size() > kDataFolderPrefix.size()) {
    file.info = package_->FileInfos.FindInfo(name.substr(kDataFolderPrefix.size()));
  }
  fileSize_ = size;
  fileDone_ = 0;
  SendProgress(0);

  file.recordName = ExtractFileName(name);
  file.record = {reinterpret_cast<tessaly_address_t>(file.recordName.c_str()), size, dosDate, attributes,
                 TESSALY_FILE_ITEM_INSTALL};
}

std::optional<FileTarget> TFileStep::ChooseTarget(const TxoFile& item, std::string_view sourcePath,
                                                  int32_t size, uint32_t dosDate, bool& skip) {
  PerFile& file = *file_;
  TXMLObject* scope = Scope();
  file.itemTaken = true;
  file.flags = item.Flags;
  std::optional<FileTarget> placed = FileTargetFor(scope, item, sourcePath);
  if (!placed) return std::nullopt;
  if (placed->displayName == ".") {
    // A folder entry: the folder is made below, and nothing is extracted.
    file.directoryEntry = true;
    skip = false;
  } else {
    skip = CurrentPluginEvents().Broadcast(EV_BEFOREPROCESSITEM, ItemParam(TESSALY_ITEM_FILES),
                                           RecordParam(file.record), false) != 0;
    if (CurrentPluginEvents().Reaches()) {
      placed = FileTargetFor(scope, item, sourcePath);  // a plug-in may have changed variables
      if (!placed) return std::nullopt;
    }
    file.recordName = placed->path;
    file.record.fileName = reinterpret_cast<tessaly_address_t>(file.recordName.c_str());
    const char* why = skip ? "skipped: a plug-in took it over" : "installed";
    if (host::FileExists(placed->path, file.targetHostPath)) {
      file.targetExisted = true;
      if (!skip && file.flags.Has(TxoFlag::flDontOverwrite)) why = "kept: it exists (dont_overwrite)";
      skip = skip || file.flags.Has(TxoFlag::flDontOverwrite);
      if (!skip && !file.flags.Has(TxoFlag::flNoVersion)) {
        skip = !ShouldInstallOver(placed->path, sourcePath, size, dosDate);
        why = skip ? "kept: the installed file is newer or the same" : "installed over an older file";
      }
    }
    LogItem("file \"" + placed->path + "\"", why);
  }
  file.displayName = placed->displayName;
  return placed;
}

int32_t TFileStep::SkipFile(int32_t size, const std::string& target) {
  fileDone_ = size;
  totalDone_ += size;
  SendProgress(Percent(fileDone_, fileSize_));
  if (file_->flags.Has(TxoFlag::flShared)) CountSharedFile(target);
  if (file_->itemTaken) {
    CurrentPluginEvents().Broadcast(EV_AFTERPROCESSITEM, ItemParam(TESSALY_ITEM_FILES),
                                    RecordParam(file_->record), true);
  }
  return kUnpackSkip;
}

int32_t TFileStep::PlaceFile(const std::string& placedTarget, std::string& outPath) {
  PerFile& file = *file_;
  std::string target = placedTarget;
  if (StartsWithText(target, kGacPrefix)) {
    const std::string gacFolder = AddBackslash(database_.TempGACPath);
    if (gacFolder.empty() || !ForceDirectories(gacFolder)) return Abort(CannotInstall(file.displayName));
    target = gacFolder + UniqueName(gacFolder, "", "", true) + "\\" + file.displayName;
    file.assembly = true;
  }
  currentTarget_ = target;
  // A name Windows could not hold (a control character, "|", a device name) would make a file no
  // Windows program can open, and the uninstaller could not name it either.
  if (!IsCreatablePath(target)) return Abort(CannotInstall(file.displayName));
  // Files of a package come folder by folder: a folder made or found for the file before is not
  // looked up again.
  const std::string folder = ExtractFilePath(target);
  bool folderMade = false;
  if (folder != lastFolder_) {
    if (!host::DirectoryExists(folder)) {
      folderMade = true;
      host::ClearLastError();
      actions_.ForceFolder(folder, !file.flags.Has(TxoFlag::flDontLog) && !file.assembly);
      if (!host::DirectoryExists(folder)) {
        const ErrorReason reason(host::LastErrorText());
        return Abort(CannotInstall(file.displayName) + " The folder \"" + folder + "\" cannot be created.");
      }
    }
    lastFolder_ = folder;
  }
  if (file.directoryEntry) return kUnpackSkip;

  if (file.flags.Has(TxoFlag::flRegFont)) {
    // The font waits in the engine's folder for the font step, which puts it in place.
    const std::string fontsFolder = AddBackslash(database_.TempFontsPath);
    if (fontsFolder.empty() || !ForceDirectories(fontsFolder)) return Abort(CannotInstall(file.displayName));
    auto& font = actions_.AddAction<TInstallFile>();
    font.SetFileName(target);
    font.TmpFileName = fontsFolder + ExtractFileName(target);
    font.IsFont = true;
    font.FontName = file.info ? std::string(file.info->FontName) : std::string();
    font.Log = !file.flags.Has(TxoFlag::flDontLog);
    // This action only carries the font to the font step; the file action that InstallFont makes
    // there backs up, restores and logs the target. Marked as existing, its own rollback leaves the
    // target and its font value to that action, instead of deleting what was there before.
    font.Existed = true;
    outPath = font.TmpFileName;
    return kUnpackExtract;
  }
  // The target was looked at when the file was decided; unless a plug-in had its turn since, or
  // the file goes elsewhere, that answer still holds.
  std::optional<bool> existed;
  if (!file.assembly && !CurrentPluginEvents().Reaches()) existed = file.targetExisted;
  host::ClearLastError();
  TInstallFile& action = actions_.AddFile(target, file.flags, true, existed);
  // Without a backup the original stays, and the new file must not take its place either.
  if (action.BackupFailed || (action.ReplacePending && action.TmpFileName.empty())) {
    const ErrorReason reason(host::LastErrorText());
    return Abort(CannotInstall(file.displayName));
  }
  outPath = action.ReplacePending ? action.TmpFileName : target;
  // Durability. Where nothing stood, no user's data is at stake, and the journal already holds the
  // new file's record (AddFile wrote it): the unpacker creates the file exclusively at its name and
  // it is not flushed on its own, but with all the others at the end of the step, before the run
  // can report success. A kill at any instant leaves at most a short new file that the journal's
  // record removes. A file that replaces one of the user's still goes through a temporary name,
  // after its backup and record are on the disk, and is flushed before it takes the old one's place.
  // What a power loss in the middle of the step can leave is a new file whose record had not yet
  // reached the disk (records of new files are written, not flushed): never a damaged old one.
  if (!action.Existed && !action.ReplacePending && outPath == target) TxoUnpacker::WriteInPlace();
  // A new file whose folder was there when its name was resolved resolves the same now, unless a
  // plug-in had its turn since: the unpacker takes that answer instead of resolving it again.
  if (existed.has_value() && !*existed && !folderMade && outPath == placedTarget && !file.targetHostPath.empty()) {
    TxoUnpacker::UseOutputHostPath(file.targetHostPath);
  }
  // Whatever failed on the way here was answered; a failure from now on is the unpacker's.
  host::ClearLastError();
  return kUnpackExtract;
}

bool TFileStep::ShouldInstallOver(const std::string& target, std::string_view sourcePath, int32_t size,
                                  uint32_t dosDate) {
  std::string version;
  if (externalPass_) {
    version = GetFileVersion(sourcePath).value_or(std::string());
  } else if (file_->info) {
    version = file_->info->Version;
  }
  if (IsTargetNewer(version, target, dosDate)) {
    if (file_->flags.Has(TxoFlag::flDontAsk)) return false;
    if (answer_ != ConflictAnswer::kKeepAll && answer_ != ConflictAnswer::kReplaceAll) {
      const intptr_t answer = CurrentPluginEvents().Broadcast(
          EV_VERSIONCONFLICT, reinterpret_cast<intptr_t>(target.c_str()), 0, false);
      if (answer >= static_cast<intptr_t>(ConflictAnswer::kKeep) &&
          answer <= static_cast<intptr_t>(ConflictAnswer::kReplaceAll)) {
        answer_ = static_cast<ConflictAnswer>(answer);
      }
    }
    return answer_ == ConflictAnswer::kReplace || answer_ == ConflictAnswer::kReplaceAll;
  }
  if (IsTargetSame(version, target, dosDate) && FileSize(target) == size) return gRun.flags.RepairMode;
  return true;
}

int32_t TFileStep::FileDone(std::string_view, int32_t, int32_t, std::string_view,
                            host::FileTime) {
  const PerFile& file = *file_;
  // The host layer's index of the folder already has the new name: the unpacker tells it of each
  // file it writes, and the external pass copies through the layer.
  if (file.assembly) {
    const std::string gacUtil =
        database_.Packages.Count() > 0 ? AddBackslash(database_.Packages.Items(0).TempPath) + kGacUtil : kGacUtil;
    const std::string reference = ExpandVars(&database_, kAssemblyReference);
    if (services_.runHidden(gacUtil, "/ir \"" + currentTarget_ + "\"" + reference) != 0) {
      return Abort("Cannot register assembly " + file.displayName);
    }
    if (!file.flags.Has(TxoFlag::flDontLog)) {
      std::string entry = ChangeFileExt(file.displayName, "");
      if (file.info && !file.info->AssemblyData.empty()) entry += "," + std::string(file.info->AssemblyData);
      log_.WriteAssemblyEntry(entry + reference);
    }
  }
  if (file.flags.Has(TxoFlag::flShared)) CountSharedFile(currentTarget_);
  CurrentPluginEvents().Broadcast(EV_AFTERPROCESSITEM, ItemParam(TESSALY_ITEM_FILES),
                                  RecordParam(file.record), true);
  return kUnpackContinue;
}

int32_t TFileStep::FileProgress(int64_t bytes) {
  fileDone_ += bytes;
  totalDone_ += bytes;
  SendProgress(Percent(fileDone_, fileSize_));
  return gRun.flags.AbortRequested ? kUnpackStop : kUnpackContinue;
}

// --- Shared files ---

void TFileStep::CountSharedFile(std::string_view path) {
  if (path.empty() || log_.IsLogged(kLogSharedFiles, path)) return;
  RecordRegistryValue(actions_, kSharedDllsKey, path);
  int32_t count = RegPathReadInteger(kSharedDllsKey, path, 0);
  // A file that was there without a count was put there by someone who did not count it.
  if (file_->targetExisted && count == 0) count = 1;
  RegPathWriteInteger(kSharedDllsKey, path, count + 1);
  log_.WriteEntry(kLogSharedFiles, path, "");
}

// --- The external pass ---

TxoPackage* TFileStep::PackageOf(const TxoComponent& component) const {
  TxoPackage* package = database_.Packages.FindByFileName(component.Package);
  if (package == nullptr && database_.Packages.Count() > 0) package = &database_.Packages.Items(0);
  return package;
}

void TFileStep::ExternalPass() {
  externalPass_ = true;
  for (size_t i = 0; i < database_.Components.Count() && !gRun.flags.AbortRequested; ++i) {
    ExternalComponent(database_.Components.Items(i));
  }
  key_.reset();
  // A missing or unreadable source is reported by the pass's caller, naming the file.
  if (failure_) gRun.flags.AbortRequested = false;
}

void TFileStep::ExternalComponent(TxoComponent& component) {
  package_ = PackageOf(component);
  const std::string checkHash = GetVar(&database_, "PswCheckHash", "");
  key_ = PackageKey(database_.Password, checkHash);
  TXMLObject* scope = package_ != nullptr ? static_cast<TXMLObject*>(package_) : &database_;
  for (size_t i = 0; i < component.Files.Count() && !gRun.flags.AbortRequested; ++i) {
    TxoFile& item = component.Files.Items(i);
    if (!item.Flags.Has(TxoFlag::flExternal) || item.Action == TxoAction::acRemove) continue;
    if (!ItemConditionHolds(item, [&] { return NamedItem("the file item", item.Src); })) continue;
    item_ = &item;
    const std::string source = ExpandVars(scope, item.Src);
    if (HasWildcard(ExtractFileName(source))) {
      CopyExternalPattern(source);
    } else {
      CopyExternalFile(source);
    }
  }
  item_ = nullptr;
}

void TFileStep::CopyExternalPattern(const std::string& pattern) {
  // Folders still to copy, the next one last; each folder's subfolders are taken in the order the
  // search gives them, before the folders that came after it.
  std::vector<std::string> pending{pattern};
  std::set<std::string> visited;  // a link back to a folder above must not walk it again
  while (!pending.empty() && !gRun.flags.AbortRequested) {
    const std::string current = std::move(pending.back());
    pending.pop_back();
    const std::string folder = ExtractFilePath(current);
    const std::string mask = ExtractFileName(current);
    if (!visited.insert(host::ResolvedHostPath(folder)).second) continue;

    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    TSearchRecEx rec;
    if (FindFirstEx(current, 0, 0, rec)) {
      do {
        if (rec.Attr & host::FileAttribute::kDirectory) {
          subfolders.push_back(rec.Name);
        } else if (!(rec.Attr & kVolumeIdAttribute)) {
          files.push_back(rec.FullName);
        }
      } while (FindNextEx(rec));
    }
    FindCloseEx(rec);
    for (const std::string& file : files) {
      CopyExternalFile(file);
      if (gRun.flags.AbortRequested) return;
    }
    if (files.empty()) {
      std::string unused;
      if (DecideFile(folder + ".", 0, 0, 0, unused) == kUnpackStop) {
        failure_ = true;
        return;
      }
    }
    for (size_t i = subfolders.size(); i-- > 0;) pending.push_back(folder + subfolders[i] + "\\" + mask);
  }
}

void TFileStep::CopyExternalFile(const std::string& path) {
  if (!host::FileExists(path)) {
    currentTarget_ = path;
    failure_ = true;
    gRun.flags.AbortRequested = true;
    return;
  }
  const int32_t size = static_cast<int32_t>(host::FileSize(path).value_or(0));
  const int32_t attributes = static_cast<int32_t>(host::FileAttributes(path).value_or(0));
  const host::FileTime time = host::LastWriteTime(path).value_or(0);
  std::string target;
  if (DecideFile(path, size, attributes, time, target) != kUnpackExtract) return;

  const bool encrypted = file_->flags.Has(TxoFlag::flEncrypt);
  if (encrypted && !key_) {
    // Without the password's key the file could only be copied still enciphered.
    failure_ = true;
    gRun.flags.AbortRequested = true;
    return;
  }
  CipherContext cipher;
  if (encrypted) CipherInit(cipher, *key_);
  const CopyTransform decipher = [&cipher](char* buffer, size_t count) {
    CipherDecrypt(cipher, reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer), count);
  };
  // Like the package's files, the copy takes its target's place only when it is whole.
  const bool copied = CopyFileAtomically(
      path, target,
      [this](std::string_view, std::string_view, uint64_t block, uint64_t, uint64_t) {
        return FileProgress(static_cast<int64_t>(block)) != kUnpackStop;
      },
      encrypted ? decipher : CopyTransform());
  CipherBurn(cipher);
  if (copied) {
    FileDone(path, size, attributes, target, time);
  } else if (!gRun.flags.AbortRequested) {
    failure_ = true;
    gRun.flags.AbortRequested = true;
  }
}

}  // namespace tessaly
