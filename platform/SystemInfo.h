// What the machine reports of itself: the Windows version, the user's rights, the screen.
//
// The version comes from the machine's registry, read in Wine's order: HKCU\Software\Wine
// "Version", then the NT keys under HKLM\Software\Microsoft\Windows NT\CurrentVersion, then the
// "VersionNumber" of Windows 95/98/Me; Wine's default, Windows 7, when none is set. A fresh machine is
// Windows XP SP3 (5.1.2600).
#pragma once

#include <cstdint>
#include <string>

namespace tessaly::host {

// OSVERSIONINFOA, as GetVersionExA fills it.
struct VersionInfo {
  enum Platform : uint32_t { kWin32s = 0, kWindows = 1, kNt = 2 };  // VER_PLATFORM_WIN32*
  uint32_t platformId = kNt;
  uint32_t major = 6;
  uint32_t minor = 1;
  uint32_t build = 7601;     // on Windows 95/98/Me the high word holds major and minor, as there
  std::string csdVersion;    // "Service Pack 3"; on 95/98/Me the sub-version text such as " A "
};

// GetVersionExA for the open machine.
VersionInfo GetVersionEx();

}  // namespace tessaly::host
