#include "support/FileVersion.h"

#include <array>

#include "platform/FileSystem.h"
#include "support/FileByteSource.h"
#include "support/PEVersion.h"
#include "support/StrUtils.h"

namespace tessaly {

namespace {

// One part of a version text: its decimal digits (blanks around them allowed); anything else is 0.
uint64_t VersionPart(std::string_view part) {
  const std::string digits = Trim(part);
  if (digits.empty()) return 0;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    if (value < (uint64_t{1} << 48)) value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

std::array<uint64_t, 4> VersionParts(std::string_view text) {
  std::array<uint64_t, 4> parts{};
  for (size_t i = 0; i < parts.size(); ++i) parts[i] = VersionPart(ExtractWord(i + 1, text, "."));
  return parts;
}

std::optional<uint32_t> TargetDosDateTime(std::string_view target) {
  const auto time = host::LastWriteTime(target);
  if (!time) return std::nullopt;
  return host::FileTimeToLocalDosDateTime(*time);
}

// The version comparison of the rule: empty when either version is unknown.
std::optional<int> CompareKnownVersions(std::string_view sourceVersion, std::string_view target) {
  if (sourceVersion.empty()) return std::nullopt;
  const auto targetVersion = GetFileVersion(target);
  if (!targetVersion) return std::nullopt;
  return CompareVersions(*targetVersion, sourceVersion);
}

}  // namespace

std::optional<std::string> GetFileVersion(std::string_view path) {
  const auto source = FileByteSource::Open(path);
  if (!source) return std::nullopt;
  const auto version = ReadFixedFileVersion(*source);
  if (!version) return std::nullopt;
  return version->Text();
}

// Parts are compared as unsigned numbers, most significant first, so a major version of 32768 or
// more is greater than 1 (read as one signed 32-bit number it would wrap and compare smaller).
int CompareVersions(std::string_view a, std::string_view b) {
  const auto left = VersionParts(a);
  const auto right = VersionParts(b);
  for (size_t i = 0; i < left.size(); ++i) {
    if (left[i] != right[i]) return left[i] > right[i] ? 1 : -1;
  }
  return 0;
}

bool IsTargetNewer(std::string_view sourceVersion, std::string_view target,
                   uint32_t sourceDosDateTime) {
  const auto comparison = CompareKnownVersions(sourceVersion, target);
  if (comparison && *comparison != 0) return *comparison > 0;
  const auto targetTime = TargetDosDateTime(target);
  return targetTime && *targetTime > sourceDosDateTime;
}

bool IsTargetSame(std::string_view sourceVersion, std::string_view target,
                  uint32_t sourceDosDateTime) {
  const auto comparison = CompareKnownVersions(sourceVersion, target);
  if (comparison && *comparison != 0) return false;
  const auto targetTime = TargetDosDateTime(target);
  return targetTime && *targetTime == sourceDosDateTime;
}

}  // namespace tessaly
