#include "lang/Languages.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "platform/Codepage.h"
#include "platform/Locale.h"
#include "platform/StringExtras.h"
#include "support/PluginEvents.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "support/StrUtils.h"
#include "tessaly/plugin.h"

namespace tessaly {

namespace {

constexpr std::string_view kStrings = "Strings";
constexpr std::string_view kFallbackLanguage = "ENU=English (USA)";

std::string CurrentLanguage(TxoMainDatabase& database) {
  std::string code = GetVar(&database, "LangID", "");
  return code.empty() ? std::string(kDefaultLanguage) : code;
}

std::vector<std::string>& LanguageList() { return gRun.language.LanguageList; }

// The code part of a list line.
std::string_view CodeOf(std::string_view line) { return line.substr(0, line.find('=')); }

// The name an installed locale gives the language of `code` (upper case); of several locales with
// that abbreviation the last one names it, as each overwrites the one before. Empty for none.
std::string LocaleNameOf(std::string_view code) {
  const auto locales = host::SystemLocales();
  for (auto locale = locales.rbegin(); locale != locales.rend(); ++locale) {
    if (code == locale->abbreviation) return host::LocaleLanguageName(*locale);
  }
  return {};
}

// The index of the list's entry of `code` (without regard to case), of the first entry for an
// empty code; npos for none.
size_t IndexOfLanguage(std::string_view code) {
  const std::vector<std::string>& list = LanguageList();
  for (size_t i = 0; i < list.size(); ++i) {
    if (code.empty() || host::AnsiSameText(CodeOf(list[i]), code)) return i;
  }
  return std::string::npos;
}

}  // namespace

std::string LanguageFileName(const TxoMainDatabase& database, std::string_view code) {
  if (database.Packages.Count() == 0) return {};
  std::string name = database.Packages.Items(0).TempPath;
  name += "lng\\";
  name += code;
  name += ".lng";
  return name;
}

std::string LanguageFileName(TxoMainDatabase& database) {
  return LanguageFileName(database, CurrentLanguage(database));
}

std::string GetLangString(TxoMainDatabase& database, std::string_view section, std::string_view key,
                          std::string_view fallback) {
  const std::string file = LanguageFileName(database);
  const std::string text = file.empty() ? std::string(fallback) : IniReadString(file, section, key, fallback);
  return ExpandVars(&database, text);
}

std::string GetMessage(TxoMainDatabase& database, int number) {
  char key[16];
  std::snprintf(key, sizeof key, "%d", number);
  return GetLangString(database, kStrings, key, "");
}

std::string FormatLangMessage(std::string_view format, std::string_view argument) {
  std::string text;
  bool filled = false;
  for (size_t i = 0; i < format.size(); ++i) {
    const char next = i + 1 < format.size() ? format[i + 1] : '\0';
    if (format[i] == '%' && (next == '%' || (next == 's' && !filled))) {
      ++i;
      if (next == 's') {
        text += argument;
        filled = true;
        continue;
      }
    }
    text += format[i];
  }
  return text;
}

void BuildLanguageList(TxoMainDatabase& database) {
  std::vector<std::string>& list = LanguageList();
  list.clear();
  const std::string offered = host::AnsiUpper(GetVar(&database, "Languages", kDefaultLanguage));
  // A blank part names no language, nor does one with "=", which would end the code of its line
  // early. A code is listed once: plug-ins walk the list from code to next code, and a second
  // entry of a code would send them back to its first.
  std::set<std::string_view> listed;
  for (size_t start = 0; start <= offered.size();) {
    const size_t comma = std::min(offered.find(',', start), offered.size());
    const std::string_view code = TrimBlanks(std::string_view(offered).substr(start, comma - start));
    start = comma + 1;
    if (code.empty() || code.find('=') != code.npos || !listed.insert(code).second) continue;
    std::string line(code);
    line += '=';
    const std::string name = LocaleNameOf(code);
    line += name.empty() ? IniReadString(LanguageFileName(database, code), kStrings, "LanguageName", code)
                         : name;
    list.push_back(std::move(line));
  }
  if (list.empty()) list.push_back(std::string(kFallbackLanguage));
}

void ChooseStartLanguage(TxoMainDatabase& database) {
  if (!GetVar(&database, "LangID", "").empty()) return;
  size_t chosen = std::string::npos;
  if (GetVarBool(&database, "AutoSelectLanguage", true)) {
    if (const host::LocaleData* user = host::LocaleInfo(host::UserDefaultLcid())) {
      chosen = IndexOfLanguage(user->abbreviation);
      if (chosen == std::string::npos) chosen = IndexOfLanguage(kDefaultLanguage);
    }
  }
  if (chosen == std::string::npos) chosen = IndexOfLanguage("");
  SetLanguage(database, chosen == std::string::npos ? kDefaultLanguage : CodeOf(LanguageList()[chosen]));
}

void SetLanguage(TxoMainDatabase& database, std::string_view code) {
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
  const size_t index = IndexOfLanguage(code);
  if (index == std::string::npos) return std::nullopt;
  const std::vector<std::string>& list = LanguageList();
  auto [entryCode, name] = SplitNameValue(list[index]);
  LanguageEntry entry{std::move(entryCode), std::move(name), std::nullopt};
  if (index + 1 < list.size()) entry.nextCode = std::string(CodeOf(list[index + 1]));
  return entry;
}

}  // namespace tessaly
