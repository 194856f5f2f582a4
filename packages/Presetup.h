// Package preparation: each package's cabinet begins with its presetup files (its database
// "db.pdb", for the main package also "main.pdb", the plug-ins, languages, bitmaps, small
// programs) and continues with its files below "data\", which only the installation extracts.
// Preparing a package extracts the presetup part into the package's folder under TempDir and stops
// at the first data file, while the presetup window shows the progress (and a "splash.bmp" that
// comes first is shown before it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

class PackageUi;
class TxoMainDatabase;
class TxoPackage;

// What the unpacker asks while it walks one package's cabinet, in cabinet order.
class PresetupCallbacks {
 public:
  // 1: extract to `outPath`; 0: skip the file; -1: stop the enumeration there (which the unpacker
  // counts as success).
  virtual int32_t CopyFile(std::string_view name, std::string& outPath) = 0;
  // The file is written to `path` and closed.
  virtual int32_t FileDone(std::string_view name, std::string_view path) = 0;
  // `chunk` bytes of the current file are about to be written.
  virtual int32_t Progress(int32_t chunk) = 0;

 protected:
  ~PresetupCallbacks() = default;
};

// Where preparation gets the packages' files and the room for them: the unpacker library and the
// volume in the engine, doubles in tests.
class PresetupSource {
 public:
  // Walks the cabinet of the package file `path` (descrambled when `scrambled`, without a
  // password) through the callbacks; false when it cannot be read to the end or to a stop.
  virtual bool Extract(const std::string& path, bool scrambled, PresetupCallbacks& callbacks) = 0;
  // The free space on the volume of `folder`, in KB.
  virtual uint64_t FreeSpaceKb(std::string_view folder) = 0;

 protected:
  ~PresetupSource() = default;
};

// The engine's source: the unpacker library (TxoUnpacker) without a password, with missing
// cabinets of a set searched for by LocatePackage, and the volume's own free space (DiskFreeKB).
class UnpackerPresetupSource final : public PresetupSource {
 public:
  bool Extract(const std::string& path, bool scrambled, PresetupCallbacks& callbacks) override;
  uint64_t FreeSpaceKb(std::string_view folder) override;
};

// The preparation of one run: it keeps the presetup window's progress between the callbacks.
class Presetup final : public PresetupCallbacks {
 public:
  Presetup(PackageUi& ui, PresetupSource& source) : ui_(ui), source_(source) {}

  // Extracts the presetup part of every package of `database` not yet Prepared, in list order,
  // and marks it Prepared. False after a failure; only the lack of disk space shows a message
  // ("Insufficient free disk space."). The windows are gone when it returns.
  bool PreparePackages(TxoMainDatabase& database);

  int32_t CopyFile(std::string_view name, std::string& outPath) override;
  int32_t FileDone(std::string_view name, std::string_view path) override;
  int32_t Progress(int32_t chunk) override;

 private:
  bool EnoughDiskSpace();
  bool PreparePackage(TxoPackage& package);

  PackageUi& ui_;
  PresetupSource& source_;
  std::string currentFolder_;       // TempPath of the package being prepared
  std::string currentPackageName_;  // its FileName
  bool silent_ = false;             // "SilentMode" was non-zero when preparation started
  int64_t total_ = 0;               // presetup bytes of the packages being prepared
  int64_t done_ = 0;                // bytes written so far
  bool refusedName_ = false;        // the cabinet named a file outside the package's folder
};

// The free space the presetup files need, in KB: `bytes` / 1024 rounded to the nearest integer,
// a half to the even neighbour.
int64_t PresetupKilobytes(int64_t bytes);
// The bar's position: done x 100 / total rounded the same way; empty (no move) for a total of 0.
std::optional<int32_t> PresetupPercent(int64_t done, int64_t total);

// Reads the package's own database TempPath + "db.pdb" into it (its components, plug-ins,
// variables and file infos; a missing or empty file adds nothing) and sets its own variable
// "Presetup" to TempPath + "presetup". Parser errors are raised.
bool LoadPackageDatabase(TxoPackage& package);
// Merges the lists of the package database `xml` into the package; parser errors are raised.
void MergePackageDatabase(TxoPackage& package, std::string_view xml);

}  // namespace tessaly
