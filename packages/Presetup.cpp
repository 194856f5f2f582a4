#include "packages/Presetup.h"

#include <algorithm>
#include <memory>

#include "database/Variables.h"
#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "packages/PackageContainer.h"
#include "packages/PackageUi.h"
#include "packages/ProjectDatabaseFile.h"
#include "packages/TxoUnpacker.h"
#include "platform/Codepage.h"
#include "support/FileNames.h"
#include "support/FileUtils.h"
#include "support/RunState.h"
#include "support/SystemUtils.h"

namespace tessaly {

namespace {

constexpr std::string_view kSplashFile = "splash.bmp";
constexpr std::string_view kPresetupBitmapFile = "presetup.bmp";
constexpr std::string_view kDataFolder = "data\\";
constexpr int32_t kClosingPauseMs = 100;
constexpr int32_t kExtract = kUnpackExtract;
constexpr int32_t kStop = kUnpackStop;
constexpr int32_t kGoOn = kUnpackContinue;

// The parts of a package database that belong to the package; its other properties (file names,
// folders, sizes) are the engine's and never come from the file.
constexpr std::string_view kPackageDatabaseLists[] = {"components", "plugins", "variables",
                                                      "fileinfos"};

// Rounds numerator / denominator (both non-negative, denominator positive) to the nearest
// integer, a half to the even neighbour.
int64_t RoundHalfEven(int64_t numerator, int64_t denominator) {
  int64_t quotient = numerator / denominator;
  const int64_t twiceRemainder = 2 * (numerator % denominator);
  if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 != 0)) {
    ++quotient;
  }
  return quotient;
}

std::string PreparingCaption(std::string_view packageName) {
  return "Preparing \"" + std::string(packageName) + "\" package...";
}

bool IsDataFile(std::string_view name) {
  return name.size() >= kDataFolder.size() &&
         host::AnsiSameText(name.substr(0, kDataFolder.size()), kDataFolder);
}

// The ends of a preparation: the windows go, also when something raises.
class PresetupWindowsGuard {
 public:
  explicit PresetupWindowsGuard(PackageUi& ui) : ui_(ui) {}
  ~PresetupWindowsGuard() { ui_.EndPresetup(); }
  PresetupWindowsGuard(const PresetupWindowsGuard&) = delete;
  PresetupWindowsGuard& operator=(const PresetupWindowsGuard&) = delete;

 private:
  PackageUi& ui_;
};

// Leaves the document's package lists alone below its root, which keeps nothing else: the lists
// are read in place instead of copied, so a package of many files holds its file list once.
void KeepPackageListsOnly(TXMLTag& document) {
  document.Attributes().clear();
  TXMLTagList& children = document.Children();
  for (size_t i = children.Count(); i-- > 0;) {
    const TXMLTag& child = children.Items(i);
    const bool wanted =
        child.Kind() == TXMLTagKind::xtElement &&
        std::any_of(std::begin(kPackageDatabaseLists), std::end(kPackageDatabaseLists),
                    [&](std::string_view list) { return child.Name() == list; });
    if (!wanted) children.Delete(i);
  }
}

// Packs the entries of the document's "fileinfos" lists into the package's list as they are
// read: a package of many files never holds its file list as a tree or as objects.
class FileInfoTaker : public TXMLElementTaker {
 public:
  explicit FileInfoTaker(TxoFileInfos& infos) : infos_(infos) {}
  bool TakesChildrenOf(const TXMLTag& element) override {
    const TXMLTag* parent = element.Parent();
    return parent != nullptr && parent->Parent() == nullptr && element.Name() == "fileinfos";
  }
  void Take(const TXMLTag& child) override { infos_.Pack(child); }

 private:
  TxoFileInfos& infos_;
};

void SetOwnVariable(TxoPackage& package, std::string_view name, std::string_view value) {
  TxoVariable* variable = nullptr;
  for (size_t i = 0; i < package.Variables.Count() && !variable; ++i) {
    TxoVariable& candidate = package.Variables.Items(i);
    if (host::AnsiSameText(candidate.Name(), name)) variable = &candidate;
  }
  if (!variable) {
    variable = &package.Variables.Add();
    variable->SetName(std::string(name));
  }
  variable->Value = std::string(value);
}

// The unpacker's callbacks as small named types: a std::function keeps its target's type name, and
// a lambda's name spells out the whole function it is written in.
struct CopyFileAnswer {
  PresetupCallbacks& callbacks;
  int32_t operator()(std::string_view name, int32_t, int32_t, host::FileTime, std::string& out) const {
    return callbacks.CopyFile(name, out);
  }
};
struct FileDoneAnswer {
  PresetupCallbacks& callbacks;
  int32_t operator()(std::string_view name, int32_t, int32_t, host::FileTime,
                     std::string_view path) const {
    return callbacks.FileDone(name, path);
  }
};
struct ProgressAnswer {
  PresetupCallbacks& callbacks;
  int32_t operator()(std::string_view, std::string_view, int32_t, int32_t chunk, int32_t) const {
    return callbacks.Progress(chunk);
  }
};
struct LocateCabinet {
  bool operator()(const std::string& name, std::string& folder) const {
    return LocatePackage(name, folder);
  }
};

}  // namespace

int64_t PresetupKilobytes(int64_t bytes) { return RoundHalfEven(std::max<int64_t>(bytes, 0), 1024); }

std::optional<int32_t> PresetupPercent(int64_t done, int64_t total) {
  if (total <= 0) return std::nullopt;
  const int64_t percent = RoundHalfEven(std::clamp<int64_t>(done, 0, total) * 100, total);
  return static_cast<int32_t>(percent);
}

bool Presetup::PreparePackages(TxoMainDatabase& database) {
  PresetupWindowsGuard windows(ui_);
  silent_ = GetVarInt(&database, "SilentMode", 0) != 0;
  total_ = 0;
  TxoPackages& packages = database.Packages;
  for (size_t i = 0; i < packages.Count(); ++i) {
    // The recorded sizes are unsigned.
    if (!packages.Items(i).Prepared) total_ += static_cast<uint32_t>(packages.Items(i).PresetupSize);
  }
  if (!EnoughDiskSpace()) {
    ui_.ErrorBoxCaption("Error", "Insufficient free disk space.");
    return false;
  }
  done_ = 0;
  for (size_t i = 0; i < packages.Count(); ++i) {
    TxoPackage& package = packages.Items(i);
    if (!package.Prepared && !PreparePackage(package)) return false;
  }
  if (!silent_) ui_.Pause(kClosingPauseMs);
  return true;
}

bool Presetup::EnoughDiskSpace() {
  const uint64_t freeKb = source_.FreeSpaceKb(gRun.context.TempDir);
  return freeKb >= static_cast<uint64_t>(PresetupKilobytes(total_));
}

bool Presetup::PreparePackage(TxoPackage& package) {
  currentFolder_ = AddBackslash(package.TempPath);
  ForceDirectories(currentFolder_);
  currentPackageName_ = package.FileName();
  if (ui_.PresetupWindowExists()) ui_.SetPresetupCaption(PreparingCaption(currentPackageName_));
  refusedName_ = false;
  const bool scrambled = (package.Flags & kPackageScrambled) == kPackageScrambled;
  if (!source_.Extract(package.FullFileName, scrambled, *this) || refusedName_) return false;
  package.Prepared = true;
  return true;
}

int32_t Presetup::CopyFile(std::string_view name, std::string& outPath) {
  if (!silent_ && !ui_.PresetupWindowVisible() && !host::AnsiSameText(name, kSplashFile) &&
      !host::AnsiSameText(name, kPresetupBitmapFile)) {
    ui_.ShowPresetupWindow(currentFolder_, currentPackageName_);
  }
  // The data part begins: the installation extracts it later.
  if (IsDataFile(name)) return kStop;
  if (!StaysInsideFolder(name)) {
    refusedName_ = true;
    return kStop;
  }
  outPath = currentFolder_ + std::string(name);
  ForceDirectories(ExtractFilePath(outPath));
  return kExtract;
}

int32_t Presetup::FileDone(std::string_view name, std::string_view path) {
  if (silent_ || ui_.PresetupWindowVisible()) return kGoOn;
  if (host::AnsiSameText(name, kSplashFile)) {
    ui_.ShowSplash(path);
  } else {
    ui_.ShowPresetupWindow(currentFolder_, currentPackageName_);
  }
  return kGoOn;
}

int32_t Presetup::Progress(int32_t chunk) {
  done_ += std::max(chunk, 0);
  if (const std::optional<int32_t> percent = PresetupPercent(done_, total_)) {
    ui_.SetPresetupPosition(*percent);
  }
  return kGoOn;
}

bool UnpackerPresetupSource::Extract(const std::string& path, bool scrambled,
                                     PresetupCallbacks& callbacks) {
  TxoUnpacker unpacker(path, scrambled);
  unpacker.SetCabinetLocator(LocateCabinet{});
  return unpacker.Enumerate(CopyFileAnswer{callbacks}, FileDoneAnswer{callbacks},
                            ProgressAnswer{callbacks});
}

uint64_t UnpackerPresetupSource::FreeSpaceKb(std::string_view folder) { return DiskFreeKB(folder); }

bool LoadPackageDatabase(TxoPackage& package) {
  MergePackageDatabase(package,
                       ReadProjectDatabase(package.TempPath + "db.pdb").value_or(std::string()));
  SetOwnVariable(package, "Presetup", package.TempPath + "presetup");
  return true;
}

void MergePackageDatabase(TxoPackage& package, std::string_view xml) {
  TXMLTag document;
  FileInfoTaker fileInfos{package.FileInfos};
  document.Parse(xml, fileInfos);
  KeepPackageListsOnly(document);
  package.Merge(document);
}

}  // namespace tessaly
