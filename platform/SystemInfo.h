// What the machine reports of itself: the Windows version, the special folders, the user's rights.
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

// CSIDL numbers of the special folders (SHGetSpecialFolderPathA).
namespace Csidl {
inline constexpr int kDesktop = 0;
inline constexpr int kPrograms = 2;
inline constexpr int kPersonal = 5;
inline constexpr int kFavorites = 6;
inline constexpr int kStartup = 7;
inline constexpr int kRecent = 8;
inline constexpr int kSendTo = 9;
inline constexpr int kStartMenu = 11;
inline constexpr int kMyMusic = 13;
inline constexpr int kMyVideo = 14;
inline constexpr int kDesktopDirectory = 16;
inline constexpr int kNetHood = 19;
inline constexpr int kFonts = 20;
inline constexpr int kTemplates = 21;
inline constexpr int kCommonStartMenu = 22;
inline constexpr int kCommonPrograms = 23;
inline constexpr int kCommonStartup = 24;
inline constexpr int kCommonDesktopDirectory = 25;
inline constexpr int kAppData = 26;
inline constexpr int kPrintHood = 27;
inline constexpr int kLocalAppData = 28;
inline constexpr int kInternetCache = 32;
inline constexpr int kCookies = 33;
inline constexpr int kHistory = 34;
inline constexpr int kCommonAppData = 35;
inline constexpr int kWindows = 36;
inline constexpr int kSystem = 37;
inline constexpr int kProgramFiles = 38;
inline constexpr int kMyPictures = 39;
inline constexpr int kProgramFilesCommon = 43;
inline constexpr int kCommonTemplates = 45;
inline constexpr int kCommonDocuments = 46;
inline constexpr int kCommonAdminTools = 47;
inline constexpr int kAdminTools = 48;
inline constexpr int kCommonMusic = 53;
inline constexpr int kCommonPictures = 54;
inline constexpr int kCommonVideo = 55;
}  // namespace Csidl

// SHGetSpecialFolderPathA: the folder's Windows path (ANSI) without a trailing backslash, from the
// "Shell Folders" keys (HKCU for the user's folders, HKLM for the common ones), else from "User
// Shell Folders" expanded; the Windows, system and program files folders come from the version and
// CurrentVersion keys. Empty for a number the machine does not know.
std::string SpecialFolderPath(int csidl);

// Whether the user has administrator rights: yes (as under Wine) unless the machine is set to a
// limited user. The setting is the value "Administrator" (REG_DWORD, 0 for a limited user) of
// HKLM\Software\Tessaly\Machine, which `tessaly machine init --limited-user` writes.
bool IsUserAdmin();
bool SetUserIsAdmin(bool admin);

}  // namespace tessaly::host
