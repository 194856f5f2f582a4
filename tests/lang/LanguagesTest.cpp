/*
 * Tests the language handling on a fresh simulated machine. The fixture builds a project database
 * whose package has TempPath C:\setup\, writes .lng INI files under it, and records the
 * language-changed events sent to plug-ins. BuildLanguageList turns the "Languages" variable into
 * "CODE=Name" lines in gRun.language.LanguageList. ChooseStartLanguage picks "LangID" from that
 * list and the user's locale, and SetLanguage derives "Charset" and the title. GetMessage and
 * GetLangString read the current language's file, and FindLanguage walks the built list.
 */
#include "lang/Languages.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "tessaly/plugin.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/MachineFixture.h"
#include "tests/testing/PluginEventsDouble.h"

namespace tessaly {
namespace {

using Lines = std::vector<std::string>;
using test::PluginEventsDouble;

// Registry key whose "Locale" value holds the user's locale as eight hex digits; SetUserLocale
// writes it before each start-language case.
constexpr const char* kInternational = "HKCU\\Control Panel\\International";

// A fresh machine with a project database whose main package was prepared into C:\setup\, where
// the language files are "C:\setup\lng\<code>.lng".
class LanguagesTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    NewDatabase();
  }
  void TearDown() override {
    IniFlushAll();  // the INI cache must not carry this machine's files into the next test
    MachineFixture::TearDown();
  }

  // The INI cache is flushed first so that a file read for the previous database cannot answer for
  // the new one. With withMainPackage false there is no package, and so no TempPath from which a
  // language file name could be built.
  void NewDatabase(bool withMainPackage = true) {
    IniFlushAll();
    database_ = TXMLObject::Create<TxoMainDatabase>(nullptr);
    if (withMainPackage) database_->Packages.Add().TempPath = "C:\\setup\\";
  }
  // Writes the file that LanguageFileName expects, e.g. code "DEU" gives C:\setup\lng\DEU.lng
  // under the package's TempPath.
  void WriteLanguageFile(const std::string& code, std::string_view content) {
    MakeFile(OnC("setup/lng/" + code + ".lng"), content);
  }
  void Set(std::string_view name, std::string_view value) { SetVar(database_.get(), name, value); }
  std::string Get(std::string_view name) { return GetVar(database_.get(), name, ""); }
  static void SetUserLocale(const char* lcidHex) {
    ASSERT_TRUE(RegPathWriteString(kInternational, "Locale", lcidHex));
  }

  test::FreshRunState runState_;
  // Records only EV_LANGUAGECHANGED; sent() keeps growing across all cases of a test.
  PluginEventsDouble plugins_{{EV_LANGUAGECHANGED}};
  TXMLObjectPtr<TxoMainDatabase> database_;
};

// Codes are upper-cased and trimmed, and blanks and later duplicates are dropped regardless of
// case. A name comes from the locale, else the file's LanguageName, else the code itself, so RUS
// keeps its locale name over "Russkiy". An unset variable yields ENU named by its locale, while a
// set list with no usable code, including "=1X,RUS=X", yields "ENU=English (USA)".
TEST_F(LanguagesTest, ListNamesEachOfferedCodeByItsLocaleElseByItsFileElseByItself) {
  struct Case {
    std::optional<std::string> languages;  // none: the variable is not set
    Lines expected;
  };
  WriteLanguageFile("XYZ", "[Strings]\r\nLanguageName=Xyzish\r\n");
  WriteLanguageFile("QQQ", "[Strings]\r\n13=no name here\r\n");
  WriteLanguageFile("RUS", "[Strings]\r\nLanguageName=Russkiy\r\n");
  const Case cases[] = {
      {std::nullopt, {"ENU=English (United States)"}},
      {"enu, deu", {"ENU=English (United States)", "DEU=German (Germany)"}},
      {"xyz,Qqq,RUS", {"XYZ=Xyzish", "QQQ=QQQ", "RUS=Russian (Russia)"}},
      {"", {"ENU=English (USA)"}},
      {" , ,", {"ENU=English (USA)"}},
      {"JPN,,ENG ", {"JPN=Japanese (Japan)", "ENG=English (United Kingdom)"}},
      {"DEU,enu,deu, ENU", {"DEU=German (Germany)", "ENU=English (United States)"}},
      {"=1X,RUS=X", {"ENU=English (USA)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.languages.value_or("(not set)"));
    // A fresh database per case, so the previous case's "Languages" cannot leak in.
    NewDatabase();
    if (c.languages) Set("Languages", *c.languages);
    BuildLanguageList(*database_);
    EXPECT_EQ(gRun.language.LanguageList, c.expected);
  }
  // Building the list sets no language, so no event is sent.
  EXPECT_TRUE(plugins_.sent().empty());
}

// The offered language of the user's locale wins, else ENU, else the first code.
// AutoSelectLanguage "0" takes the first code regardless of locale. A LangID set beforehand is
// kept.
TEST_F(LanguagesTest, StartLanguageIsTheUsersWhenOfferedElseEnglishElseTheFirst) {
  struct Case {
    const char* userLocale;
    const char* languages;
    std::optional<std::string> autoSelect;
    std::optional<std::string> langId;  // set before the choice
    const char* expected;
  };
  const Case cases[] = {
      {"00000407", "ENU,DEU", {}, {}, "DEU"},
      {"0000040c", "DEU,ENU", {}, {}, "ENU"},       // French is not offered
      {"0000040c", "DEU,RUS", {}, {}, "DEU"},       // nor English
      {"00001234", "RUS,ENU", {}, {}, "RUS"},       // a locale without an abbreviation
      {"00000407", "RUS,DEU", "0", {}, "RUS"},
      {"00000407", "RUS,DEU", "1", {}, "DEU"},
      {"00000407", "ENU,DEU", {}, "ITA", "ITA"},    // chosen before: by the silent settings
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.userLocale) + " " + c.languages);
    NewDatabase();
    SetUserLocale(c.userLocale);
    Set("Languages", c.languages);
    if (c.autoSelect) Set("AutoSelectLanguage", *c.autoSelect);
    if (c.langId) Set("LangID", *c.langId);
    // Counted from here because the recorder keeps earlier cases' events.
    const size_t sentBefore = plugins_.sent().size();
    BuildLanguageList(*database_);
    ChooseStartLanguage(*database_);
    EXPECT_EQ(Get("LangID"), c.expected);
    const size_t sent = plugins_.sent().size() - sentBefore;
    if (c.langId) {
      EXPECT_EQ(sent, 0u) << "no language is set, so the plug-ins hear of none";
    } else {
      ASSERT_EQ(sent, 1u);
      EXPECT_EQ(plugins_.sent().back(), (PluginEventsDouble::Sent{EV_LANGUAGECHANGED, c.expected, true}));
    }
  }
}

// LangID is stored as given, while the locale lookup for Charset ignores case. AppTitle is AppName
// with variables expanded, or "Application" without it. The database is not renewed per case, so
// AppName and Version carry over and only the first case lacks AppName.
TEST_F(LanguagesTest, SetLanguageSetsCharsetAndTitleThenTellsEveryPlugin) {
  struct Case {
    const char* code;
    const char* appName;  // nullptr: not set
    const char* charset;
    const char* title;
  };
  const Case cases[] = {
      {"ENU", nullptr, "0", "Application"},
      {"RUS", "Acme %Version%", "204", "Acme 2.1"},
      {"jpn", "Acme", "128", "Acme"},   // the locale is found without regard to case
      {"ELL", "Acme", "161", "Acme"},
      {"XYZ", "Acme", "1", "Acme"},     // no locale speaks it: DEFAULT_CHARSET
      {"SWK", "Acme", "0", "Acme"},     // Swahili writes code page 1252
  };
  Set("Version", "2.1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    if (c.appName) Set("AppName", c.appName);
    SetLanguage(*database_, c.code);
    EXPECT_EQ(Get("LangID"), c.code);
    EXPECT_EQ(Get("Charset"), c.charset);
    EXPECT_EQ(gRun.ui.AppTitle, c.title);
    EXPECT_EQ(plugins_.sent().back(), (PluginEventsDouble::Sent{EV_LANGUAGECHANGED, c.code, true}));
  }
  EXPECT_EQ(plugins_.sent().size(), std::size(cases));
}

// Messages come from the [Strings] section of the file for LangID, with variables expanded and
// "||" turned into CRLF. Spaces around '=' are trimmed, as key 18 shows. A missing key, section,
// file or package gives "", while GetLangString returns its default, expanded.
TEST_F(LanguagesTest, MessagesComeExpandedFromTheCurrentLanguageFileOrAreEmpty) {
  WriteLanguageFile("ENU",
                    "[Strings]\r\n"
                    "LanguageName=English\r\n"
                    "13=%AppName% does not run on this Windows.\r\n"
                    "18 = Undoing||changes\r\n");
  WriteLanguageFile("DEU", "[Other]\r\n13=nicht hier\r\n");
  Set("AppName", "Acme");

  // Without "LangID" the language is English.
  EXPECT_EQ(LanguageFileName(*database_), "C:\\setup\\lng\\ENU.lng");
  EXPECT_EQ(GetMessage(*database_, 13), "Acme does not run on this Windows.");
  EXPECT_EQ(GetMessage(*database_, 18), "Undoing\r\nchanges");
  EXPECT_EQ(GetMessage(*database_, 14), "") << "a message the file lacks";
  EXPECT_EQ(GetLangString(*database_, "Strings", "Missing", "for %AppName%"), "for Acme");

  // The next lookup reads the new language's file; DEU has key 13 only under [Other].
  Set("LangID", "DEU");
  EXPECT_EQ(GetMessage(*database_, 13), "") << "the key is in another section";
  Set("LangID", "FRA");
  EXPECT_EQ(GetMessage(*database_, 13), "") << "no file for the language";

  // A database without a main package has no language files.
  NewDatabase(false);
  EXPECT_EQ(LanguageFileName(*database_), "");
  EXPECT_EQ(GetMessage(*database_, 13), "");
}

// Only the first "%s" is filled and "%%" becomes one '%'. Any other '%', including a second "%s"
// or a lone trailing '%', is copied unchanged.
TEST_F(LanguagesTest, FormatFillsOnlyTheFirstPlainPercentS) {
  const std::pair<const char*, const char*> cases[] = {
      {"Needs Windows %s or later.", "Needs Windows 5.1 or later."},
      {"%s", "5.1"},
      {"100%% sure: %s", "100% sure: 5.1"},
      {"%s and %s", "5.1 and %s"},
      {"%d %s %", "%d 5.1 %"},
      {"", ""},
  };
  for (const auto& [format, expected] : cases) {
    EXPECT_EQ(FormatLangMessage(format, "5.1"), expected) << format;
  }
}

// The list is set directly here. The name is everything after the first '=', codes match ignoring
// case, and an empty code finds the first entry. nextCode is absent for the last entry.
TEST_F(LanguagesTest, FindLanguageGivesTheEntryAndTheNextCodeSoThatAWalkVisitsEachOnce) {
  gRun.language.LanguageList = {"ENU=English", "DEU=Deutsch=German", "RUS=Russian"};
  std::optional<LanguageEntry> entry = FindLanguage("");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->code, "ENU");
  EXPECT_EQ(entry->name, "English");
  entry = FindLanguage("deu");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->code, "DEU");
  EXPECT_EQ(entry->name, "Deutsch=German");
  EXPECT_EQ(entry->nextCode, "RUS");
  EXPECT_FALSE(FindLanguage("FRA"));

  Lines walked;
  // Follows list order ENU, DEU, RUS and stops because RUS has no nextCode.
  for (entry = FindLanguage(""); entry; entry = entry->nextCode ? FindLanguage(*entry->nextCode) : std::nullopt) {
    walked.push_back(entry->code);
  }
  EXPECT_EQ(walked, (Lines{"ENU", "DEU", "RUS"}));

  gRun.language.LanguageList.clear();
  EXPECT_FALSE(FindLanguage(""));
}

}  // namespace
}  // namespace tessaly
