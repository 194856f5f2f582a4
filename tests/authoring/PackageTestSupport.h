// Test helpers for built packages: the cabinets inside a package, unscrambled and, given the
// password, with the data payloads deciphered, as plain cabinet files that cabextract, gcab and
// libmspack read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaly::builder::testing {

struct PackageTrailerFields {
  uint32_t packageSize = 0;
  uint32_t presetupSize = 0;
  uint32_t dataSize = 0;
  uint32_t flags = 0;
  uint64_t markerEnd = 0;  // the offset just after the marker
};

// The trailer whose marker lies nearest the end within the last 65536 bytes of `bytes`.
std::optional<PackageTrailerFields> FindTrailer(const std::string& bytes);

// Writes the package's cabinets as plain cabinet files into `folder` under the names of the set
// (the first under the package's own name) and answers their paths; empty on failure.
std::vector<std::string> ExtractCabinets(const std::string& packagePath, const std::string& folder,
                                         const std::optional<std::string>& password);

std::optional<std::string> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);

}  // namespace tessaly::builder::testing
