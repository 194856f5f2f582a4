/*
 * Tests the locale table, the mapping of host locale names to locale ids, date-picture formatting,
 * and how the user's default locale and short date format are chosen from the machine registry and
 * the host's environment. The table tests read static data directly. The LocaleOfUser tests run on
 * a fresh machine with LC_ALL and LANG cleared, so each step sets exactly the variables or
 * registry values it checks.
 */
#include "platform/Locale.h"

#include <stdlib.h>

#include <set>

#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "tests/testing/MachineFixture.h"
#include "tests/testing/ScopedEnv.h"

namespace tessaly::host {
namespace {

// Each case pairs an id with its abbreviation, language name, ANSI and OEM code pages and short
// date picture, all read from the one entry that LocaleInfo returns.
TEST(Locale, TableHoldsTheCommonLocales) {
  struct Case {
    uint32_t lcid;
    const char* abbreviation;
    const char* language;
    uint16_t ansi;
    uint16_t oem;
    const char* shortDate;
  };
  const Case cases[] = {
      {0x0409, "ENU", "English", 1252, 437, "M/d/yyyy"},   {0x0407, "DEU", "German", 1252, 850, "dd.MM.yyyy"},
      {0x0809, "ENG", "English", 1252, 850, "dd/MM/yyyy"}, {0x040C, "FRA", "French", 1252, 850, "dd/MM/yyyy"},
      {0x0411, "JPN", "Japanese", 932, 932, "yyyy/MM/dd"}, {0x0419, "RUS", "Russian", 1251, 866, "dd.MM.yyyy"},
      {0x0804, "CHS", "Chinese", 936, 936, "yyyy/M/d"},    {0x0415, "PLK", "Polish", 1250, 852, "yyyy-MM-dd"},
      {0x0C0A, "ESN", "Spanish", 1252, 850, "dd/MM/yyyy"}, {0x041F, "TRK", "Turkish", 1254, 857, "dd.MM.yyyy"},
  };
  for (const Case& c : cases) {
    const LocaleData* locale = LocaleInfo(c.lcid);
    ASSERT_NE(locale, nullptr) << std::hex << c.lcid;
    EXPECT_STREQ(locale->abbreviation, c.abbreviation);
    EXPECT_STREQ(locale->language, c.language);
    EXPECT_EQ(locale->ansiCodePage, c.ansi);
    EXPECT_EQ(locale->oemCodePage, c.oem);
    EXPECT_STREQ(locale->shortDate, c.shortDate);
  }
  // An id of zero and an id absent from the table both give no entry rather than a fallback.
  EXPECT_EQ(LocaleInfo(0x0000), nullptr);
  EXPECT_EQ(LocaleInfo(0x7777), nullptr);

  // Every entry must have a unique three-letter abbreviation and be found again by its own id; the
  // pointer comparison checks that LocaleInfo returns the entry inside the table, not a copy.
  EXPECT_GE(SystemLocales().size(), 60u);
  std::set<std::string> abbreviations;
  for (const LocaleData& locale : SystemLocales()) {
    EXPECT_TRUE(abbreviations.insert(locale.abbreviation).second) << locale.abbreviation;
    EXPECT_EQ(std::string(locale.abbreviation).size(), 3u);
    EXPECT_EQ(LocaleInfo(locale.lcid), &locale);
  }
}

// The codeset after "." and a modifier after "@" are dropped, except that "@latin" selects a
// different id. An unknown territory such as de_IT falls back to the language's id, and C, POSIX,
// empty and unknown names give 0.
TEST(Locale, HostLocaleNames) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"de_DE.UTF-8", 0x0407}, {"en_GB.utf8", 0x0809}, {"en_US", 0x0409},       {"fr_CA.UTF-8", 0x0C0C},
      {"es_ES.UTF-8", 0x0C0A}, {"sr_RS@latin", 0x081A}, {"sr_RS.UTF-8", 0x0C1A}, {"de_DE@euro", 0x0407},
      {"de_IT.UTF-8", 0x0407}, {"pt", 0x0816},         {"ja_JP.eucJP", 0x0411},  {"zh", 0x0804},
      {"C", 0},                {"POSIX", 0},           {"C.UTF-8", 0},           {"xx_YY", 0},
      {"", 0},
  };
  for (const auto& [name, lcid] : cases) EXPECT_EQ(LcidFromHostLocale(name), lcid) << name;
}

// With year 2009, "y" gives 9, "yy" 09 and "yyyy" 2009. Quoted text is copied literally, and a
// doubled quote inside it yields one apostrophe. dayOfWeek 6 must come out as Saturday.
TEST(Locale, FormatDatePictures) {
  SystemTime date;
  date.year = 2009;
  date.month = 3;
  date.day = 7;
  date.dayOfWeek = 6;
  const std::pair<const char*, const char*> cases[] = {
      {"M/d/yyyy", "3/7/2009"},           {"dd.MM.yyyy", "07.03.2009"},   {"yy-MM-dd", "09-03-07"},
      {"d. M. y", "7. 3. 9"},             {"dddd, MMMM dd", "Saturday, March 07"},
      {"ddd MMM", "Sat Mar"},             {"d.M.yyyy 'r.'", "7.3.2009 r."}, {"'It''s' yyyy", "It's 2009"},
      {"gg yyyy", "A.D. 2009"},
  };
  for (const auto& [picture, expected] : cases) EXPECT_EQ(FormatDate(picture, date), expected) << picture;
}

// The host's locale variables of one test, restored afterwards.
class LocaleOfUser : public test::MachineFixture {
 protected:
  // A ScopedEnv with no value clears the variable for the test and puts the old value back when
  // reset.
  void SetUp() override {
    test::MachineFixture::SetUp();
    all_.emplace("LC_ALL", std::nullopt);
    lang_.emplace("LANG", std::nullopt);
    // A fresh machine records the host's locale; these tests start from a machine that does not.
    Registry::DeleteValue(RootKey::kCurrentUser, "Control Panel\\International", "Locale");
  }
  // The variables are restored in reverse order and before the machine is torn down.
  void TearDown() override {
    lang_.reset();
    all_.reset();
    test::MachineFixture::TearDown();
  }
  // The value is stored as a string type with its terminating NUL appended to the text.
  static void SetInternational(const char* name, const std::string& text) {
    ASSERT_TRUE(Registry::CreateKey(RootKey::kCurrentUser, "Control Panel\\International"));
    ASSERT_TRUE(Registry::SetValue(RootKey::kCurrentUser, "Control Panel\\International", name, RegType::kSz,
                                   text + std::string(1, '\0')));
  }

  std::optional<test::ScopedEnv> all_;
  std::optional<test::ScopedEnv> lang_;
};

TEST_F(LocaleOfUser, FromTheHostWhenTheMachineSaysNothing) {
  ASSERT_FALSE(Registry::QueryValue(RootKey::kCurrentUser, "Control Panel\\International", "Locale"));
  // With neither variable set, the default is English (United States).
  EXPECT_EQ(UserDefaultLcid(), kEnglishUnitedStates);
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(UserDefaultLcid(), 0x0407u);
  EXPECT_EQ(UserShortDateFormat(), "dd.MM.yyyy");
  // LC_ALL takes precedence over LANG, and "C" maps to no id, so the default applies again.
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  EXPECT_EQ(UserDefaultLcid(), 0x040Cu);
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(UserDefaultLcid(), kEnglishUnitedStates);
}

TEST_F(LocaleOfUser, MachineRegistryWinsAndTheUsersDateFormatToo) {
  setenv("LANG", "de_DE.UTF-8", 1);
  // The registry value holds the id in hexadecimal and outranks LANG.
  SetInternational("Locale", "00000809");
  EXPECT_EQ(UserDefaultLcid(), 0x0809u);
  EXPECT_EQ(UserShortDateFormat(), "dd/MM/yyyy");
  // sShortDate replaces the date picture only for the user's own locale id.
  SetInternational("sShortDate", "yyyy-MM-dd");
  EXPECT_EQ(UserShortDateFormat(), "yyyy-MM-dd");
  EXPECT_EQ(ShortDateFormat(0x0809), "yyyy-MM-dd");
  EXPECT_EQ(ShortDateFormat(0x0407), "dd.MM.yyyy");  // another locale keeps its own
  // A value that does not parse as hexadecimal is ignored, and the host's LANG decides again.
  SetInternational("Locale", "not hex");
  EXPECT_EQ(UserDefaultLcid(), 0x0407u);
}

}  // namespace
}  // namespace tessaly::host
