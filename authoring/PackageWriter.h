// The package container: an optional program image (the setup program), the package's cabinet,
// and the 22-byte trailer the engine verifies the package by.
//
// The trailer holds the package size (from the file's first byte to the end of the marker), the
// uncompressed sizes of the presetup files and of the data files, the flags (bit 0: scrambled)
// and the marker "XOPEND". A scrambled package stores every cabinet byte XOR 0xE7, in every
// cabinet of its set; the program image and the trailer stay as they are.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "packages/Cipher.h"
#include "authoring/CabinetWriter.h"
#include "authoring/OutputFile.h"

namespace tessaly::builder {

inline constexpr uint8_t kScrambleByte = 0xE7;
inline constexpr uint32_t kPackageFlagScrambled = 1;
inline constexpr size_t kPackageTrailerSize = 22;
inline constexpr char kPackageMarker[] = "XOPEND";

// One file of a package: either a host file or bytes made by the builder (the databases).
struct PackageEntry {
  CabinetFile file;      // its name in the cabinet, size, time and attributes
  std::string hostPath;  // the source on disk, when `content` is not used
  std::optional<std::string> content;
};

struct PackageContent {
  std::string fileName;                // the package file's name ("setup", "Extra.xop")
  std::vector<PackageEntry> presetup;  // in cabinet order
  std::vector<PackageEntry> data;      // in cabinet order, names below "data\"
};

struct PackageOptions {
  std::string outputFolder;
  std::string stubPath;  // the program image written in front of the cabinet; empty for none
  bool scramble = false;
  CabinetCompression compression = CabinetCompression::kMszip;
  uint64_t volumeSize = 0;           // 0: one file, unless the format's limits ask for more
  std::optional<CipherKey> dataKey;  // enciphers the data payloads
  // Called with the number of source bytes just read.
  std::function<void(uint64_t)> progress;
};

// The 22 trailer bytes.
std::string PackageTrailer(uint32_t packageSize, uint32_t presetupSize, uint32_t dataSize,
                           uint32_t flags);

// The name of cabinet `index` of the package `fileName`: the package itself first, then
// "<name>-2.cab", "<name>-3.cab" and so on beside it (the name without its extension).
std::string PackageCabinetName(const std::string& fileName, unsigned index);

// Writes the package and the later cabinets of its set as uncommitted outputs, appended to
// `outputs`; the caller commits them when everything has been built. Answers an error message,
// empty on success.
std::string WritePackage(const PackageContent& content, const PackageOptions& options,
                         std::vector<std::unique_ptr<OutputFile>>& outputs);

}  // namespace tessaly::builder
