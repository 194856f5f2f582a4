// File versions: reading a file's version resource, comparing version texts, and the version rule
// that decides whether an existing file is newer than the one being installed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

// The version resource of a Windows file as "%d.%d.%d.%d" (GetFileVersionInfoA with
// VerQueryValueA "\\"); empty when the file cannot be read or has no version resource.
std::optional<std::string> GetFileVersion(std::string_view path);

// Compares two version texts of the form w.x.y.z (parts separated by "."; missing or non-numeric
// parts count 0): 1 when `a` is greater, -1 when smaller, 0 when equal. So "1.2" equals "1.2.0.0".
int CompareVersions(std::string_view a, std::string_view b);

// The version rule of file installation. `sourceVersion` is empty when unknown; the source date is
// a local DOS date and time (FAT's packed form, date in the high word), the target's last-write
// time is compared in the same form.
// Newer: both versions known and the target's greater; or the versions equal or one unknown, and
// the target written later than the source date.
bool IsTargetNewer(std::string_view sourceVersion, std::string_view target,
                   uint32_t sourceDosDateTime);
// Same: the versions equal or one unknown, and the target's time equal to the source date.
bool IsTargetSame(std::string_view sourceVersion, std::string_view target,
                  uint32_t sourceDosDateTime);

}  // namespace tessaly
