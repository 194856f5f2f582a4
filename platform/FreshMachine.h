// The registry and profile folders of a fresh machine: a Windows XP SP3 computer as Wine lays it out.
//
// The version is written both ways Wine reads it (HKCU\Software\Wine "Version" and the NT keys), so
// that Wine agrees with Tessaly; Wine completes the machine on its first start (no
// ".update-timestamp" is written) and keeps these keys. The user's profile is
// C:\users\<Unix user name>, with the shell folders of both keys created on disk.
#pragma once

#include <string>

#include "platform/Result.h"

namespace tessaly::host {

// The user's locale and code pages for a fresh machine, from the host's LANG (or LC_ALL).
struct FreshLocale {
  unsigned lcid = 0x0409;
  unsigned ansiCodePage = 1252;
  unsigned oemCodePage = 437;
};
FreshLocale LocaleFromLanguage(std::string_view lang);

// The user name of the profile folder: the Unix user's, as Wine names it.
std::string ProfileUserName();

// Creates a host folder and the folders above it that are missing; the failure names the folder and
// the system's reason.
Status CreateHostFolders(const std::string& path);

// Writes system.reg, user.reg and userdef.reg of a fresh machine into `folder` and creates the
// profile folders they name below drive_c.
Status WriteFreshMachine(const std::string& folder);

}  // namespace tessaly::host
