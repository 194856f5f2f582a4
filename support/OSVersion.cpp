/*
 * Turns the host's version report into the engine's version record. The platform and version
 * numbers choose a kind, and the numbers, build and service-pack text are formatted into the
 * version text and the display name.
 */
#include "support/OSVersion.h"

#include <cstdio>

#include "support/StrUtils.h"

namespace tessaly {

namespace {

const char* KindText(uint8_t kind) {
  static constexpr const char* kTexts[] = {"32s", "95", "98", "NT", "2000", "Me", "XP"};
  return kind < std::size(kTexts) ? kTexts[kind] : "";
}

// Windows 4.0 is 95, 4.10 is 98, and 4.90 or any major above 4 is Me. NT 4 is NT, 5.0 and 6.0 are
// 2000, and any later major with a non-zero minor is XP.
uint8_t KindOf(const host::VersionInfo& info) {
  const uint32_t major = info.major;
  const uint32_t minor = info.minor;
  switch (info.platformId) {
    case host::VersionInfo::kWindows: {
      uint8_t kind = osWin95;
      if (major == 4 && minor > 0) kind = osWin98;
      if (major > 4 || (major == 4 && minor >= 90)) kind = osWinMe;
      return kind;
    }
    case host::VersionInfo::kNt: {
      uint8_t kind = osWinNT;
      if (major > 4) kind = osWin2000;
      if (major > 4 && minor > 0) kind = osWinXP;
      return kind;
    }
    default:
      return osWin32s;
  }
}

}  // namespace

TOSVersion OSVersionFromInfo(const host::VersionInfo& info) {
  TOSVersion version;
  version.Kind = KindOf(info);
  version.Major = static_cast<int32_t>(info.major);
  version.Minor = static_cast<int32_t>(info.minor);
  char text[64];
  // A non-zero minor is padded to two digits, so 4.10 gives "4.10" and 5.1 gives "5.01", while 4.0
  // stays "4.0".
  std::snprintf(text, sizeof text, version.Minor != 0 ? "%d.%.2d" : "%d.%d", version.Major,
                version.Minor);
  version.VersionText = text;
  version.Build = info.platformId == host::VersionInfo::kWindows
                      ? static_cast<int32_t>(info.build & 0xFFFF)
                      : static_cast<int32_t>(info.build);
  version.ServicePack = info.csdVersion;
  std::string name = std::string("Windows ") + KindText(version.Kind) + " " + version.VersionText;
  std::snprintf(text, sizeof text, ".%.4d ", version.Build);
  name += text;
  name += version.ServicePack;
  version.Name = Trim(name);
  return version;
}

TOSVersion GetOSVersion() { return OSVersionFromInfo(host::GetVersionEx()); }

const TOSVersion& OSVersion() {
  static const TOSVersion version = GetOSVersion();
  return version;
}

}  // namespace tessaly
