/*
 * Sets up a new machine folder: it picks a locale from LC_ALL or LANG, names the profile after the
 * host user, and creates a host folder under drive_c for each shell folder. It then fills the
 * machine, user and default-user registry hives and flushes them. Folders are created first, so a
 * folder failure returns before any registry is written. Every shell folder is written twice, once
 * unexpanded and once expanded. KeyWriter turns UTF-8 values into the registry's UTF-16 data and
 * creates each key on demand.
 */
#include "platform/FreshMachine.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Codepage.h"
#include "platform/Locale.h"
#include "platform/MachineRegistry.h"
#include "platform/Registry.h"
#include "platform/RegistryUnicode.h"

namespace tessaly::host {

namespace {

struct Folder {
  // The registry value name under both shell-folder keys.
  const char* name;
  const char* path;  // REG_EXPAND_SZ form
};

// The user's shell folders as Wine 8.0 names them (HKCU, and HKU\.Default for the default user).
constexpr Folder kUserFolders[] = {
    {"Administrative Tools", "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"},
    {"AppData", "%USERPROFILE%\\AppData\\Roaming"},
    {"Cache", "%USERPROFILE%\\AppData\\Local\\Microsoft\\Windows\\INetCache"},
    {"Cookies", "%USERPROFILE%\\AppData\\Local\\Microsoft\\Windows\\INetCookies"},
    {"Desktop", "%USERPROFILE%\\Desktop"},
    {"Favorites", "%USERPROFILE%\\Favorites"},
    {"Fonts", "C:\\windows\\Fonts"},
    {"History", "%USERPROFILE%\\AppData\\Local\\Microsoft\\Windows\\History"},
    {"Local AppData", "%USERPROFILE%\\AppData\\Local"},
    {"My Music", "%USERPROFILE%\\Music"},
    {"My Pictures", "%USERPROFILE%\\Pictures"},
    {"My Videos", "%USERPROFILE%\\Videos"},
    {"NetHood", "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Network Shortcuts"},
    {"Personal", "%USERPROFILE%\\Documents"},
    {"PrintHood", "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Printer Shortcuts"},
    {"Programs", "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
    {"Recent", "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Recent"},
    {"SendTo", "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
    {"Start Menu", "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
    {"StartUp", "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"},
    {"Templates", "%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Templates"},
    {"{374DE290-123F-4565-9164-39C4925E467B}", "%USERPROFILE%\\Downloads"},
};

// The folders shared by all users (HKLM).
constexpr Folder kCommonFolders[] = {
    {"Common Administrative Tools", "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"},
    {"Common AppData", "%ProgramData%"},
    {"Common Desktop", "%PUBLIC%\\Desktop"},
    {"Common Documents", "%PUBLIC%\\Documents"},
    {"Common Programs", "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs"},
    {"Common Start Menu", "%ProgramData%\\Microsoft\\Windows\\Start Menu"},
    {"Common StartUp", "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"},
    {"Common Templates", "%ProgramData%\\Microsoft\\Windows\\Templates"},
    {"CommonMusic", "%PUBLIC%\\Music"},
    {"CommonPictures", "%PUBLIC%\\Pictures"},
    {"CommonVideo", "%PUBLIC%\\Videos"},
};

constexpr std::u16string_view kShellFolders = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr std::u16string_view kUserShellFolders =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// UTF-16LE bytes plus two zero bytes for the terminating wide NUL; "5.1" becomes 3 code units, 6
// bytes, plus 2, which gives 8.
std::string StringData(std::string_view utf8) {
  return Utf16LeBytes(Utf8ToUtf16(utf8)) + std::string(2, '\0');
}

// Builds the keys of one file; the file is new, so nothing here can fail but a too long name.
class KeyWriter {
 public:
  explicit KeyWriter(WineRegistryFile& file) : file_(file) {}
  void Sz(std::u16string_view key, std::string_view name, std::string_view value) { Set(key, name, RegType::kSz, StringData(value)); }
  void ExpandSz(std::u16string_view key, std::string_view name, std::string_view value) {
    Set(key, name, RegType::kExpandSz, StringData(value));
  }
  void Dword(std::u16string_view key, std::string_view name, uint32_t value) { Set(key, name, RegType::kDword, RegDwordData(value)); }

 private:
  // When CreateKey gives no key, the value is skipped without a report, so callers never see a
  // failure from KeyWriter.
  void Set(std::u16string_view key, std::string_view name, uint32_t type, const std::string& data) {
    if (WineKey* created = file_.CreateKey(key)) file_.SetValue(*created, Utf8ToUtf16(name), type, data);
  }
  WineRegistryFile& file_;
};

std::string ReplaceAllText(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // scanned again and cannot loop.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string Expand(std::string_view path, const std::string& profile) {
  std::string text = ReplaceAllText(std::string(path), "%USERPROFILE%", profile);
  text = ReplaceAllText(text, "%ProgramData%", "C:\\ProgramData");
  return ReplaceAllText(text, "%PUBLIC%", "C:\\users\\Public");
}

// The host folder of a "C:\..." path of the fresh machine.
std::string HostFolder(const std::string& folder, std::string_view windowsPath) {
  std::string relative(windowsPath.substr(3));
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return folder + "/drive_c/" + relative;
}

// Writes each folder twice: the placeholder form as REG_EXPAND_SZ under User Shell Folders, and
// the expanded form as REG_SZ under Shell Folders.
void WriteShellFolders(KeyWriter& writer, const Folder* begin, const Folder* end, const std::string& profile) {
  for (const Folder* f = begin; f != end; ++f) {
    writer.ExpandSz(kUserShellFolders, f->name, f->path);
    writer.Sz(kShellFolders, f->name, Expand(f->path, profile));
  }
}

void WriteMachineKeys(WineRegistryFile& file, const FreshLocale& locale) {
  KeyWriter w(file);
  // The version as winecfg writes it for Windows XP, also in the 32-bit view.
  for (std::u16string_view key : {u"Software\\Microsoft\\Windows NT\\CurrentVersion",
                                  u"Software\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion"}) {
    w.Sz(key, "CurrentVersion", "5.1");
    w.Dword(key, "CurrentMajorVersionNumber", 5);
    w.Dword(key, "CurrentMinorVersionNumber", 1);
    w.Sz(key, "CurrentBuild", "2600");
    w.Sz(key, "CurrentBuildNumber", "2600");
    w.Sz(key, "CSDVersion", "Service Pack 3");
    w.Sz(key, "ProductName", "Microsoft Windows XP");
    w.Sz(key, "SystemRoot", "C:\\windows");
  }
  w.Dword(u"System\\CurrentControlSet\\Control\\Windows", "CSDVersion", 0x300);
  w.Sz(u"System\\CurrentControlSet\\Control\\ProductOptions", "ProductType", "WinNT");
  const std::u16string_view environment = u"System\\CurrentControlSet\\Control\\Session Manager\\Environment";
  w.Sz(environment, "OS", "Windows_NT");
  w.ExpandSz(environment, "TEMP", "%SystemRoot%\\temp");
  w.ExpandSz(environment, "TMP", "%SystemRoot%\\temp");
  const std::u16string_view codePage = u"System\\CurrentControlSet\\Control\\Nls\\CodePage";
  // The code pages are stored as decimal text in REG_SZ values, not as DWORDs.
  w.Sz(codePage, "ACP", std::to_string(locale.ansiCodePage));
  w.Sz(codePage, "OEMCP", std::to_string(locale.oemCodePage));
  const std::u16string_view current = u"Software\\Microsoft\\Windows\\CurrentVersion";
  w.Sz(current, "ProgramFilesDir", "C:\\Program Files");
  w.Sz(current, "CommonFilesDir", "C:\\Program Files\\Common Files");
  // The common folders use no %USERPROFILE%, so the empty profile never shows in their values.
  WriteShellFolders(w, std::begin(kCommonFolders), std::end(kCommonFolders), "");
  // HKCR's machine half: Wine's own prefixes have it, and programs that read HKCR expect it.
  file.CreateKey(u"Software\\Classes");
  // The key of the uninstall entries: every Windows has it from the start, so an installation
  // and its uninstallation leave it as they found it.
  file.CreateKey(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
}

void WriteUserKeys(WineRegistryFile& file, const FreshLocale& locale, const std::string& profile) {
  KeyWriter w(file);
  w.Sz(u"Software\\Wine", "Version", "winxp");
  // Unlike the machine's TEMP, these are plain REG_SZ with the profile already written in.
  w.Sz(u"Environment", "TEMP", profile + "\\Temp");
  w.Sz(u"Environment", "TMP", profile + "\\Temp");
  char lcid[16];
  // Eight lower-case hex digits, zero-padded; lcid 0x409 gives "00000409", which fits the buffer
  // with its NUL.
  std::snprintf(lcid, sizeof lcid, "%08x", locale.lcid);
  w.Sz(u"Control Panel\\International", "Locale", lcid);
  WriteShellFolders(w, std::begin(kUserFolders), std::end(kUserFolders), profile);
}

Status CreateFolders(const std::string& folder, const std::string& profile) {
  // Temp and Public are added explicitly, since neither is a value in the folder tables.
  std::vector<std::string> paths{profile + "\\Temp", "C:\\users\\Public"};
  for (const Folder& f : kUserFolders) paths.push_back(Expand(f.path, profile));
  for (const Folder& f : kCommonFolders) paths.push_back(Expand(f.path, profile));
  for (const std::string& path : paths) {
    // Stops at the first failure; folders already made are left in place, and folders that already
    // exist pass.
    if (Status status = CreateHostFolders(HostFolder(folder, path)); !status) return status;
  }
  return Status::Ok();
}

}  // namespace

Status CreateHostFolders(const std::string& path) {
  // The error number is passed in, so it is read at the point of failure and not after later
  // calls.
  const auto failure = [&path](int error) {
    return Status::Failure("Cannot create the folder \"" + path + "\": " + std::strerror(error));
  };
  struct stat status {};
  // An existing directory succeeds at once; an existing non-directory fails with ENOTDIR.
  if (::stat(path.c_str(), &status) == 0) return S_ISDIR(status.st_mode) ? Status::Ok() : failure(ENOTDIR);
  // Each folder on the way, from the top; those that exist already are passed.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    // EEXIST is tolerated for every prefix, including one that is a file; the final stat catches
    // that case.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return failure(errno);
    // The last pass uses the whole path, because substr with npos takes the rest of the string.
    if (slash == std::string::npos) break;
  }
  if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return failure(ENOTDIR);
  return Status::Ok();
}

FreshLocale LocaleFromLanguage(std::string_view lang) {
  const LocaleData* data = LocaleInfo(LcidFromHostLocale(lang));
  // A language with no locale data gives a default-built FreshLocale.
  if (!data) return FreshLocale{};
  return FreshLocale{data->lcid, data->ansiCodePage, data->oemCodePage};
}

std::string ProfileUserName() {
  // The password entry comes first, then $USER, then "user"; empty names are passed over at each
  // step.
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name) return entry->pw_name;
  if (const char* user = std::getenv("USER"); user && *user) return user;
  return "user";
}

Status WriteFreshMachine(const std::string& folder) {
  const char* lang = std::getenv("LC_ALL");
  // LC_ALL wins when it is set and non-empty; otherwise LANG is used, and when both are absent an
  // empty string is looked up.
  if (!lang || !*lang) lang = std::getenv("LANG");
  const FreshLocale locale = LocaleFromLanguage(lang ? lang : "");
  const std::string profile = "C:\\users\\" + ProfileUserName();
  if (Status status = CreateFolders(folder, profile); !status) return status;

  MachineRegistry registry(folder);
  WriteMachineKeys(registry.File(Hive::kMachine), locale);
  WriteUserKeys(registry.File(Hive::kUser), locale, profile);
  // The default user gets only the shell folders, pointing at the same profile as the current
  // user.
  KeyWriter defaults(registry.File(Hive::kUserDefault));
  WriteShellFolders(defaults, std::begin(kUserFolders), std::end(kUserFolders), profile);
  // The status of Flush is the result of the whole operation.
  return registry.Flush();
}

}  // namespace tessaly::host
