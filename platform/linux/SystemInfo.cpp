/*
 * Answers version, special-folder and administrator queries from registry values, with built-in
 * defaults when values are absent. GetVersionEx tries three sources in order and takes the first
 * that parses: a named version setting in the user's keys, the NT CurrentVersion key, then the
 * plain CurrentVersion key. SpecialFolderPath computes four folders directly and looks the rest up
 * in a table of Explorer shell-folder values, expanding %variables% where needed. ReadString and
 * ReadNumber are the shared parsing steps. The administrator flag lives in its own machine key,
 * written by SetUserIsAdmin and read by IsUserAdmin.
 */
#include "platform/SystemInfo.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/Codepage.h"
#include "platform/Registry.h"
#include "platform/RegistryUnicode.h"

namespace tessaly::host {

namespace {

// The NT key holds CurrentVersion, the build numbers, CSDVersion and SystemRoot; the key below
// holds VersionNumber, SubVersionNumber and the program-files folders.
constexpr std::u16string_view kNtCurrentVersion = u"Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr std::u16string_view kCurrentVersion = u"Software\\Microsoft\\Windows\\CurrentVersion";
// Holds only the Administrator flag read and written below.
constexpr std::u16string_view kTessalyMachine = u"Software\\Tessaly\\Machine";

// A string value as UTF-16 without its terminating NUL; empty when missing or not a string.
std::optional<std::u16string> ReadString(RootKey root, std::u16string_view key, std::u16string_view name) {
  const std::optional<RegistryW::RawValue> value = RegistryW::QueryValue(root, key, name);
  // REG_SZ and REG_EXPAND_SZ both count as strings; any other type gives nothing, not an empty
  // string.
  if (!value || (value->type != RegType::kSz && value->type != RegType::kExpandSz)) return std::nullopt;
  std::u16string text = Utf16FromLeBytes(value->data);
  // Cutting at the first NUL drops the terminator and anything after an embedded one, so data
  // "7\0x" reads as "7".
  if (const size_t end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
  return text;
}

// Reads a decimal number at the start of `text`, advancing past it; nothing when there is no digit.
std::optional<uint32_t> ReadNumber(std::u16string_view& text) {
  // For "6.1" it consumes "6" and leaves ".1" in text, so the caller can check for the dot.
  size_t i = 0;
  uint32_t number = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') number = number * 10 + static_cast<uint32_t>(text[i++] - u'0');
  // Without a leading digit the view is left untouched.
  if (i == 0) return std::nullopt;
  text.remove_prefix(i);
  return number;
}

// A constant table: the service pack text becomes a string only for the entry that matches. Plain
// pointers and byte-sized version numbers keep an entry at 32 bytes instead of 48.
struct NamedVersion {
  // Compared exactly with the stored setting, case included, so "Win7" matches no entry.
  const char16_t* name;
  VersionInfo::Platform platformId;
  uint8_t major;
  uint8_t minor;
  uint32_t build;
  // Copied into a std::string only for the matching entry; an empty text gives an empty
  // csdVersion.
  const char* csdVersion;
};

// The names HKCU\Software\Wine "Version" may hold, with the version Wine reports for each.
constexpr NamedVersion kNamedVersions[] = {
    {u"win20", VersionInfo::kWin32s, 2, 0, 0, "Win32s 1.3"},
    {u"win30", VersionInfo::kWin32s, 3, 0, 0, "Win32s 1.3"},
    {u"win31", VersionInfo::kWin32s, 3, 10, 0, "Win32s 1.3"},
    {u"win95", VersionInfo::kWindows, 4, 0, 0x40003B6, ""},
    {u"win98", VersionInfo::kWindows, 4, 10, 0x40A08AE, " A "},
    {u"winme", VersionInfo::kWindows, 4, 90, 0x45A0BB8, " "},
    {u"nt351", VersionInfo::kNt, 3, 51, 1057, "Service Pack 5"},
    {u"nt40", VersionInfo::kNt, 4, 0, 1381, "Service Pack 6a"},
    {u"win2000", VersionInfo::kNt, 5, 0, 2195, "Service Pack 4"},
    {u"win2k", VersionInfo::kNt, 5, 0, 2195, "Service Pack 4"},
    {u"nt2k", VersionInfo::kNt, 5, 0, 2195, "Service Pack 4"},
    {u"nt2000", VersionInfo::kNt, 5, 0, 2195, "Service Pack 4"},
    {u"winxp", VersionInfo::kNt, 5, 1, 2600, "Service Pack 3"},
    {u"winxp64", VersionInfo::kNt, 5, 2, 3790, "Service Pack 2"},
    {u"win2003", VersionInfo::kNt, 5, 2, 3790, "Service Pack 2"},
    {u"win2k3", VersionInfo::kNt, 5, 2, 3790, "Service Pack 2"},
    {u"vista", VersionInfo::kNt, 6, 0, 6002, "Service Pack 2"},
    {u"winvista", VersionInfo::kNt, 6, 0, 6002, "Service Pack 2"},
    {u"win2008", VersionInfo::kNt, 6, 0, 6002, "Service Pack 2"},
    {u"win2k8", VersionInfo::kNt, 6, 0, 6002, "Service Pack 2"},
    {u"win2008r2", VersionInfo::kNt, 6, 1, 7601, "Service Pack 1"},
    {u"win2k8r2", VersionInfo::kNt, 6, 1, 7601, "Service Pack 1"},
    {u"win7", VersionInfo::kNt, 6, 1, 7601, "Service Pack 1"},
    {u"win8", VersionInfo::kNt, 6, 2, 9200, ""},
    {u"win81", VersionInfo::kNt, 6, 3, 9600, ""},
    {u"win10", VersionInfo::kNt, 10, 0, 19043, ""},
};

// HKCU\Software\Wine "Version", compared with case as Wine compares it.
std::optional<VersionInfo> WineVersionSetting() {
  const std::optional<std::u16string> name = ReadString(RootKey::kCurrentUser, u"Software\\Wine", u"Version");
  if (!name) return std::nullopt;
  for (const NamedVersion& entry : kNamedVersions) {
    if (entry.name == *name) {
      return VersionInfo{entry.platformId, entry.major, entry.minor, entry.build,
                         std::string(entry.csdVersion)};
    }
  }
  // A name outside the table falls through to the version keys, not to a default.
  return std::nullopt;
}

// "CurrentVersion" "M.m" of the NT keys; a major of 0 counts as missing.
std::optional<VersionInfo> NtRegistryVersion() {
  const std::optional<std::u16string> current = ReadString(RootKey::kLocalMachine, kNtCurrentVersion, u"CurrentVersion");
  if (!current) return std::nullopt;
  std::u16string_view text = *current;
  const std::optional<uint32_t> major = ReadNumber(text);
  // "0.5", "6" and "6,1" all give nothing here, so GetVersionEx moves on to the next source.
  if (!major || *major == 0 || text.empty() || text[0] != u'.') return std::nullopt;
  text.remove_prefix(1);
  const std::optional<uint32_t> minor = ReadNumber(text);
  // Text after the minor digits is ignored, so "6.1 beta" reads as 6.1.
  if (!minor) return std::nullopt;
  VersionInfo info;
  info.platformId = VersionInfo::kNt;
  info.major = *major;
  info.minor = *minor;
  info.build = 0;
  // CurrentBuildNumber wins over CurrentBuild; a build that is missing or has no leading digit
  // stays 0.
  std::optional<std::u16string> build = ReadString(RootKey::kLocalMachine, kNtCurrentVersion, u"CurrentBuildNumber");
  if (!build) build = ReadString(RootKey::kLocalMachine, kNtCurrentVersion, u"CurrentBuild");
  if (build) {
    std::u16string_view digits = *build;
    info.build = ReadNumber(digits).value_or(0);
  }
  if (const auto csd = ReadString(RootKey::kLocalMachine, kNtCurrentVersion, u"CSDVersion")) {
    // Converted to the ANSI code page for the narrow csdVersion field.
    info.csdVersion = Utf16ToAnsi(*csd);
  }
  return info;
}

// Windows 95/98/Me: "VersionNumber" "4.10.2222" and "SubVersionNumber" " A "; the build's high word
// holds major and minor, as those systems report it.
std::optional<VersionInfo> Win9xRegistryVersion() {
  const std::optional<std::u16string> number = ReadString(RootKey::kLocalMachine, kCurrentVersion, u"VersionNumber");
  if (!number) return std::nullopt;
  std::u16string_view text = *number;
  const std::optional<uint32_t> major = ReadNumber(text);
  // All three dotted parts are required, so "4.10" alone gives nothing.
  if (!major || text.empty() || text[0] != u'.') return std::nullopt;
  text.remove_prefix(1);
  const std::optional<uint32_t> minor = ReadNumber(text);
  if (!minor || text.empty() || text[0] != u'.') return std::nullopt;
  text.remove_prefix(1);
  const std::optional<uint32_t> build = ReadNumber(text);
  if (!build) return std::nullopt;
  VersionInfo info;
  info.platformId = VersionInfo::kWindows;
  info.major = *major;
  info.minor = *minor;
  // Only a byte each of major and minor and 16 bits of build survive: "4.10.2222" gives (4 << 24)
  // | (10 << 16) | 2222 = 0x040A08AE.
  info.build = ((*major & 0xFF) << 24) | ((*minor & 0xFF) << 16) | (*build & 0xFFFF);
  if (const auto sub = ReadString(RootKey::kLocalMachine, kCurrentVersion, u"SubVersionNumber")) {
    // The sub-version text, spaces included, becomes csdVersion unchanged.
    info.csdVersion = Utf16ToAnsi(*sub);
  }
  return info;
}

// A plain pointer keeps an entry at 16 bytes instead of 24.
struct FolderEntry {
  // Several ids may share one value name: kDesktop and kDesktopDirectory both read "Desktop".
  int csidl;
  // The hive that holds the value: per-user folders are under the current user, the Common ones
  // under the local machine.
  RootKey root;
  const char16_t* value;
};

constexpr FolderEntry kShellFolderValues[] = {
    {Csidl::kDesktop, RootKey::kCurrentUser, u"Desktop"},
    {Csidl::kPrograms, RootKey::kCurrentUser, u"Programs"},
    {Csidl::kPersonal, RootKey::kCurrentUser, u"Personal"},
    {Csidl::kFavorites, RootKey::kCurrentUser, u"Favorites"},
    {Csidl::kStartup, RootKey::kCurrentUser, u"StartUp"},
    {Csidl::kRecent, RootKey::kCurrentUser, u"Recent"},
    {Csidl::kSendTo, RootKey::kCurrentUser, u"SendTo"},
    {Csidl::kStartMenu, RootKey::kCurrentUser, u"Start Menu"},
    {Csidl::kMyMusic, RootKey::kCurrentUser, u"My Music"},
    {Csidl::kMyVideo, RootKey::kCurrentUser, u"My Videos"},
    {Csidl::kDesktopDirectory, RootKey::kCurrentUser, u"Desktop"},
    {Csidl::kNetHood, RootKey::kCurrentUser, u"NetHood"},
    {Csidl::kFonts, RootKey::kCurrentUser, u"Fonts"},
    {Csidl::kTemplates, RootKey::kCurrentUser, u"Templates"},
    {Csidl::kCommonStartMenu, RootKey::kLocalMachine, u"Common Start Menu"},
    {Csidl::kCommonPrograms, RootKey::kLocalMachine, u"Common Programs"},
    {Csidl::kCommonStartup, RootKey::kLocalMachine, u"Common StartUp"},
    {Csidl::kCommonDesktopDirectory, RootKey::kLocalMachine, u"Common Desktop"},
    {Csidl::kAppData, RootKey::kCurrentUser, u"AppData"},
    {Csidl::kPrintHood, RootKey::kCurrentUser, u"PrintHood"},
    {Csidl::kLocalAppData, RootKey::kCurrentUser, u"Local AppData"},
    {Csidl::kInternetCache, RootKey::kCurrentUser, u"Cache"},
    {Csidl::kCookies, RootKey::kCurrentUser, u"Cookies"},
    {Csidl::kHistory, RootKey::kCurrentUser, u"History"},
    {Csidl::kCommonAppData, RootKey::kLocalMachine, u"Common AppData"},
    {Csidl::kMyPictures, RootKey::kCurrentUser, u"My Pictures"},
    {Csidl::kCommonTemplates, RootKey::kLocalMachine, u"Common Templates"},
    {Csidl::kCommonDocuments, RootKey::kLocalMachine, u"Common Documents"},
    {Csidl::kCommonAdminTools, RootKey::kLocalMachine, u"Common Administrative Tools"},
    {Csidl::kAdminTools, RootKey::kCurrentUser, u"Administrative Tools"},
    {Csidl::kCommonMusic, RootKey::kLocalMachine, u"CommonMusic"},
    {Csidl::kCommonPictures, RootKey::kLocalMachine, u"CommonPictures"},
    {Csidl::kCommonVideo, RootKey::kLocalMachine, u"CommonVideo"},
};

std::u16string WindowsFolder() {
  // Falls back to C:\windows only when SystemRoot is missing or not a string; an empty stored
  // value is returned as it is.
  return ReadString(RootKey::kLocalMachine, kNtCurrentVersion, u"SystemRoot").value_or(u"C:\\windows");
}

std::u16string ReplaceVariable(std::u16string text, std::u16string_view name, std::u16string_view value) {
  // The search resumes after the inserted value, so a value that contains the name is not expanded
  // again; the match is case-sensitive.
  for (size_t at = 0; (at = text.find(name, at)) != std::u16string::npos; at += value.size()) {
    text.replace(at, name.size(), value);
  }
  return text;
}

// The user profile: the parent of the user's Desktop folder when the machine names one.
std::u16string ProfileFolder() {
  std::optional<std::u16string> desktop = ReadString(
      RootKey::kCurrentUser, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", u"Desktop");
  if (desktop) {
    if (const size_t slash = desktop->rfind(u'\\'); slash != std::u16string::npos) return desktop->substr(0, slash);
  }
  // Built from the USER environment variable, or "user" when it is unset.
  return u"C:\\users\\" + Utf8ToUtf16(std::getenv("USER") ? std::getenv("USER") : "user");
}

// "User Shell Folders" values hold variables that Windows expands from the user's environment.
std::u16string ExpandFolder(std::u16string path) {
  // Read once and used for both %SystemRoot% and %windir%.
  const std::u16string windows = WindowsFolder();
  // Only these exact spellings are replaced; any other variable, or another casing, stays in the
  // path as written.
  path = ReplaceVariable(std::move(path), u"%USERPROFILE%", ProfileFolder());
  path = ReplaceVariable(std::move(path), u"%ProgramData%", u"C:\\ProgramData");
  path = ReplaceVariable(std::move(path), u"%ALLUSERSPROFILE%", u"C:\\ProgramData");
  path = ReplaceVariable(std::move(path), u"%PUBLIC%", u"C:\\users\\Public");
  path = ReplaceVariable(std::move(path), u"%SystemRoot%", windows);
  return ReplaceVariable(std::move(path), u"%windir%", windows);
}

// Paths of up to 3 characters are kept whole, so a drive root such as "C:\" keeps its backslash,
// while "C:\windows\\" becomes "C:\windows".
std::string WithoutTrailingBackslash(std::u16string path) {
  while (path.size() > 3 && path.back() == u'\\') path.pop_back();
  return Utf16ToAnsi(path);
}

}  // namespace

VersionInfo GetVersionEx() {
  // The named setting overrides whatever the version keys say.
  if (std::optional<VersionInfo> info = WineVersionSetting()) return *info;
  if (std::optional<VersionInfo> info = NtRegistryVersion()) return *info;
  if (std::optional<VersionInfo> info = Win9xRegistryVersion()) return *info;
  // With no usable source, the result is a default-constructed VersionInfo whose only set field is
  // the service-pack text.
  VersionInfo windows7;
  windows7.csdVersion = "Service Pack 1";
  return windows7;
}

std::string SpecialFolderPath(int csidl) {
  switch (csidl) {
    // These four are computed instead of looked up in the table; system32 is derived from
    // SystemRoot, so it follows a changed SystemRoot.
    case Csidl::kWindows: return WithoutTrailingBackslash(WindowsFolder());
    case Csidl::kSystem: return WithoutTrailingBackslash(WindowsFolder() + u"\\system32");
    case Csidl::kProgramFiles:
      return WithoutTrailingBackslash(
          ReadString(RootKey::kLocalMachine, kCurrentVersion, u"ProgramFilesDir").value_or(u"C:\\Program Files"));
    case Csidl::kProgramFilesCommon:
      return WithoutTrailingBackslash(ReadString(RootKey::kLocalMachine, kCurrentVersion, u"CommonFilesDir")
                                          .value_or(u"C:\\Program Files\\Common Files"));
    default: break;
  }
  for (const FolderEntry& entry : kShellFolderValues) {
    if (entry.csidl != csidl) continue;
    const std::u16string explorer = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\";
    // Shell Folders holds finished paths and is tried first; an empty value counts as missing.
    if (auto path = ReadString(entry.root, explorer + u"Shell Folders", entry.value); path && !path->empty()) {
      return WithoutTrailingBackslash(*path);
    }
    if (auto path = ReadString(entry.root, explorer + u"User Shell Folders", entry.value); path && !path->empty()) {
      // User Shell Folders values may hold %variables%, so they are expanded before use.
      return WithoutTrailingBackslash(ExpandFolder(*path));
    }
    // Only the first entry for an id is consulted; if neither value exists, the result is empty
    // instead of a guessed default.
    return {};
  }
  // An id absent from both the switch and the table also gives an empty string.
  return {};
}

bool IsUserAdmin() {
  const std::optional<RegistryW::RawValue> value =
      RegistryW::QueryValue(RootKey::kLocalMachine, kTessalyMachine, u"Administrator");
  // Anything other than a 4-byte DWORD, including no value at all, counts as an administrator.
  if (!value || value->type != RegType::kDword || value->data.size() != 4) return true;
  // Any nonzero byte among the four makes the user an administrator.
  return value->data != std::string(4, '\0');
}

bool SetUserIsAdmin(bool admin) {
  if (!RegistryW::CreateKey(RootKey::kLocalMachine, kTessalyMachine)) return false;
  // A little-endian DWORD of 1 or 0, the form that IsUserAdmin checks.
  const std::string data{static_cast<char>(admin ? 1 : 0), 0, 0, 0};
  return RegistryW::SetValue(RootKey::kLocalMachine, kTessalyMachine, u"Administrator", RegType::kDword, data);
}

}  // namespace tessaly::host
