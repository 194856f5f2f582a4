// The languages an installation offers, the current one, and the engine's messages in it.
//
// The installer builder puts one language file per language into the main package: an INI file
// named by the language's three-letter code, "lng\ENU.lng" in the main package's temporary folder,
// read through the INI cache (support/RegIni.h). The engine takes only its numbered messages from
// the section "Strings" (and a display name, "LanguageName"); the plug-ins show everything else and
// are told the current language with EV_LANGUAGECHANGED.
//
// The current language is the project variable "LangID" ("ENU" while it is empty), its character
// set the variable "Charset". The offered languages are gRun.language.LanguageList, lines of
// "CODE=Name" in the order of the variable "Languages". Everything here reads and changes the
// project database it is handed and belongs to the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly {

class TxoMainDatabase;

inline constexpr std::string_view kDefaultLanguage = "ENU";
// GDI's DEFAULT_CHARSET: the character set of a language no installed locale speaks.
inline constexpr int32_t kDefaultCharset = 1;

// Numbers of the engine's messages in the section "Strings".
namespace LanguageMessage {
inline constexpr int kNotAdministrator = 10;   // "AdminRights" is set and the user is no administrator
inline constexpr int kCannotInstallFile = 11;  // format: one %s, the file or folder
inline constexpr int kSystemNotSupported = 13; // the running Windows is not in "SupportedOS"
inline constexpr int kSystemTooOld = 14;       // format: one %s, the value of "MinOSVersion"
inline constexpr int kRemovingOldReferences = 16;
inline constexpr int kRollingBack = 18;
inline constexpr int kResumeEntry = 19;        // format: one %s, the engine's file name
}  // namespace LanguageMessage

// The language file of `code` (of the current language without a code): the main package's
// temporary folder, "lng\", the code, ".lng". Empty while there is no main package.
std::string LanguageFileName(const TxoMainDatabase& database, std::string_view code);
std::string LanguageFileName(TxoMainDatabase& database);

// The key's text in the current language file, else `fallback`; then with its variable
// references expanded (which raises EVariableError for a reference that never ends).
std::string GetLangString(TxoMainDatabase& database, std::string_view section, std::string_view key,
                          std::string_view fallback);
// Message `number` of the section "Strings"; empty when the file or the message is missing.
std::string GetMessage(TxoMainDatabase& database, int number);
// A message that is a format with one "%s", filled with `argument`. "%%" writes one "%"; the text
// comes from a file the engine does not control, so any other "%" and a second "%s" stay as written.
std::string FormatLangMessage(std::string_view format, std::string_view argument);

// Fills the language list from "Languages" (default "ENU"): each comma-separated code, upper-cased
// and trimmed, named by the installed locale whose abbreviation it is, else by "LanguageName" of its
// language file, else by itself. A list left empty holds "ENU=English (USA)".
void BuildLanguageList(TxoMainDatabase& database);
// Sets the start language unless "LangID" has a value already: with "AutoSelectLanguage" (default
// true) the user's locale when the list offers it, else ENU when offered; otherwise the first one.
void ChooseStartLanguage(TxoMainDatabase& database);
// Makes `code` the current language: "LangID", "Charset", AppTitle (from "AppName", default
// "Application"), then EV_LANGUAGECHANGED with the code to every plug-in.
void SetLanguage(TxoMainDatabase& database, std::string_view code);

// The character set of a language: that of the ANSI code page of the first installed locale whose
// abbreviation is `code` (without regard to case); kDefaultCharset when none is, or its code page
// has none.
int32_t LanguageCharset(std::string_view code);

struct LanguageEntry {
  std::string code;
  std::string name;
  std::optional<std::string> nextCode;  // the code of the entry after it; none for the last
};
// The list's entry of `code` (without regard to case), the first entry for an empty code; none when
// the list has no such entry.
std::optional<LanguageEntry> FindLanguage(std::string_view code);

}  // namespace tessaly
