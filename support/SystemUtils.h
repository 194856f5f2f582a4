// System queries and requests: free disk space, special folders, administrator rights, and the
// restart of Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly {

// GetTempPathA: the machine's temporary folder with a trailing backslash: TMP, else TEMP, of the
// user's environment (HKCU\Environment), else of the system's (the Session Manager's Environment
// key), with %USERPROFILE%, %SystemRoot% and %windir% expanded; else the Windows folder.
std::string GetTempPath();

// Free kilobytes available to the caller on the drive of `path`; 0 when the path is not an
// existing folder. Windows 95 before build 1111 reports at most 2 GB, as its older call did.
uint64_t DiskFreeKB(std::string_view path);

// The special folders the built-in folder variables use, by index (see the table in the
// implementation): 0 desktop, 1 fonts, 2 network neighbourhood, 3 documents, 4 programs, 5 recent,
// 6 send to, 7 start menu, 8 startup, 9 templates, 10-13 the common start menu, programs, startup
// and desktop, which fall back to the user's own when the machine has none. Empty for an unknown
// index or folder; no trailing backslash.
std::string SpecialFolder(int index);

// Whether the open machine runs Windows 95, 98 or Me (read from the machine at each call).
bool IsWindows9x();

// Whether the process may administer the computer: always on Windows 95/98/Me.
bool IsAdmin();

// Restarts Windows: mode 0 a plain restart, mode 1 a forced one. On the host the request is
// recorded in the machine and reported, never carried out on the host itself.
bool RestartComputer(int mode);

}  // namespace tessaly
