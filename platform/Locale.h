// The Windows locales the machine knows, and the user's default one.
//
// The table is built in: a locale identifier (LCID), its three-letter abbreviation ("ENU"), its
// language and country in English, its default ANSI and OEM code pages and its short date format as
// Windows gives them. The user's default locale comes from the machine's registry (HKCU\Control
// Panel\International "Locale", hex text such as "00000409"), else from the host's locale settings
// (LC_ALL, else LANG: "de_DE.UTF-8" is 0x0407), else it is 0x0409, English (United States).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace tessaly::host {

inline constexpr uint32_t kEnglishUnitedStates = 0x0409;

struct LocaleData {
  uint32_t lcid;
  // Kept in the entry, where it fills the padding after `lcid`: a pointer would add 8 bytes to each
  // of the table's entries.
  char abbreviation[4];      // LOCALE_SABBREVLANGNAME, "ENU"
  const char* language;      // LOCALE_SENGLANGUAGE, "English"
  const char* country;       // LOCALE_SENGCOUNTRY, "United States"
  const char* hostName;      // the host locale name without encoding, "en_US"; "" for none
  uint16_t ansiCodePage;     // LOCALE_IDEFAULTANSICODEPAGE
  uint16_t oemCodePage;      // LOCALE_IDEFAULTCODEPAGE
  const char* shortDate;     // LOCALE_SSHORTDATE, UTF-8
};

// EnumSystemLocalesA: every locale of the table, by LCID.
std::span<const LocaleData> SystemLocales();

// The table's entry for `lcid`; nullptr for a locale the table does not hold.
const LocaleData* LocaleInfo(uint32_t lcid);

// The LCID for a host locale name such as "de_DE.UTF-8", "sr_RS@latin" or "fr"; 0 when none fits.
// A language whose country is unknown takes the language's main locale.
uint32_t LcidFromHostLocale(std::string_view hostLocale);

// GetUserDefaultLCID for the open machine.
uint32_t UserDefaultLcid();

// GetLocaleInfoA(LOCALE_SSHORTDATE) in the machine's ANSI code page. For the user's default locale
// the user's own format (HKCU\Control Panel\International "sShortDate") wins, as on Windows. Empty
// for a locale the table does not hold.
std::string ShortDateFormat(uint32_t lcid);
std::string UserShortDateFormat();  // ShortDateFormat(UserDefaultLcid()), "M/d/yyyy" at the least

// GetDateFormatA with a picture: "d", "dd", "M", "MM", "y", "yy", "yyyy" for the numbers, "ddd",
// "dddd", "MMM", "MMMM" for English day and month names, "g"/"gg" for the era "A.D.", text in
// single quotes ('' for a quote) as it stands, and every other character as it stands.
std::string FormatDate(std::string_view picture, const SystemTime& date);

// GetLocaleInfoA(LOCALE_SLANGUAGE): the language with its country, "German (Germany)", in the
// machine's ANSI code page; empty for a locale the table does not hold.
std::string LocaleLanguageName(const LocaleData& locale);

// TranslateCharsetInfo(TCI_SRCCODEPAGE): the GDI character set that writes an ANSI code page
// (1251 is RUSSIAN_CHARSET, 204); nothing for a code page without one.
std::optional<uint8_t> CharsetOfCodePage(unsigned codePage);

}  // namespace tessaly::host
