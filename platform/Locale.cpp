/*
 * Maps between Windows locale identifiers and host locale names through a fixed table sorted by
 * LCID, and formats dates with Windows date pictures. The user's locale comes first from the
 * Locale value under HKCU's Control Panel\International, then from LC_ALL or LANG, and otherwise
 * falls back to kEnglishUnitedStates. UserDefaultLcid is recomputed on every call, and
 * ShortDateFormat calls it to decide whether the user's own sShortDate override applies. Table
 * texts are UTF-8 and pass through Utf8ToAnsi before they are returned. CharsetOfCodePage pairs
 * ANSI code pages with GDI character sets.
 */
#include "platform/Locale.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "platform/Codepage.h"
#include "platform/Registry.h"

namespace tessaly::host {

namespace {

// Sorted by LCID. The short date formats are those of Windows 7; the code pages those Windows
// assigns the locales. Spanish with the traditional sort (0x040A) has no host name of its own: a
// host in es_ES means the modern sort (0x0C0A).
constexpr LocaleData kLocales[] = {
    {0x0401, "ARA", "Arabic", "Saudi Arabia", "ar_SA", 1256, 720, "dd/MM/yy"},
    {0x0402, "BGR", "Bulgarian", "Bulgaria", "bg_BG", 1251, 866, "d.M.yyyy 'г.'"},
    {0x0403, "CAT", "Catalan", "Spain", "ca_ES", 1252, 850, "dd/MM/yyyy"},
    {0x0404, "CHT", "Chinese", "Taiwan", "zh_TW", 950, 950, "yyyy/M/d"},
    {0x0405, "CSY", "Czech", "Czech Republic", "cs_CZ", 1250, 852, "d.M.yyyy"},
    {0x0406, "DAN", "Danish", "Denmark", "da_DK", 1252, 850, "dd-MM-yyyy"},
    {0x0407, "DEU", "German", "Germany", "de_DE", 1252, 850, "dd.MM.yyyy"},
    {0x0408, "ELL", "Greek", "Greece", "el_GR", 1253, 737, "d/M/yyyy"},
    {0x0409, "ENU", "English", "United States", "en_US", 1252, 437, "M/d/yyyy"},
    {0x040A, "ESP", "Spanish", "Spain", "", 1252, 850, "dd/MM/yyyy"},
    {0x040B, "FIN", "Finnish", "Finland", "fi_FI", 1252, 850, "d.M.yyyy"},
    {0x040C, "FRA", "French", "France", "fr_FR", 1252, 850, "dd/MM/yyyy"},
    {0x040D, "HEB", "Hebrew", "Israel", "he_IL", 1255, 862, "dd/MM/yyyy"},
    {0x040E, "HUN", "Hungarian", "Hungary", "hu_HU", 1250, 852, "yyyy.MM.dd."},
    {0x040F, "ISL", "Icelandic", "Iceland", "is_IS", 1252, 850, "d.M.yyyy"},
    {0x0410, "ITA", "Italian", "Italy", "it_IT", 1252, 850, "dd/MM/yyyy"},
    {0x0411, "JPN", "Japanese", "Japan", "ja_JP", 932, 932, "yyyy/MM/dd"},
    {0x0412, "KOR", "Korean", "Korea", "ko_KR", 949, 949, "yyyy-MM-dd"},
    {0x0413, "NLD", "Dutch", "Netherlands", "nl_NL", 1252, 850, "d-M-yyyy"},
    {0x0414, "NOR", "Norwegian (Bokmal)", "Norway", "nb_NO", 1252, 850, "dd.MM.yyyy"},
    {0x0415, "PLK", "Polish", "Poland", "pl_PL", 1250, 852, "yyyy-MM-dd"},
    {0x0416, "PTB", "Portuguese", "Brazil", "pt_BR", 1252, 850, "dd/MM/yyyy"},
    {0x0418, "ROM", "Romanian", "Romania", "ro_RO", 1250, 852, "dd.MM.yyyy"},
    {0x0419, "RUS", "Russian", "Russia", "ru_RU", 1251, 866, "dd.MM.yyyy"},
    {0x041A, "HRV", "Croatian", "Croatia", "hr_HR", 1250, 852, "d.M.yyyy"},
    {0x041B, "SKY", "Slovak", "Slovakia", "sk_SK", 1250, 852, "d. M. yyyy"},
    {0x041C, "SQI", "Albanian", "Albania", "sq_AL", 1250, 852, "yyyy-MM-dd"},
    {0x041D, "SVE", "Swedish", "Sweden", "sv_SE", 1252, 850, "yyyy-MM-dd"},
    {0x041E, "THA", "Thai", "Thailand", "th_TH", 874, 874, "d/M/yyyy"},
    {0x041F, "TRK", "Turkish", "Turkey", "tr_TR", 1254, 857, "dd.MM.yyyy"},
    {0x0420, "URD", "Urdu", "Islamic Republic of Pakistan", "ur_PK", 1256, 720, "dd/MM/yyyy"},
    {0x0421, "IND", "Indonesian", "Indonesia", "id_ID", 1252, 850, "dd/MM/yyyy"},
    {0x0422, "UKR", "Ukrainian", "Ukraine", "uk_UA", 1251, 866, "dd.MM.yyyy"},
    {0x0423, "BEL", "Belarusian", "Belarus", "be_BY", 1251, 866, "dd.MM.yyyy"},
    {0x0424, "SLV", "Slovenian", "Slovenia", "sl_SI", 1250, 852, "d.M.yyyy"},
    {0x0425, "ETI", "Estonian", "Estonia", "et_EE", 1257, 775, "d.MM.yyyy"},
    {0x0426, "LVI", "Latvian", "Latvia", "lv_LV", 1257, 775, "yyyy.MM.dd."},
    {0x0427, "LTH", "Lithuanian", "Lithuania", "lt_LT", 1257, 775, "yyyy.MM.dd"},
    {0x0429, "FAR", "Persian", "Iran", "fa_IR", 1256, 720, "dd/MM/yyyy"},
    {0x042A, "VIT", "Vietnamese", "Vietnam", "vi_VN", 1258, 1258, "dd/MM/yyyy"},
    {0x042C, "AZE", "Azeri (Latin)", "Azerbaijan", "az_AZ", 1254, 857, "dd.MM.yyyy"},
    {0x042D, "EUQ", "Basque", "Spain", "eu_ES", 1252, 850, "yyyy/MM/dd"},
    {0x042F, "MKI", "Macedonian (FYROM)", "Macedonia (FYROM)", "mk_MK", 1251, 866, "dd.MM.yyyy"},
    {0x0436, "AFK", "Afrikaans", "South Africa", "af_ZA", 1252, 850, "yyyy/MM/dd"},
    {0x0438, "FOS", "Faroese", "Faroe Islands", "fo_FO", 1252, 850, "dd-MM-yyyy"},
    {0x043E, "MSL", "Malay", "Malaysia", "ms_MY", 1252, 850, "dd/MM/yyyy"},
    {0x0441, "SWK", "Swahili", "Kenya", "sw_KE", 1252, 437, "M/d/yyyy"},
    {0x0443, "UZB", "Uzbek (Latin)", "Uzbekistan", "uz_UZ", 1254, 857, "dd/MM yyyy"},
    {0x0444, "TTT", "Tatar", "Russia", "tt_RU", 1251, 866, "dd.MM.yyyy"},
    {0x0456, "GLC", "Galician", "Spain", "gl_ES", 1252, 850, "dd/MM/yy"},
    {0x0801, "ARI", "Arabic", "Iraq", "ar_IQ", 1256, 720, "dd/MM/yyyy"},
    {0x0804, "CHS", "Chinese", "People's Republic of China", "zh_CN", 936, 936, "yyyy/M/d"},
    {0x0807, "DES", "German", "Switzerland", "de_CH", 1252, 850, "dd.MM.yyyy"},
    {0x0809, "ENG", "English", "United Kingdom", "en_GB", 1252, 850, "dd/MM/yyyy"},
    {0x080A, "ESM", "Spanish", "Mexico", "es_MX", 1252, 850, "dd/MM/yyyy"},
    {0x080C, "FRB", "French", "Belgium", "fr_BE", 1252, 850, "d/MM/yyyy"},
    {0x0810, "ITS", "Italian", "Switzerland", "it_CH", 1252, 850, "dd.MM.yyyy"},
    {0x0813, "NLB", "Dutch", "Belgium", "nl_BE", 1252, 850, "d/MM/yyyy"},
    {0x0814, "NON", "Norwegian (Nynorsk)", "Norway", "nn_NO", 1252, 850, "dd.MM.yyyy"},
    {0x0816, "PTG", "Portuguese", "Portugal", "pt_PT", 1252, 850, "dd-MM-yyyy"},
    {0x081A, "SRL", "Serbian (Latin)", "Serbia", "sr_RS@latin", 1250, 852, "d.M.yyyy"},
    {0x081D, "SVF", "Swedish", "Finland", "sv_FI", 1252, 850, "d.M.yyyy"},
    {0x082C, "AZC", "Azeri (Cyrillic)", "Azerbaijan", "az_AZ@cyrillic", 1251, 866, "dd.MM.yyyy"},
    {0x083E, "MSB", "Malay", "Brunei Darussalam", "ms_BN", 1252, 850, "dd/MM/yyyy"},
    {0x0C01, "ARE", "Arabic", "Egypt", "ar_EG", 1256, 720, "dd/MM/yyyy"},
    {0x0C04, "ZHH", "Chinese", "Hong Kong S.A.R.", "zh_HK", 950, 950, "d/M/yyyy"},
    {0x0C07, "DEA", "German", "Austria", "de_AT", 1252, 850, "dd.MM.yyyy"},
    {0x0C09, "ENA", "English", "Australia", "en_AU", 1252, 850, "d/MM/yyyy"},
    {0x0C0A, "ESN", "Spanish", "Spain", "es_ES", 1252, 850, "dd/MM/yyyy"},
    {0x0C0C, "FRC", "French", "Canada", "fr_CA", 1252, 850, "yyyy-MM-dd"},
    {0x0C1A, "SRB", "Serbian (Cyrillic)", "Serbia", "sr_RS", 1251, 855, "d.M.yyyy"},
    {0x1001, "ARL", "Arabic", "Libya", "ar_LY", 1256, 720, "dd/MM/yyyy"},
    {0x1004, "ZHI", "Chinese", "Singapore", "zh_SG", 936, 936, "d/M/yyyy"},
    {0x1007, "DEL", "German", "Luxembourg", "de_LU", 1252, 850, "dd.MM.yyyy"},
    {0x1009, "ENC", "English", "Canada", "en_CA", 1252, 850, "dd/MM/yyyy"},
    {0x100A, "ESG", "Spanish", "Guatemala", "es_GT", 1252, 850, "dd/MM/yyyy"},
    {0x100C, "FRS", "French", "Switzerland", "fr_CH", 1252, 850, "dd.MM.yyyy"},
    {0x1401, "ARG", "Arabic", "Algeria", "ar_DZ", 1256, 720, "dd-MM-yyyy"},
    {0x1404, "ZHM", "Chinese", "Macao S.A.R.", "zh_MO", 950, 950, "d/M/yyyy"},
    {0x1407, "DEC", "German", "Liechtenstein", "de_LI", 1252, 850, "dd.MM.yyyy"},
    {0x1409, "ENZ", "English", "New Zealand", "en_NZ", 1252, 850, "d/MM/yyyy"},
    {0x140A, "ESC", "Spanish", "Costa Rica", "es_CR", 1252, 850, "dd/MM/yyyy"},
    {0x140C, "FRL", "French", "Luxembourg", "fr_LU", 1252, 850, "dd/MM/yyyy"},
    {0x1801, "ARM", "Arabic", "Morocco", "ar_MA", 1256, 720, "dd-MM-yyyy"},
    {0x1809, "ENI", "English", "Ireland", "en_IE", 1252, 850, "dd/MM/yyyy"},
    {0x180A, "ESA", "Spanish", "Panama", "es_PA", 1252, 850, "MM/dd/yyyy"},
    {0x180C, "FRM", "French", "Principality of Monaco", "fr_MC", 1252, 850, "dd/MM/yyyy"},
    {0x1C01, "ART", "Arabic", "Tunisia", "ar_TN", 1256, 720, "dd-MM-yyyy"},
    {0x1C09, "ENS", "English", "South Africa", "en_ZA", 1252, 437, "yyyy/MM/dd"},
    {0x1C0A, "ESD", "Spanish", "Dominican Republic", "es_DO", 1252, 850, "dd/MM/yyyy"},
    {0x2001, "ARO", "Arabic", "Oman", "ar_OM", 1256, 720, "dd/MM/yyyy"},
    {0x2009, "ENJ", "English", "Jamaica", "en_JM", 1252, 850, "dd/MM/yyyy"},
    {0x200A, "ESV", "Spanish", "Venezuela", "es_VE", 1252, 850, "dd/MM/yyyy"},
    {0x2401, "ARY", "Arabic", "Yemen", "ar_YE", 1256, 720, "dd/MM/yyyy"},
    {0x2409, "ENB", "English", "Caribbean", "", 1252, 850, "MM/dd/yyyy"},
    {0x240A, "ESO", "Spanish", "Colombia", "es_CO", 1252, 850, "dd/MM/yyyy"},
    {0x2801, "ARS", "Arabic", "Syria", "ar_SY", 1256, 720, "dd/MM/yyyy"},
    {0x2809, "ENL", "English", "Belize", "en_BZ", 1252, 850, "dd/MM/yyyy"},
    {0x280A, "ESR", "Spanish", "Peru", "es_PE", 1252, 850, "dd/MM/yyyy"},
    {0x2C01, "ARJ", "Arabic", "Jordan", "ar_JO", 1256, 720, "dd/MM/yyyy"},
    {0x2C09, "ENT", "English", "Trinidad and Tobago", "en_TT", 1252, 850, "dd/MM/yyyy"},
    {0x2C0A, "ESS", "Spanish", "Argentina", "es_AR", 1252, 850, "dd/MM/yyyy"},
    {0x3001, "ARB", "Arabic", "Lebanon", "ar_LB", 1256, 720, "dd/MM/yyyy"},
    {0x3009, "ENW", "English", "Zimbabwe", "en_ZW", 1252, 437, "M/d/yyyy"},
    {0x300A, "ESF", "Spanish", "Ecuador", "es_EC", 1252, 850, "dd/MM/yyyy"},
    {0x3401, "ARK", "Arabic", "Kuwait", "ar_KW", 1256, 720, "dd/MM/yyyy"},
    {0x3409, "ENP", "English", "Republic of the Philippines", "en_PH", 1252, 437, "M/d/yyyy"},
    {0x340A, "ESL", "Spanish", "Chile", "es_CL", 1252, 850, "dd-MM-yyyy"},
    {0x3801, "ARU", "Arabic", "U.A.E.", "ar_AE", 1256, 720, "dd/MM/yyyy"},
    {0x380A, "ESY", "Spanish", "Uruguay", "es_UY", 1252, 850, "dd/MM/yyyy"},
    {0x3C01, "ARH", "Arabic", "Bahrain", "ar_BH", 1256, 720, "dd/MM/yyyy"},
    {0x3C0A, "ESZ", "Spanish", "Paraguay", "es_PY", 1252, 850, "dd/MM/yyyy"},
    {0x4001, "ARQ", "Arabic", "Qatar", "ar_QA", 1256, 720, "dd/MM/yyyy"},
    {0x400A, "ESB", "Spanish", "Bolivia", "es_BO", 1252, 850, "dd/MM/yyyy"},
    {0x440A, "ESE", "Spanish", "El Salvador", "es_SV", 1252, 850, "dd/MM/yyyy"},
    {0x480A, "ESH", "Spanish", "Honduras", "es_HN", 1252, 850, "dd/MM/yyyy"},
    {0x4C0A, "ESI", "Spanish", "Nicaragua", "es_NI", 1252, 850, "dd/MM/yyyy"},
    {0x500A, "ESU", "Spanish", "Puerto Rico", "es_PR", 1252, 850, "dd/MM/yyyy"},
};

// Requires strictly increasing LCIDs, so a duplicate entry also fails the static_assert below.
// LocaleInfo's lower_bound depends on this order.
constexpr bool IsSortedByLcid() {
  for (size_t i = 1; i < std::size(kLocales); ++i) {
    if (kLocales[i - 1].lcid >= kLocales[i].lcid) return false;
  }
  return true;
}
static_assert(IsSortedByLcid(), "the locale table is looked up by binary search");

// Host locales that do not name a country spelled as the table does.
struct HostAlias {
  // Compared against the lowered host key in LcidFromHostLocale. Bare language names such as "zh"
  // also serve the fallback for an unknown country.
  const char* hostName;
  uint32_t lcid;
};
// Searched before kLocales, so an alias wins over a table name. For example, "sr_CS" gives 0x0C1A,
// and "iw_IL" gives Hebrew's 0x040D.
constexpr HostAlias kHostAliases[] = {
    {"sr_RS@latn", 0x081A}, {"sr_CS@latin", 0x081A}, {"sr_ME", 0x081A}, {"sr_CS", 0x0C1A},
    {"no_NO", 0x0414},      {"nb", 0x0414},          {"no", 0x0414},    {"iw_IL", 0x040D},
    {"in_ID", 0x0421},      {"zh", 0x0804},          {"es", 0x0C0A},    {"sr", 0x0C1A},
};

constexpr char kInternationalKey[] = "Control Panel\\International";

// Lowers only A–Z, independent of the C library's locale. All other bytes, including UTF-8, pass
// unchanged.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// "de_DE.UTF-8@euro" -> "de_de@euro": the encoding does not choose a locale, the modifier may.
std::string HostLocaleKey(std::string_view hostLocale) {
  const size_t at = hostLocale.find('@');
  std::string_view modifier = at == std::string_view::npos ? std::string_view() : hostLocale.substr(at);
  std::string_view name = hostLocale.substr(0, std::min(hostLocale.find('.'), at));
  if (modifier == "@euro") modifier = {};
  return AsciiLower(name) + AsciiLower(modifier);
}

// The registry string without its terminating zero bytes.
std::optional<std::string> RegistryString(std::string_view name) {
  // A value of any other type counts as absent. Trailing zero bytes are stripped because the
  // stored data may include its terminator.
  std::optional<RegValue> value = Registry::QueryValue(RootKey::kCurrentUser, kInternationalKey, name);
  if (!value || (value->type != RegType::kSz && value->type != RegType::kExpandSz)) return std::nullopt;
  std::string text = std::move(value->data);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// Parses the registry Locale text as hexadecimal, so "00000407" gives 0x0407. An empty text, more
// than 8 digits (which would overflow 32 bits), or any non-hex character gives 0, which
// UserDefaultLcid treats as unset.
uint32_t LcidFromRegistry() {
  const std::optional<std::string> text = RegistryString("Locale");
  if (!text || text->empty() || text->size() > 8) return 0;
  uint32_t lcid = 0;
  for (char c : *text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return 0;
    lcid = lcid * 16 + static_cast<uint32_t>(digit);
  }
  return lcid;
}

// Keeps only the last two digits, zero-padded. The year 2009 gives "09", and day 7 gives "07".
std::string TwoDigits(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", value % 100);
  return text;
}

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// A month outside 1–12 is treated as January, and dayOfWeek is taken modulo 7, so the name arrays
// are never indexed out of range. Names are always English. For d and M, a count of 3 gives the
// abbreviation ("Sat") and 4 the full name. For y, a count of 1 gives year % 100 unpadded (2005 →
// "5"), 2 gives "05", and 3 or more the full year.
std::string PictureField(char letter, size_t count, const SystemTime& date) {
  const unsigned month = date.month >= 1 && date.month <= 12 ? date.month : 1;
  switch (letter) {
    case 'd':
      if (count == 1) return std::to_string(date.day);
      if (count == 2) return TwoDigits(date.day);
      return count == 3 ? std::string(kDayNames[date.dayOfWeek % 7]).substr(0, 3) : kDayNames[date.dayOfWeek % 7];
    case 'M':
      if (count == 1) return std::to_string(month);
      if (count == 2) return TwoDigits(month);
      return count == 3 ? std::string(kMonthNames[month - 1]).substr(0, 3) : kMonthNames[month - 1];
    case 'y':
      if (count == 1) return std::to_string(date.year % 100);
      if (count == 2) return TwoDigits(date.year);
      return std::to_string(date.year);
    // Any count of 'g' yields the same era text.
    default:  // 'g': the era
      return "A.D.";
  }
}

}  // namespace

std::span<const LocaleData> SystemLocales() { return kLocales; }

// Binary search over the sorted table. It returns nullptr for an LCID the table lacks, for example
// 0x0417.
const LocaleData* LocaleInfo(uint32_t lcid) {
  const auto it = std::lower_bound(std::begin(kLocales), std::end(kLocales), lcid,
                                   [](const LocaleData& entry, uint32_t value) { return entry.lcid < value; });
  return it != std::end(kLocales) && it->lcid == lcid ? &*it : nullptr;
}

// Tries, in order: aliases, then exact table names, then the language alone. "de_DE.UTF-8" matches
// "de_de" directly. "de_XX" falls through to language "de" and main "de_de", giving 0x0407.
// "es_XX" hits the "es" alias and gets 0x0C0A. "ar_XX" has no "ar_ar" entry, so it takes the first
// "ar_" row, ar_SA (0x0401). An unknown language returns 0.
uint32_t LcidFromHostLocale(std::string_view hostLocale) {
  const std::string key = HostLocaleKey(hostLocale);
  // 0 means "no Windows locale" to the caller, so C and POSIX defer to the default.
  if (key.empty() || key == "c" || key == "posix") return 0;
  for (const HostAlias& alias : kHostAliases) {
    if (key == AsciiLower(alias.hostName)) return alias.lcid;
  }
  for (const LocaleData& entry : kLocales) {
    // The table rows with an empty host name (0x040A and 0x2409) are reachable only by LCID, never
    // by a host name.
    if (*entry.hostName && key == AsciiLower(entry.hostName)) return entry.lcid;
  }
  // A known language in an unknown country: the language's main locale, its "_LL" form first
  // (de_DE for de), else the first one the table holds.
  const std::string language = key.substr(0, key.find_first_of("_@"));
  for (const HostAlias& alias : kHostAliases) {
    if (language == alias.hostName) return alias.lcid;
  }
  const std::string main = language + "_" + language;
  uint32_t first = 0;
  for (const LocaleData& entry : kLocales) {
    const std::string name = AsciiLower(entry.hostName);
    if (name == main) return entry.lcid;
    if (first == 0 && name.rfind(language + "_", 0) == 0) first = entry.lcid;
  }
  return first;
}

// The registry value overrides the environment. LANG is consulted only when LC_ALL is unset or
// empty. The result is never 0: unknown host names end at kEnglishUnitedStates.
uint32_t UserDefaultLcid() {
  if (const uint32_t lcid = LcidFromRegistry(); lcid != 0) return lcid;
  for (const char* variable : {"LC_ALL", "LANG"}) {
    const char* value = ::getenv(variable);
    if (value && *value) {
      if (const uint32_t lcid = LcidFromHostLocale(value); lcid != 0) return lcid;
      break;  // a set LC_ALL decides even when it names no Windows locale
    }
  }
  return kEnglishUnitedStates;
}

std::string ShortDateFormat(uint32_t lcid) {
  // The user's own sShortDate applies only when asked for the user's current LCID. Other locales
  // get the table's Windows 7 format, converted to ANSI, so Bulgarian's "'г.'" comes out in the
  // ANSI code page.
  if (lcid == UserDefaultLcid()) {
    if (std::optional<std::string> own = RegistryString("sShortDate"); own && !own->empty()) return *own;
  }
  const LocaleData* locale = LocaleInfo(lcid);
  // The result is empty for an LCID the table does not hold.
  return locale ? Utf8ToAnsi(locale->shortDate) : std::string();
}

std::string UserShortDateFormat() {
  std::string format = ShortDateFormat(UserDefaultLcid());
  // An empty result, from an unknown registry LCID with no sShortDate, falls back to the United
  // States picture.
  return format.empty() ? std::string("M/d/yyyy") : format;
}

// Expands a Windows date picture. For 7 March 2009, "dd.MM.yyyy" gives "07.03.2009" and "d/M/yy"
// gives "7/3/09". Quoted text is copied literally, and an unterminated quote runs to the end of
// the picture. Characters other than d, M, y and g are copied as they are.
std::string FormatDate(std::string_view picture, const SystemTime& date) {
  std::string out;
  size_t i = 0;
  while (i < picture.size()) {
    const char c = picture[i];
    // Inside quotes, a doubled quote emits one quote character. Outside quotes, "''" is an empty
    // quoted run and emits nothing.
    if (c == '\'') {
      // Quoted text; two quotes inside stand for one.
      ++i;
      while (i < picture.size()) {
        if (picture[i] == '\'') {
          if (i + 1 < picture.size() && picture[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += picture[i++];
      }
      continue;
    }
    if (c == 'd' || c == 'M' || c == 'y' || c == 'g') {
      size_t count = 1;
      while (i + count < picture.size() && picture[i + count] == c) ++count;
      // d and M runs are capped at 4, so "ddddd" acts as "dddd". y and g pass their full count,
      // and PictureField treats any y count of 3 or more as the full year.
      out += PictureField(c, c == 'd' || c == 'M' ? std::min<size_t>(count, 4) : count, date);
      i += count;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Builds names such as "German (Germany)" and converts them to ANSI like the other returned texts.
std::string LocaleLanguageName(const LocaleData& locale) {
  std::string name = locale.language;
  name += " (";
  name += locale.country;
  name += ')';
  return Utf8ToAnsi(name);
}

// A linear search over a short list. A code page it lacks, such as the OEM page 437, yields
// nothing rather than a default charset.
std::optional<uint8_t> CharsetOfCodePage(unsigned codePage) {
  // The pairs of the ANSI code pages and the character sets GDI names for them.
  struct CodePageCharset {
    uint16_t codePage;
    uint8_t charset;
  };
  static constexpr CodePageCharset kCharsets[] = {
      {1252, 0},   {1250, 238}, {1251, 204}, {1253, 161}, {1254, 162}, {1255, 177}, {1256, 178},
      {1257, 186}, {1258, 163}, {874, 222},  {932, 128},  {936, 134},  {949, 129},  {950, 136},
      {1361, 130},
  };
  for (const CodePageCharset& entry : kCharsets) {
    if (entry.codePage == codePage) return entry.charset;
  }
  return std::nullopt;
}

}  // namespace tessaly::host
