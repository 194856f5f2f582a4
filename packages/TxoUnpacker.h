// TxoUnpacker: the engine's side of the unpacker library.
//
// The library ("unpack.dll", a host shared object the engine carries and writes into TempDir) walks
// a package's cabinet and the following cabinets of its set, undoes the scrambling, hands every
// data block payload to the cipher when a password is set, and asks the engine through three
// callbacks what to do with each file. One object serves one package: Create, an optional
// SetPassword, one Enumerate, Destroy. Each object loads the library afresh, so every enumeration
// starts with a fresh decoder.
//
// The callbacks of the running enumeration are the calling thread's; the library is loaded once per
// process, so only one enumeration runs at a time. Everything runs on the caller's thread.
//
// Paths the engine sees are Windows paths. The library works with host paths: the object maps the
// package's path, each output path and the folders of the cabinet questions through the host layer,
// and reports the Windows paths back to the callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "packages/Cipher.h"
#include "packages/unpack/UnpackContract.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"

namespace tessaly {

// The name under which the engine writes the library into TempDir.
inline constexpr char kUnpackerLibraryName[] = "unpack.dll";

// The answers of the callbacks.
inline constexpr int32_t kUnpackExtract = TESSALY_UNPACK_EXTRACT;  // OnCopyFile: extract to the path
inline constexpr int32_t kUnpackSkip = TESSALY_UNPACK_SKIP;        // OnCopyFile: skip the file
inline constexpr int32_t kUnpackStop = TESSALY_UNPACK_STOP;  // any: stop; Enumerate still succeeds
inline constexpr int32_t kUnpackContinue = 1;                // OnFileDone, OnProgress: go on

// A file of the cabinet as the callbacks see it. `dateTime` is the cabinet's DOS date and time
// (local time) as a FILETIME, 0 when the cabinet stores an impossible date; `dosDateTime` is the
// stored value itself (date in the high word).
//
// OnCopyFile(name, size, attributes, dateTime, outPath): kUnpackExtract with a Windows path in
//   `outPath` (empty on entry; its folder must exist), kUnpackSkip, or kUnpackStop.
// OnFileDone(name, size, attributes, dateTime, path): the file is written to `path` (the Windows
//   path OnCopyFile gave) and closed, with its time and attributes set. kUnpackStop stops.
// OnProgress(name, path, size, chunk, written): `chunk` bytes of the file are about to be written,
//   `written` counts them in. kUnpackStop stops.
using UnpackCopyFile = std::function<int32_t(std::string_view name, int32_t size, int32_t attributes,
                                             host::FileTime dateTime, std::string& outPath)>;
using UnpackFileDone = std::function<int32_t(std::string_view name, int32_t size, int32_t attributes,
                                             host::FileTime dateTime, std::string_view path)>;
using UnpackProgress = std::function<int32_t(std::string_view name, std::string_view path, int32_t size,
                                             int32_t chunk, int32_t written)>;
// Where a cabinet is: given its file name and the Windows folder where it was expected (with a
// trailing backslash), true with `folder` changed to a folder that holds it, false to give up. The
// engine answers with LocatePackage, which asks the plug-ins. Without a locator a cabinet is found
// only where it was expected.
using UnpackLocateCabinet = std::function<bool(const std::string& name, std::string& folder)>;

// Why the last enumeration failed, when a cabinet was the reason.
enum class CabinetFailure {
  kNone,
  kMissing,  // nobody knew where it is, or it never could be read
  kDamaged   // not a cabinet, or its data end early or fail their checksums
};

class TxoUnpacker {
 public:
  // Create: loads TempDir + "unpack.dll" and opens the package `filePath` (a Windows path),
  // descrambled when `scrambled` ((Flags AND 1) = 1). Without the library, or without one of its
  // exports, the object holds no library and Enumerate fails.
  TxoUnpacker(const std::string& filePath, bool scrambled);
  // The same with the library at `libraryPath` (for the tools, which carry it elsewhere).
  TxoUnpacker(const std::string& filePath, bool scrambled, const std::string& libraryPath);
  // Destroy: releases the key, closes the library's decoder and releases the library.
  ~TxoUnpacker();
  TxoUnpacker(const TxoUnpacker&) = delete;
  TxoUnpacker& operator=(const TxoUnpacker&) = delete;

  bool Loaded() const { return library_.has_value(); }

  // The key of enciphered data payloads: HavalHash of `password`; an empty text sets no key.
  void SetPassword(std::string_view password);
  bool HasKey() const { return key_ != nullptr; }
  // HavalHashHex of the text: 64 upper-case hexadecimal digits.
  static std::string PasswordHashText(std::string_view text);

  // Who answers the library's questions for a cabinet (notification type 4).
  void SetCabinetLocator(UnpackLocateCabinet locate) { locate_ = std::move(locate); }

  // Walks the package: true when the library finished, or a callback stopped it. False at once
  // without a library; false when the cabinet is damaged or missing, a file cannot be written, or a
  // name would leave its folder. An exception a callback raises cannot pass through the library:
  // the library is stopped, and the exception is raised here once it has returned. The cipher is
  // keyed for this call only and burnt afterwards in every case. OnCopyFile is required (false
  // without it); absent OnFileDone and OnProgress count as answering kUnpackContinue.
  //
  // Every file is written under a fresh temporary name beside the path OnCopyFile gave, and takes
  // that path's place (through the host layer's atomic rename) only when it holds every byte the
  // cabinet declares; OnFileDone comes after. A file left unfinished is removed.
  bool Enumerate(UnpackCopyFile onCopyFile, UnpackFileDone onFileDone = {},
                 UnpackProgress onProgress = {});

  // Called from OnCopyFile on the thread that runs Enumerate: `hostPath` is the host path (HostPath)
  // of the outPath OnCopyFile gives, which the caller has just resolved; the file is then written
  // there without resolving the path again. Only for this file; ignored outside OnCopyFile.
  static void UseOutputHostPath(std::string hostPath);
  // Called from OnCopyFile likewise, when nothing stands at the output and the run's journal
  // already records it as a new file: the library then creates it exclusively at the output itself
  // instead of beside it, and it is not flushed on its own (host::NoteWrittenUnflushed) but with
  // the others by host::FlushWrittenFiles. A file left short stays where it is (a journal removes
  // it); one the enumeration began and could not finish is removed. Only for this file.
  static void WriteInPlace();
  // Called from OnCopyFile likewise: the cabinet's DOS date and time of the file, of which OnCopyFile
  // has the conversion; none outside an enumeration.
  static std::optional<uint32_t> AnnouncedDosDateTime();

  // After a failed Enumerate: the cabinet that made it fail (a Windows path), when one did.
  CabinetFailure LastCabinetFailure() const { return cabinetFailure_; }
  const std::string& FailedCabinet() const { return failedCabinet_; }

 private:
  std::optional<host::Module> library_;
  TessalyUnpackOpenFunction open_ = nullptr;
  TessalyUnpackEnumerateFunction enumerate_ = nullptr;
  TessalyUnpackCloseFunction close_ = nullptr;
  std::unique_ptr<CipherKey> key_;  // absent when no password is set
  UnpackLocateCabinet locate_;
  CabinetFailure cabinetFailure_ = CabinetFailure::kNone;
  std::string failedCabinet_;
};

}  // namespace tessaly
