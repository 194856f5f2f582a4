// The package container: a package file holds a cabinet (after the setup program's image, for the
// main package) and ends in a 22-byte trailer that records its sizes and flags:
//
//   PackageSize   u32  the file's length up to the end of the marker, when it was built
//   PresetupSize  u32  uncompressed bytes of the presetup files
//   DataSize      u32  uncompressed bytes of the files below "data\"
//   Flags         u32  bit 0: every cabinet byte is stored XOR the scrambling byte
//   "XOPEND"           the marker, upper case, no terminator
//
// All little-endian. Data may follow the marker (a signature, say), so the trailer is found by the
// last marker in the file's final kMarkerSearchWindow bytes, and the recorded size counts up to
// the marker: appending keeps a package valid, any change in length before the marker does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

class ByteSource;
class TxoPackage;
class PackageUi;

inline constexpr size_t kPackageTrailerSize = 22;
inline constexpr std::string_view kPackageMarker = "XOPEND";
inline constexpr uint64_t kMarkerSearchWindow = 65536;
inline constexpr int32_t kPackageScrambled = 1;  // Flags bit 0

struct PackageTrailer {
  uint32_t packageSize = 0;
  uint32_t presetupSize = 0;
  uint32_t dataSize = 0;
  uint32_t flags = 0;
};

// A trailer found in a file, and what follows its marker.
struct FoundTrailer {
  PackageTrailer trailer;
  uint64_t tail = 0;  // bytes after the marker
  // The file's length the trailer promises: the recorded size and whatever was appended.
  uint64_t ExpectedFileSize() const { return uint64_t{trailer.packageSize} + tail; }
};

// The offset of the last marker in `window`, matched byte for byte; empty when there is none.
std::optional<size_t> FindLastPackageMarker(std::string_view window);

// The four fields of a trailer's 22 bytes (the marker is not checked here).
PackageTrailer DecodePackageTrailer(std::string_view bytes);

// The trailer of the package in `file`: the last marker within the final kMarkerSearchWindow
// bytes, and the 22 bytes that end with it. Empty when there is no marker, or when the trailer
// would begin before the file does (a file shorter than a trailer).
std::optional<FoundTrailer> FindPackageTrailer(ByteSource& file);

// Makes sure that `folder` + `name` exists: `folder` gets a trailing backslash, and while the file
// is missing the plug-ins are asked where it is (EV_GETPACKAGE with the name and a 260-byte buffer
// holding the folder, until one answers non-zero; the buffer then holds the folder to try). When
// none answers, AbortRequested is set and the answer is false. The cabinets of a set are searched
// the same way.
bool LocatePackage(std::string_view name, std::string& folder);

// The messages for a package or cabinet file that cannot be found (by its name) or is damaged (by
// its path).
std::string PackageNotFoundText(std::string_view name);
std::string PackageDamagedText(std::string_view path);

// Locates the package file named by FullFileName and checks it against its trailer. On success
// FullFileName, FileName, TempPath (TempDir + FileName + "\"), PresetupSize, DataSize and Flags
// are set. On failure an error box has been shown ("File not found" or "Invalid package").
bool VerifyPackage(TxoPackage& package, PackageUi& ui);

}  // namespace tessaly
