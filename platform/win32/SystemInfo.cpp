#include "platform/SystemInfo.h"

#include <string>

// After the layer's headers: <windows.h> defines their constants' names as macros.
#include "platform/win32/WindowsApi.h"
#include <shlobj.h>

// What the computer reports of itself, from the system: GetVersionExA, SHGetSpecialFolderPathA and
// the user's token.
namespace tessaly::host {

VersionInfo GetVersionEx() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  VersionInfo version;
  if (!::GetVersionExA(&info)) return version;
  version.platformId = static_cast<VersionInfo::Platform>(info.dwPlatformId);
  version.major = info.dwMajorVersion;
  version.minor = info.dwMinorVersion;
  version.build = info.dwBuildNumber;
  version.csdVersion = info.szCSDVersion;
  return version;
}

std::string SpecialFolderPath(int csidl) {
  char path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE)) return {};
  std::string folder(path);
  if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

// A member of the administrators' group whose token holds it (elevated, where the system splits
// tokens).
bool IsUserAdmin() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                &administrators)) {
    return false;
  }
  BOOL member = FALSE;
  if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  FreeSid(administrators);
  return member != FALSE;
}

// A program cannot change its user's rights on Windows: only an administrator's tools can.
bool SetUserIsAdmin(bool) { return false; }

}  // namespace tessaly::host
