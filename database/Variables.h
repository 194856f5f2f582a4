// Variables of the project database and its packages, and the expansion of %name% references.
//
// Every function takes a scope: the TxoMainDatabase (global variables) or a TxoPackage (its own
// variables, then the main database's). A package finds its main database through its owners
// (package -> package list -> database); a package outside a database has its own variables only.
//
// Values are stored unexpanded and expanded on every read, so a variable follows the variables it
// refers to. A variable of type vtReg or vtIni reads its value from the registry or an INI file at
// each read; vtEnvVar items describe environment changes and are invisible here. Lookup takes the
// first variable of the name (without regard to case) whose condition holds.
//
// Expansion replaces "%%" by "%" and "%name%" by the variable's value; a reference to a variable
// that does not exist stays as written (or vanishes with dropUnknown); a "%" without a second one
// stays with the rest of the text; finally every "||" becomes CR LF. Expansions nest (a value is
// expanded when it is read), and a nesting deeper than kMaxExpansionDepth is a reference that never
// ends: EVariableError "Infinite reference in the string \"...\".". References that do end can
// still multiply (V1=%V2%%V2%, V2=%V3%%V3%, ...: 40 such variables make a text of 2^40 bytes), so
// an expansion whose result grows beyond kMaxExpansionLength, or one outermost expansion that
// resolves more than kMaxExpansionReferences references on all its levels together, is an
// EVariableError as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaly {

class TXMLObject;
class TxoMainDatabase;
class TxoSilentSettings;
struct TOSVersion;

// A missing or wrong scope, or an expansion that does not end.
class EVariableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kScopeNotAssignedMessage = "Package database was not assigned.";
inline constexpr std::string_view kWrongScopeMessage = "Wrong class has been specified.";
// The outermost expansion is depth 1; the first one deeper than this fails.
inline constexpr int32_t kMaxExpansionDepth = 100;
// The longest text an expansion gives: 1 MiB. Expanded texts are paths, registry and INI values,
// command lines and messages; the largest of these in Windows is a registry value of Windows 9x
// (16 KB of data) or an INI file of Windows 9x (64 KB as a whole), so a real project stays far
// below it, while a hostile one cannot make the engine build texts of gigabytes: the levels of
// one expansion hold at most kMaxExpansionDepth such texts.
inline constexpr size_t kMaxExpansionLength = size_t{1} << 20;
// The references one outermost expansion may resolve, the expansions of the values it reads and
// of the conditions it checks included. A real text resolves a handful; variables that refer
// twice to the next one, 40 deep, would resolve 2^40 even when every value is empty.
inline constexpr uint32_t kMaxExpansionReferences = 100000;

// The value of the variable `name`, expanded; `fallback` (expanded too) when there is none. An
// empty name gives the empty text. A value that is exactly the variable's own reference ("%name%",
// in any case) is returned as it is. Raises EVariableError for a null scope or one that is neither
// the database nor a package.
std::string GetVar(TXMLObject* scope, std::string_view name, std::string_view fallback);
// Sets the value of the variable that GetVar would read (whatever its type); a new variable goes
// into the main database's list, also for a package scope. An empty name does nothing.
void SetVar(TXMLObject* scope, std::string_view name, std::string_view value);

// GetVar read as an integer (StrToIntDef); `fallback` when the text is no integer.
int32_t GetVarInt(TXMLObject* scope, std::string_view name, int32_t fallback);
// True when the low 8 bits of GetVarInt are not all zero. Booleans are stored as "1" and "0".
bool GetVarBool(TXMLObject* scope, std::string_view name, bool fallback);
void SetVarInt(TXMLObject* scope, std::string_view name, int32_t value);
void SetVarBool(TXMLObject* scope, std::string_view name, bool value);
// SetVar of a folder: surrounding white space and one trailing backslash removed.
void SetPathVar(TXMLObject* scope, std::string_view name, std::string_view value);

// The text with its references replaced (see above).
std::string ExpandVars(TXMLObject* scope, std::string_view text, bool dropUnknown = false);

// SetVar and SetPathVar on the database, marking the variable built-in: it is never saved.
void SetBuiltInVar(TxoMainDatabase& database, std::string_view name, std::string_view value);
void SetBuiltInPathVar(TxoMainDatabase& database, std::string_view name, std::string_view value);

// The machine's folders and facts as built-in variables: BootDrive, Windows, System, the shell
// folders, ProgramFiles, CommonFiles, ApplicationData, Office97, Office2000, BDE, Delphi, Date,
// IIS-WWWRoot and IIS-Scripts. Fallbacks that refer to other variables are stored unexpanded.
void InitBuiltInVars(TxoMainDatabase& database);

// The engine's own variables, after the built-in ones: SourcePath (the folder of `exePath`, the
// engine), OSPlatform ("NT" or "9X") and OSVersion ("95", "98", "NT4", "2K", "ME", else "XP") of
// `os`, QuickLaunch, ParamStr (the `arguments` after the program name joined by blanks, those
// holding a blank in double quotes), then SilentMode as a plain variable: its value when it has
// one, else 1 when the arguments hold the switch "s" ("/s" or "-S"), else 0. Last comes
// ImportEnvironment.
void InitEngineVars(TxoMainDatabase& database, std::string_view exePath,
                    std::span<const std::string> arguments, const TOSVersion& os);

// Every variable of the process environment that names no variable yet becomes a built-in one, in
// the order of the names sorted without regard to case. Project and built-in variables win.
void ImportEnvironment(TxoMainDatabase& database);

// Each silent-settings variable whose condition holds sets the database variable of its name.
void ApplySilentVariables(TxoMainDatabase& database, const TxoSilentSettings& settings);

}  // namespace tessaly
