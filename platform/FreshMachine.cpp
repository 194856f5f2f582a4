/*
 * Fills a new machine's folder: it picks a locale from LC_ALL or LANG, creates the user's and the
 * shared shell folders under drive_c, and writes the machine, user and default-user registry files
 * with Windows XP version data, the locale's code pages and the shell folder paths. Folders come
 * first, so a failure there returns before any registry is touched. The keys are set through
 * KeyWriter on the three hive files, and the final Flush's status is the result.
 */
#include "platform/FreshMachine.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Codepage.h"
#include "platform/MachineRegistry.h"
#include "platform/Registry.h"
#include "platform/RegistryUnicode.h"

namespace fs = std::filesystem;

namespace tessaly::host {

namespace {

// One shell folder: the registry value name and a path with %VARIABLE% references, which Expand
// resolves for the Shell Folders key.
struct Folder {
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

// Shell Folders receives each path resolved (REG_SZ); User Shell Folders keeps the %VARIABLE% form
// (REG_EXPAND_SZ).
constexpr std::u16string_view kShellFolders = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr std::u16string_view kUserShellFolders =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

struct LanguageEntry {
  const char* prefix;  // "ll_CC" or "ll"
  FreshLocale locale;
};

// The common Windows locales; a language alone takes its first entry.
constexpr LanguageEntry kLanguages[] = {
    {"en_US", {0x0409, 1252, 437}}, {"en_GB", {0x0809, 1252, 850}}, {"de_DE", {0x0407, 1252, 850}},
    {"de_AT", {0x0c07, 1252, 850}}, {"de_CH", {0x0807, 1252, 850}}, {"fr_FR", {0x040c, 1252, 850}},
    {"fr_CA", {0x0c0c, 1252, 850}}, {"fr_BE", {0x080c, 1252, 850}}, {"es_ES", {0x0c0a, 1252, 850}},
    {"es_MX", {0x080a, 1252, 850}}, {"it_IT", {0x0410, 1252, 850}}, {"nl_NL", {0x0413, 1252, 850}},
    {"nl_BE", {0x0813, 1252, 850}}, {"pt_BR", {0x0416, 1252, 850}}, {"pt_PT", {0x0816, 1252, 850}},
    {"sv_SE", {0x041d, 1252, 850}}, {"da_DK", {0x0406, 1252, 850}}, {"fi_FI", {0x040b, 1252, 850}},
    {"nb_NO", {0x0414, 1252, 850}}, {"is_IS", {0x040f, 1252, 850}}, {"pl_PL", {0x0415, 1250, 852}},
    {"cs_CZ", {0x0405, 1250, 852}}, {"sk_SK", {0x041b, 1250, 852}}, {"hu_HU", {0x040e, 1250, 852}},
    {"sl_SI", {0x0424, 1250, 852}}, {"hr_HR", {0x041a, 1250, 852}}, {"ro_RO", {0x0418, 1250, 852}},
    {"ru_RU", {0x0419, 1251, 866}}, {"uk_UA", {0x0422, 1251, 866}}, {"bg_BG", {0x0402, 1251, 866}},
    {"el_GR", {0x0408, 1253, 737}}, {"tr_TR", {0x041f, 1254, 857}}, {"he_IL", {0x040d, 1255, 862}},
    {"ar_SA", {0x0401, 1256, 720}}, {"lt_LT", {0x0427, 1257, 775}}, {"lv_LV", {0x0426, 1257, 775}},
    {"et_EE", {0x0425, 1257, 775}}, {"vi_VN", {0x042a, 1258, 1258}}, {"th_TH", {0x041e, 874, 874}},
    {"ja_JP", {0x0411, 932, 932}}, {"zh_CN", {0x0804, 936, 936}}, {"ko_KR", {0x0412, 949, 949}},
    {"zh_TW", {0x0404, 950, 950}}, {"zh_HK", {0x0c04, 950, 950}},
};

// Registry string data is UTF-16LE units followed by a two-byte terminating NUL, so "C:" becomes
// the six bytes 43 00 3A 00 00 00.
std::string StringData(std::string_view utf8) {
  return Utf16LeBytes(Utf8ToUtf16(utf8)) + std::string(2, '\0');
}

// REG_DWORD data, least significant byte first: 0x300 becomes 00 03 00 00.
std::string DwordData(uint32_t value) {
  std::string data(4, '\0');
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return data;
}

// Builds the keys of one file; the file is new, so nothing here can fail but a too long name.
class KeyWriter {
 public:
  explicit KeyWriter(WineRegistryFile& file) : file_(file) {}
  void Sz(std::u16string_view key, std::string_view name, std::string_view value) { Set(key, name, RegType::kSz, StringData(value)); }
  void ExpandSz(std::u16string_view key, std::string_view name, std::string_view value) {
    Set(key, name, RegType::kExpandSz, StringData(value));
  }
  void Dword(std::u16string_view key, std::string_view name, uint32_t value) { Set(key, name, RegType::kDword, DwordData(value)); }

 private:
  // When CreateKey yields null the value is dropped without a report, since the writer's methods
  // return nothing; the value name goes from UTF-8 to UTF-16 for SetValue.
  void Set(std::u16string_view key, std::string_view name, uint32_t type, const std::string& data) {
    if (WineKey* created = file_.CreateKey(key)) file_.SetValue(*created, Utf8ToUtf16(name), type, data);
  }
  WineRegistryFile& file_;
};

std::string ReplaceAllText(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains `from` is
  // not replaced again.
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
fs::path HostFolder(const std::string& folder, std::string_view windowsPath) {
  std::string relative(windowsPath.substr(3));
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return fs::path(folder) / "drive_c" / relative;
}

// Each folder is written twice: unresolved as REG_EXPAND_SZ under User Shell Folders, and resolved
// with `profile` as REG_SZ under Shell Folders.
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
  // TEMP and TMP keep %SystemRoot% unresolved, hence REG_EXPAND_SZ; the user's own TEMP and TMP
  // are written already resolved as REG_SZ.
  w.ExpandSz(environment, "TEMP", "%SystemRoot%\\temp");
  w.ExpandSz(environment, "TMP", "%SystemRoot%\\temp");
  const std::u16string_view codePage = u"System\\CurrentControlSet\\Control\\Nls\\CodePage";
  // The code pages are stored as decimal text, such as "1250"; ACP is the value from which the
  // machine's ANSI code page is read when it is opened.
  w.Sz(codePage, "ACP", std::to_string(locale.ansiCodePage));
  w.Sz(codePage, "OEMCP", std::to_string(locale.oemCodePage));
  const std::u16string_view current = u"Software\\Microsoft\\Windows\\CurrentVersion";
  w.Sz(current, "ProgramFilesDir", "C:\\Program Files");
  w.Sz(current, "CommonFilesDir", "C:\\Program Files\\Common Files");
  // The shared folders use only %ProgramData% and %PUBLIC%, so they need no profile.
  WriteShellFolders(w, std::begin(kCommonFolders), std::end(kCommonFolders), "");
}

void WriteUserKeys(WineRegistryFile& file, const FreshLocale& locale, const std::string& profile) {
  KeyWriter w(file);
  w.Sz(u"Software\\Wine", "Version", "winxp");
  w.Sz(u"Environment", "TEMP", profile + "\\Temp");
  w.Sz(u"Environment", "TMP", profile + "\\Temp");
  char lcid[16];
  // The locale id as eight lower-case hex digits: 0x0409 gives "00000409".
  std::snprintf(lcid, sizeof lcid, "%08x", locale.lcid);
  w.Sz(u"Control Panel\\International", "Locale", lcid);
  WriteShellFolders(w, std::begin(kUserFolders), std::end(kUserFolders), profile);
}

Status CreateFolders(const std::string& folder, const std::string& profile) {
  // The user's temporary folder and Public come first; then every path of both tables is resolved
  // and created, including "C:\windows\Fonts" from the user table.
  std::vector<std::string> paths{profile + "\\Temp", "C:\\users\\Public"};
  for (const Folder& f : kUserFolders) paths.push_back(Expand(f.path, profile));
  for (const Folder& f : kCommonFolders) paths.push_back(Expand(f.path, profile));
  for (const std::string& path : paths) {
    std::error_code error;
    // create_directories makes missing parents and succeeds on folders that already exist; the
    // first error ends the loop and names the host path.
    fs::create_directories(HostFolder(folder, path), error);
    if (error) return Status::Failure("Cannot create the folder \"" + HostFolder(folder, path).string() + "\": " + error.message());
  }
  return Status::Ok();
}

}  // namespace

FreshLocale LocaleFromLanguage(std::string_view lang) {
  // Cuts the encoding and modifier off a host locale name, so "de_AT.UTF-8" and "de_AT@euro" both
  // become "de_AT"; without either, the name stays whole.
  const size_t end = lang.find_first_of(".@");
  const std::string_view name = lang.substr(0, end);
  for (const LanguageEntry& entry : kLanguages) {
    if (name == entry.prefix) return entry.locale;
  }
  // Without an exact match, the language part is compared with each entry's first two characters,
  // so "de_LU" takes de_DE, the first "de" entry. A language that is not two letters long, such as
  // "C" or "POSIX", never matches and gets a default FreshLocale.
  const std::string_view language = name.substr(0, name.find('_'));
  for (const LanguageEntry& entry : kLanguages) {
    if (!language.empty() && std::string_view(entry.prefix).substr(0, 2) == language) return entry.locale;
  }
  return FreshLocale{};
}

std::string ProfileUserName() {
  // The name from the password database for the real user id, else $USER, else "user"; empty names
  // are skipped.
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name) return entry->pw_name;
  if (const char* user = std::getenv("USER"); user && *user) return user;
  return "user";
}

Status WriteFreshMachine(const std::string& folder) {
  // LC_ALL overrides LANG, as in POSIX; an empty LC_ALL counts as unset.
  const char* lang = std::getenv("LC_ALL");
  if (!lang || !*lang) lang = std::getenv("LANG");
  const FreshLocale locale = LocaleFromLanguage(lang ? lang : "");
  const std::string profile = "C:\\users\\" + ProfileUserName();
  if (Status status = CreateFolders(folder, profile); !status) return status;

  MachineRegistry registry(folder);
  WriteMachineKeys(registry.File(Hive::kMachine), locale);
  WriteUserKeys(registry.File(Hive::kUser), locale, profile);
  KeyWriter defaults(registry.File(Hive::kUserDefault));
  // The default user receives only the shell folders, resolved with the current user's profile.
  WriteShellFolders(defaults, std::begin(kUserFolders), std::end(kUserFolders), profile);
  return registry.Flush();
}

}  // namespace tessaly::host
