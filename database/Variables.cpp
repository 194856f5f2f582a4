/*
 * Expands "%name%" references in strings against variable lists, and fills the database's built-in
 * variables. ResolveScope maps a database or package to the lists a lookup searches. Get reads a
 * variable's stored value, which for registry and INI variables is read anew at every lookup, and
 * expands that value again. Expand substitutes each reference in a text, turns "%%" into "%" and
 * "||" into a line break. Thread-local counters bound the nesting depth, the total references and
 * the result length, and throw EVariableError when any limit is passed. InitBuiltInVars and
 * InitEngineVars store registry folders, shell folders, OS names, arguments and the environment,
 * each marked BuiltIn.
 */
#include "database/Variables.h"

#include <algorithm>
#include <vector>

#include "database/XOClasses.h"
#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "platform/Environment.h"
#include "platform/Locale.h"
#include "platform/SystemInfo.h"
#include "support/FileNames.h"
#include "support/OSVersion.h"
#include "support/RegIni.h"
#include "support/StrUtils.h"
#include "support/SystemUtils.h"

namespace tessaly {

namespace {

// Nested expansions of this thread, and the references resolved since the outermost one began. A
// condition checked during an expansion expands again, so the guards also end cycles and growth
// that run through conditions.
thread_local int32_t expansionDepth = 0;
// Counts references across every nested level of one outermost expansion, and is reset only when
// depth returns to zero.
thread_local uint32_t expansionReferences = 0;

// Guard for one Expand call: it throws before going deeper than kMaxExpansionDepth, and its
// destructor unwinds the depth even when an error is thrown further down.
class ExpansionLevel {
 public:
  explicit ExpansionLevel(std::string_view text) {
    if (expansionDepth >= kMaxExpansionDepth) {
      throw EVariableError("Infinite reference in the string \"" + std::string(text) + "\".");
    }
    if (expansionDepth == 0) expansionReferences = 0;
    ++expansionDepth;
  }
  ~ExpansionLevel() { --expansionDepth; }
  ExpansionLevel(const ExpansionLevel&) = delete;
  ExpansionLevel& operator=(const ExpansionLevel&) = delete;
};

void CountReference(std::string_view text) {
  if (++expansionReferences > kMaxExpansionReferences) {
    throw EVariableError("The string \"" + std::string(text) + "\" refers to more than " +
                         std::to_string(kMaxExpansionReferences) + " variables in all.");
  }
}

// Checked after each substitution as well as at the end, so runaway growth fails before the whole
// string is built.
void CheckExpandedLength(const std::string& result, std::string_view text) {
  if (result.size() > kMaxExpansionLength) {
    throw EVariableError("The string \"" + std::string(text) + "\" expands to more than " +
                         std::to_string(kMaxExpansionLength) + " characters.");
  }
}

// Where a lookup searches: the scope's own list, then (for a package) the main database's.
struct Scope {
  TxoVariables* own;
  TxoVariables* main;  // null for the database itself, or a package without a database
};

TxoMainDatabase* DatabaseOf(const TxoPackage& package) {
  for (TXMLObject* owner = package.Owner(); owner != nullptr; owner = owner->Owner()) {
    if (auto* database = dynamic_cast<TxoMainDatabase*>(owner)) return database;
  }
  return nullptr;
}

// A null object or any object other than a database or package is an error. A database searches
// only its own list, and a package searches its own list and then its database's.
Scope ResolveScope(TXMLObject* object) {
  if (object == nullptr) throw EVariableError(std::string(kScopeNotAssignedMessage));
  if (auto* database = dynamic_cast<TxoMainDatabase*>(object)) {
    return {&database->Variables, nullptr};
  }
  if (auto* package = dynamic_cast<TxoPackage*>(object)) {
    TxoMainDatabase* database = DatabaseOf(*package);
    return {&package->Variables, database != nullptr ? &database->Variables : nullptr};
  }
  throw EVariableError(std::string(kWrongScopeMessage));
}

TxoVariable* Find(const Scope& scope, std::string_view name) {
  TxoVariable* variable = scope.own->FindByName(name);
  // The own list is searched first, so a package variable hides a database variable of the same
  // name.
  if (variable == nullptr && scope.main != nullptr) variable = scope.main->FindByName(name);
  return variable;
}

std::string Expand(const Scope& scope, std::string_view text, bool dropUnknown);

// The object whose list holds the variable: its references expand there.
Scope ScopeOfVariable(const TxoVariable& variable) {
  // A variable's owner is its TxoVariables list, and that list's owner is the database or package
  // whose scope expands the variable's registry and INI fields.
  TXMLObject* list = variable.Owner();
  return ResolveScope(list != nullptr ? list->Owner() : nullptr);
}

// Registry and INI variables ignore Value. Their key, section and parameter are expanded in the
// variable's own scope, with DefValue when nothing is found.
std::string StoredValue(const TxoVariable& variable) {
  switch (variable.VarType) {
    case TxoVarType::vtReg: {
      const Scope owner = ScopeOfVariable(variable);
      return RegPathReadText(Expand(owner, variable.RegKey, false),
                             Expand(owner, variable.RegParam, false), variable.DefValue);
    }
    case TxoVarType::vtIni: {
      const Scope owner = ScopeOfVariable(variable);
      return IniReadString(Expand(owner, variable.IniFile, false),
                           Expand(owner, variable.IniSection, false),
                           Expand(owner, variable.IniParam, false), variable.DefValue);
    }
    default:
      return variable.Value;
  }
}

// "%name%" without regard to case.
bool IsOwnReference(std::string_view value, std::string_view name) {
  // For the name "path", the value "%Path%" matches: its size is 6, which is 4 + 2, with the
  // percent signs at both ends.
  return value.size() == name.size() + 2 && value.front() == '%' && value.back() == '%' &&
         host::AnsiSameText(value.substr(1, name.size()), name);
}

std::string Get(const Scope& scope, std::string_view name, std::string_view fallback) {
  if (name.empty()) return {};
  const TxoVariable* variable = Find(scope, name);
  std::string value = variable != nullptr ? StoredValue(*variable) : std::string(fallback);
  // A value that only refers back to its own name is returned as it is. This ends the simplest
  // cycle early, and it also keeps an unknown reference whose fallback is its own text.
  if (IsOwnReference(value, name)) return value;
  return Expand(scope, value, false);
}

// "a||b" becomes "a", CRLF, "b", and "|||" becomes a CRLF followed by "|", because the search goes
// on after each pair.
void ReplaceLineBreakMarks(std::string& text) {
  size_t at = text.find("||");
  if (at == std::string::npos) return;
  std::string result;
  result.reserve(text.size());
  size_t from = 0;
  for (; at != std::string::npos; at = text.find("||", from)) {
    result.append(text, from, at - from);
    result += "\r\n";
    from = at + 2;
  }
  result.append(text, from, std::string::npos);
  text.swap(result);
}

std::string Expand(const Scope& scope, std::string_view text, bool dropUnknown) {
  const ExpansionLevel level(text);
  std::string result;
  size_t percent = text.find('%');
  if (percent == std::string_view::npos) {
    result.assign(text);
  } else {
    result.reserve(text.size());
    size_t from = 0;
    while (percent != std::string_view::npos) {
      result.append(text, from, percent - from);
      // "%%" gives one literal "%". An empty name therefore never reaches Get from here.
      if (percent + 1 < text.size() && text[percent + 1] == '%') {
        result += '%';
        from = percent + 2;
      } else {
        const size_t close = text.find('%', percent + 1);
        if (close == std::string_view::npos) {
          // In "a % b" no closing "%" follows, so "% b" is copied unchanged after "a ".
          from = percent;  // a lone "%" stays, with the rest of the text
          break;
        }
        const std::string_view reference = text.substr(percent, close - percent + 1);
        CountReference(text);
        // An unknown name falls back to its own "%name%" text, which IsOwnReference keeps. With
        // dropUnknown the fallback is empty, so the reference disappears.
        result += Get(scope, reference.substr(1, reference.size() - 2),
                      dropUnknown ? std::string_view() : reference);
        CheckExpandedLength(result, text);
        from = close + 1;
      }
      percent = text.find('%', from);
    }
    result.append(text, from, std::string_view::npos);
    CheckExpandedLength(result, text);
  }
  // Runs after substitution, so marks that the substituted values bring in are converted too.
  ReplaceLineBreakMarks(result);
  return result;
}

void MarkBuiltIn(TxoMainDatabase& database, std::string_view name) {
  if (TxoVariable* variable = database.Variables.FindByName(name)) variable->BuiltIn = true;
}

}  // namespace

std::string GetVar(TXMLObject* scope, std::string_view name, std::string_view fallback) {
  if (name.empty()) return {};
  return Get(ResolveScope(scope), name, fallback);
}

void SetVar(TXMLObject* scope, std::string_view name, std::string_view value) {
  if (name.empty()) return;
  const Scope resolved = ResolveScope(scope);
  if (TxoVariable* variable = Find(resolved, name)) {
    variable->Value = value;
    return;
  }
  // A new variable goes into the database's list when the scope is a package that has one, so only
  // an existing package variable is written in the package.
  TxoVariables& target = resolved.main != nullptr ? *resolved.main : *resolved.own;
  TXMLObjectPtr<TxoVariable> added = TXMLObject::Create<TxoVariable>(&target);
  added->SetName(std::string(name));
  added->Value = value;
  target.Add(std::move(added));
}

int32_t GetVarInt(TXMLObject* scope, std::string_view name, int32_t fallback) {
  // The fallback goes in as text, so a missing variable parses back to it.
  return StrToIntDef(GetVar(scope, name, std::to_string(fallback)), fallback);
}

bool GetVarBool(TXMLObject* scope, std::string_view name, bool fallback) {
  // Only the low byte counts: 256 reads as false and 257 as true.
  return (GetVarInt(scope, name, fallback ? 1 : 0) & 0xFF) != 0;
}

void SetVarInt(TXMLObject* scope, std::string_view name, int32_t value) {
  SetVar(scope, name, std::to_string(value));
}

void SetVarBool(TXMLObject* scope, std::string_view name, bool value) {
  SetVarInt(scope, name, value ? 1 : 0);
}

void SetPathVar(TXMLObject* scope, std::string_view name, std::string_view value) {
  SetVar(scope, name, RemoveBackslash(Trim(value)));
}

std::string ExpandVars(TXMLObject* scope, std::string_view text, bool dropUnknown) {
  return Expand(ResolveScope(scope), text, dropUnknown);
}

void SetBuiltInVar(TxoMainDatabase& database, std::string_view name, std::string_view value) {
  SetVar(&database, name, value);
  MarkBuiltIn(database, name);
}

void SetBuiltInPathVar(TxoMainDatabase& database, std::string_view name, std::string_view value) {
  SetPathVar(&database, name, value);
  MarkBuiltIn(database, name);
}

namespace {

constexpr std::string_view kCurrentVersionKey =
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";

// The drive of a path: "C:" of "C:\WINDOWS", "\\server\share" of a network path; else empty.
std::string DrivePart(std::string_view path) {
  // "C:\WINDOWS" gives "C:".
  if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
  if (path.starts_with("\\\\")) {
    const size_t server = path.find('\\', 2);
    if (server == std::string_view::npos) return std::string(path);
    // For "\\srv\share\dir" the result is "\\srv\share". Without a share separator, substr to npos
    // keeps the whole path.
    const size_t share = path.find('\\', server + 1);
    return std::string(path.substr(0, share));
  }
  return {};
}

// The shell folders in the order of SpecialFolder's indexes (the common ones fall back to the
// user's own).
constexpr std::string_view kShellFolderNames[] = {
    "Desktop",         "Fonts",           "NetHood",           "Personal",
    "ProgramsMenu",    "Recent",          "SendTo",            "StartMenu",
    "StartupMenu",     "Templates",       "CommonStartMenu",   "CommonProgramsMenu",
    "CommonStartupMenu", "CommonDesktop",
};

// The installation folder of the newest Delphi: RootDir of the last version key in name order.
std::string DelphiFolder() {
  constexpr std::string_view kDelphiKey = "HKLM\\SOFTWARE\\Borland\\Delphi";
  std::vector<std::string> versions;
  RegPathEnumKeys(kDelphiKey, versions);
  if (versions.empty()) return "C:";
  // Names compare as text, so between "7.0" and "10.0" the key "7.0" is taken.
  const auto last = std::max_element(
      versions.begin(), versions.end(),
      [](const auto& a, const auto& b) { return host::AnsiCompareText(a, b) < 0; });
  return RegPathReadText(std::string(kDelphiKey) + "\\" + *last, "RootDir", "");
}

// Folders the registry names, read in this order: a fallback may refer to an earlier one. One
// loop over a table takes less code than a call with its own temporaries for each.
struct RegistryFolder {
  std::string_view name;
  std::string_view key;
  std::string_view value;
  std::string_view fallback;
};
constexpr RegistryFolder kRegistryFolders[] = {
    {"ProgramFiles", kCurrentVersionKey, "ProgramFilesDir", "%BootDrive%\\Program Files"},
    {"CommonFiles", kCurrentVersionKey, "CommonFilesDir", "%ProgramFiles%\\Common Files"},
    {"ApplicationData", "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\",
     "AppData", "%Windows%\\Application Data"},
    {"Office97", "HKLM\\SOFTWARE\\Microsoft\\Office\\8.0\\Common\\InstallRoot\\", "OfficeBin",
     "%ProgramFiles%\\Microsoft Office\\Office"},
    {"Office2000", "HKLM\\SOFTWARE\\Microsoft\\Office\\9.0\\Common\\InstallRoot\\", "Path",
     "%ProgramFiles%\\Microsoft Office\\Office"},
};

std::string CurrentDateText() {
  return host::FormatDate(host::UserShortDateFormat(), host::LocalTime());
}

}  // namespace

void InitBuiltInVars(TxoMainDatabase& database) {
  const auto path = [&database](std::string_view name, std::string_view value) {
    SetBuiltInPathVar(database, name, value);
  };
  const std::string bootFolder =
      RegPathReadText(std::string(kCurrentVersionKey) + "Setup", "BootDir", "");
  // Empty when the Setup key has no BootDir, and then the "%BootDrive%" fallbacks below expand to
  // a bare relative path.
  SetBuiltInVar(database, "BootDrive", DrivePart(bootFolder));
  path("Windows", host::SpecialFolderPath(host::Csidl::kWindows));
  path("System", host::SpecialFolderPath(host::Csidl::kSystem));
  for (size_t i = 0; i < std::size(kShellFolderNames); ++i) {
    // The index is passed to SpecialFolder, so kShellFolderNames must keep SpecialFolder's order.
    path(kShellFolderNames[i], SpecialFolder(static_cast<int>(i)));
  }
  for (const RegistryFolder& folder : kRegistryFolders) {
    // A fallback is stored with its references unexpanded and is expanded only when the variable
    // is read.
    path(folder.name, RegPathReadText(folder.key, folder.value, folder.fallback));
  }
  // Only the first ';'-separated entry of DLLPATH is used.
  const std::string bde = ExtractWord(
      1, RegPathReadText("HKLM\\SOFTWARE\\Borland\\Database Engine", "DLLPATH", ""), ";");
  path("BDE", bde.empty() ? "%CommonFiles%\\Borland Shared\\BDE" : bde);
  path("Delphi", DelphiFolder());
  SetBuiltInVar(database, "Date", CurrentDateText());
  constexpr std::string_view kVirtualRoots =
      "HKLM\\SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots\\";
  // A Virtual Roots value is comma-separated, and its first field is taken as the folder.
  path("IIS-WWWRoot",
       ExtractWord(1, RegPathReadText(kVirtualRoots, "/", "%BootDrive%\\wwwroot"), ","));
  path("IIS-Scripts",
       ExtractWord(1, RegPathReadText(kVirtualRoots, "/Scripts", "%IIS-WWWRoot%\\scripts"), ","));
}

namespace {

std::string_view PlatformName(const TOSVersion& os) {
  // NT 4, 2000 and XP give "NT", and every other kind gives "9X".
  switch (os.Kind) {
    case osWinNT:
    case osWin2000:
    case osWinXP:
      return "NT";
    default:
      return "9X";
  }
}

std::string_view VersionName(const TOSVersion& os) {
  switch (os.Kind) {
    case osWin95: return "95";
    case osWin98: return "98";
    case osWinNT: return "NT4";
    case osWin2000: return "2K";
    case osWinMe: return "ME";
    // Any kind not listed above, including newer ones, reads as "XP".
    default: return "XP";
  }
}

// {"/s", "C:\My Dir"} joins to /s "C:\My Dir". Only arguments that contain a space are quoted.
std::string JoinArguments(std::span<const std::string> arguments) {
  std::string joined;
  for (const std::string& argument : arguments) {
    if (!joined.empty()) joined += ' ';
    if (argument.find(' ') != std::string::npos) {
      joined += '"' + argument + '"';
    } else {
      joined += argument;
    }
  }
  return joined;
}

}  // namespace

void InitEngineVars(TxoMainDatabase& database, std::string_view exePath,
                    std::span<const std::string> arguments, const TOSVersion& os) {
  SetBuiltInPathVar(database, "SourcePath", ExtractFilePath(exePath));
  SetBuiltInVar(database, "OSPlatform", PlatformName(os));
  SetBuiltInVar(database, "OSVersion", VersionName(os));
  SetBuiltInVar(database, "QuickLaunch",
                "%ApplicationData%\\Microsoft\\Internet Explorer\\Quick Launch");
  SetBuiltInVar(database, "ParamStr", JoinArguments(arguments));
  const bool silentSwitch =
      std::any_of(arguments.begin(), arguments.end(),
                  [](const std::string& argument) { return IsSwitch(argument, "s"); });
  // A SilentMode variable that already exists wins. The "s" switch only sets the default, and the
  // value is written back as a number.
  SetVarInt(&database, "SilentMode", GetVarInt(&database, "SilentMode", silentSwitch ? 1 : 0));
  // Runs last, so environment entries cannot replace the built-ins stored above.
  ImportEnvironment(database);
}

void ImportEnvironment(TxoMainDatabase& database) {
  std::vector<std::string> lines = host::EnvironmentStrings();
  // The sort is stable and ignores case. Among lines that FindByName takes as one name, the first
  // in this order is kept and the later ones are skipped.
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return host::AnsiCompareText(a, b) < 0;
  });
  for (const std::string& line : lines) {
    const auto [name, value] = SplitNameValue(line);
    // Lines without a name, and names that already have a variable, declared or built-in, are
    // skipped.
    if (name.empty() || database.Variables.FindByName(name) != nullptr) continue;
    SetBuiltInVar(database, name, value);
  }
}

void ApplySilentVariables(TxoMainDatabase& database, const TxoSilentSettings& settings) {
  for (const TxoVariable& variable : settings.Variables) {
    // Each silent variable whose condition holds overwrites or adds a database variable. The
    // condition is checked in the silent settings' own context.
    if (variable.CheckCondition()) SetVar(&database, variable.Name(), variable.Value);
  }
}

}  // namespace tessaly
