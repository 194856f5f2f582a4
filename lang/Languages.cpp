#include "lang/Languages.h"

#include <algorithm>
#include <map>
#include <vector>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "platform/Codepage.h"
#include "platform/Locale.h"
#include "support/PluginEvents.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "support/StrUtils.h"
#include "tessaly/plugin.h"

namespace tessaly {

namespace {

constexpr std::string_view kStrings = "Strings";
constexpr std::string_view kFallbackLanguage = "ENU=English (USA)";

TxoMainDatabase& Database() {
  if (!MainDatabase) CreateDatabaseGlobals();
  return *MainDatabase;
}

std::string CurrentLanguage() {
  std::string code = GetVar(&Database(), "LangID", "");
  return code.empty() ? std::string(kDefaultLanguage) : code;
}

std::vector<std::string>& LanguageList() { return gRun.language.LanguageList; }

// The codes of "Languages" in their order, each a line "CODE=" until it is named. A part that is
// blank names no language and is left out.
void AddOfferedCodes(std::vector<std::string>& list) {
  const std::string offered = host::AnsiUpper(GetVar(&Database(), "Languages", kDefaultLanguage));
  size_t start = 0;
  while (start <= offered.size()) {
    const size_t comma = std::min(offered.find(',', start), offered.size());
    const std::string code = Trim(std::string_view(offered).substr(start, comma - start));
    if (!code.empty()) list.push_back(code + "=");
    start = comma + 1;
  }
}

// The installed locales' names by abbreviation; of several locales with one abbreviation the last
// one names it, as each overwrites the one before.
std::map<std::string, std::string, std::less<>> LocaleNamesByAbbreviation() {
  std::map<std::string, std::string, std::less<>> names;
  for (const host::LocaleData& locale : host::SystemLocales()) {
    names[host::AnsiUpper(locale.abbreviation)] = host::LocaleLanguageName(locale);
  }
  return names;
}

// The code part of a list line.
std::string_view CodeOf(std::string_view line) { return line.substr(0, line.find('=')); }

}  // namespace

std::string LanguageFileName(std::string_view code) {
  const TxoMainDatabase& database = Database();
  if (database.Packages.Count() == 0) return {};
  return database.Packages.Items(0).TempPath + "lng\\" + std::string(code) + ".lng";
}

std::string LanguageFileName() { return LanguageFileName(CurrentLanguage()); }

std::string GetLangString(std::string_view section, std::string_view key, std::string_view fallback) {
  const std::string file = LanguageFileName();
  const std::string text = file.empty() ? std::string(fallback) : IniReadString(file, section, key, fallback);
  return ExpandVars(&Database(), text);
}

std::string GetMessage(int number) { return GetLangString(kStrings, std::to_string(number), ""); }

std::string FormatLangMessage(std::string_view format, std::string_view argument) {
  std::string text;
  text.reserve(format.size() + argument.size());
  bool filled = false;
  for (size_t i = 0; i < format.size(); ++i) {
    const char next = i + 1 < format.size() ? format[i + 1] : '\0';
    if (format[i] == '%' && next == '%') {
      text += '%';
      ++i;
    } else if (format[i] == '%' && next == 's' && !filled) {
      text += argument;
      filled = true;
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

void BuildLanguageList() {
  std::vector<std::string>& list = LanguageList();
  list.clear();
  AddOfferedCodes(list);
  const auto localeNames = LocaleNamesByAbbreviation();
  for (std::string& line : list) {
    const std::string code(CodeOf(line));
    const auto known = localeNames.find(code);
    const std::string name =
        known != localeNames.end()
            ? known->second
            : IniReadString(LanguageFileName(code), kStrings, "LanguageName", code);
    line = code + "=" + name;
  }
  if (list.empty()) list.emplace_back(kFallbackLanguage);
}

void ChooseStartLanguage() {
  TxoMainDatabase& database = Database();
  if (!GetVar(&database, "LangID", "").empty()) return;
  std::optional<LanguageEntry> chosen;
  if (GetVarBool(&database, "AutoSelectLanguage", true)) {
    if (const host::LocaleData* user = host::LocaleInfo(host::UserDefaultLcid())) {
      chosen = FindLanguage(host::AnsiUpper(user->abbreviation));
      if (!chosen) chosen = FindLanguage(kDefaultLanguage);
    }
  }
  if (!chosen) chosen = FindLanguage("");
  SetLanguage(chosen ? std::string_view(chosen->code) : kDefaultLanguage);
}

void SetLanguage(std::string_view code) {
  TxoMainDatabase& database = Database();
  // The code is copied first: it may be a text of the list or of a plug-in that the calls below
  // change, and the plug-ins receive it zero-terminated.
  const std::string language(code);
  SetVar(&database, "LangID", language);
  SetVarInt(&database, "Charset", LanguageCharset(language));
  gRun.ui.AppTitle = GetVar(&database, "AppName", "Application");
  CurrentPluginEvents().Broadcast(EV_LANGUAGECHANGED, reinterpret_cast<intptr_t>(language.c_str()), 0,
                                  true);
}

int32_t LanguageCharset(std::string_view code) {
  for (const host::LocaleData& locale : host::SystemLocales()) {
    if (host::AnsiSameText(locale.abbreviation, code)) {
      return host::CharsetOfCodePage(locale.ansiCodePage).value_or(kDefaultCharset);
    }
  }
  return kDefaultCharset;
}

std::optional<LanguageEntry> FindLanguage(std::string_view code) {
  const std::vector<std::string>& list = LanguageList();
  for (size_t i = 0; i < list.size(); ++i) {
    if (!code.empty() && !host::AnsiSameText(CodeOf(list[i]), code)) continue;
    const auto [entryCode, name] = SplitNameValue(list[i]);
    LanguageEntry entry{entryCode, name, std::nullopt};
    if (i + 1 < list.size()) entry.nextCode = std::string(CodeOf(list[i + 1]));
    return entry;
  }
  return std::nullopt;
}

}  // namespace tessaly
