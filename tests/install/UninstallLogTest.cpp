/*
 * Exercises TUninstallLog, the writer of the INI-format uninstall log. Each test points it at
 * C:\App\install.log, with unquoting off as the engine runs it. The tests cover how a numeric code
 * maps to a section, how nothing is written until EnableUninstallLog, and how keys match without
 * regard to case. They also cover the shared run counter and the separate assembly counter, the
 * escaping that keeps every key and value on one readable line, AddLogRecord's variable expansion,
 * and Reset. Written flushes the INI cache before reading the file, so tests see exactly what the
 * uninstaller would load.
 */
#include "install/UninstallLog.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/Variables.h"
#include "install/Uninstaller.h"
#include "platform/FileSystem.h"
#include "support/IniFile.h"
#include "support/RegIni.h"
#include "tests/database/DatabaseFixture.h"

namespace tessaly {
namespace {

constexpr char kLog[] = "C:\\App\\install.log";

class UninstallLogTest : public test::DatabaseFixture {
 protected:
  void SetUp() override {
    test::DatabaseFixture::SetUp();
    // As the engine runs: quotes around INI values stay.
    savedUnquote_ = TrkIniFile::DefaultUnquote();
    TrkIniFile::SetDefaultUnquote(false);
    // Reset clears any enabled state or counters left on the log before the path is set.
    log.Reset();
    log.SetPath(kLog);
  }
  void TearDown() override {
    log.Reset();
    TrkIniFile::SetDefaultUnquote(savedUnquote_);
    test::DatabaseFixture::TearDown();
  }

  // The log file as the uninstaller finds it.
  std::string Written() {
    EXPECT_TRUE(IniFlushAll());
    return ReadHostFile(kLog);
  }

  TUninstallLog log;
  bool savedUnquote_ = true;
};

// Only the low 7 bits pick the section. For example, 0x18C & 0x7F is 12 (EnvVars) and 0x85 gives 5
// (CreateKeys), while 13 and 0x7F are past the last name and give "".
TEST(UninstallSectionTest, TheLowSevenBitsSelectTheSection) {
  const struct {
    int code;
    std::string_view section;
  } cases[] = {
      {0, "CopyFiles"},     {1, "AddReg"},       {2, "AddIni"},         {3, "Shortcuts"},
      {4, "CreateDirs"},    {5, "CreateKeys"},   {6, "RegServers"},     {7, "RegFonts"},
      {8, "SharedFiles"},   {9, "PreRunApp"},    {10, "RunApp"},        {11, "SharedAssemblies"},
      {12, "EnvVars"},      {0x80, "CopyFiles"}, {0x85, "CreateKeys"},  {0x18C, "EnvVars"},
      {13, ""},             {0x7F, ""},          {-1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UninstallSectionName(c.code), c.section) << c.code;
  }
}

TEST_F(UninstallLogTest, NothingIsWrittenOrFoundUntilTheLogIsEnabled) {
  // While the log is disabled, every write is refused, the run counter stays at 0 and the file is
  // never created.
  log.WriteEntry(kLogCopyFiles, "C:\\App\\a.exe", "");
  EXPECT_FALSE(log.WriteSectionEntry("Strings", "AppID", "App"));
  EXPECT_FALSE(log.WriteRunEntry(kLogRunApp, "'x'"));
  EXPECT_FALSE(log.AddLogRecord("Custom", "a=b", *database));
  EXPECT_FALSE(log.IsLogged(kLogCopyFiles, "C:\\App\\a.exe"));
  EXPECT_EQ(log.NextRunNumber(), 0);
  IniFlushAll();
  EXPECT_FALSE(host::FileExists(kLog));

  // A key written by somebody else is still not "logged" while the log is disabled.
  ASSERT_TRUE(IniWriteString(kLog, "CopyFiles", "C:\\App\\a.exe", ""));
  EXPECT_FALSE(log.IsLogged(kLogCopyFiles, "C:\\App\\a.exe"));

  log.EnableUninstallLog();
  // After enabling, the key written directly above is found even in another letter case.
  EXPECT_TRUE(log.IsLogged(kLogCopyFiles, "c:\\app\\A.EXE"));
  log.SetPath("");
  EXPECT_FALSE(log.Writable());
  // An empty path makes the log unwritable, and lookups then fail too.
  EXPECT_FALSE(log.IsLogged(kLogCopyFiles, "C:\\App\\a.exe"));
}

TEST_F(UninstallLogTest, IsLoggedFindsKeysWhateverTheirValue) {
  log.EnableUninstallLog();
  log.WriteEntry(kLogCopyFiles, "C:\\App\\empty.dll", "");
  // The 0x80 bit is ignored when choosing a section, so this entry lands in RegFonts.
  log.WriteEntry(kLogRegFonts | 0x80, "Font Name", "C:\\Windows\\Fonts\\font.ttf");
  EXPECT_TRUE(log.IsLogged(kLogCopyFiles, "C:\\App\\empty.dll"));
  EXPECT_TRUE(log.IsLogged(kLogRegFonts, "font name"));
  EXPECT_FALSE(log.IsLogged(kLogCopyFiles, "Font Name"));  // another section
  EXPECT_FALSE(log.IsLogged(kLogCopyFiles, "C:\\App\\other.dll"));
  // Code 13 names no section, so nothing is found under it.
  EXPECT_FALSE(log.IsLogged(13, "C:\\App\\empty.dll"));
}

TEST_F(UninstallLogTest, TheSameKeyTwiceKeepsOneLineWithTheLastValue) {
  log.EnableUninstallLog();
  log.WriteEntry(kLogRegFonts, "Font", "C:\\first.ttf");
  log.WriteEntry(kLogRegFonts, "FONT", "C:\\second.ttf");
  // Keys match without regard to case, so the second write replaces both the value and the key's
  // spelling on the single line.
  EXPECT_EQ(Written(), "[RegFonts]\r\nFONT=C:\\second.ttf\r\n\r\n");
}

TEST_F(UninstallLogTest, RunEntriesShareOneCounterFromZeroAndAssembliesCountFromOne) {
  log.EnableUninstallLog();
  // PreRunApp and RunApp entries draw from one counter, so they get 0, 1 and 2 across both
  // sections. A CopyFiles code is refused and takes no number.
  EXPECT_TRUE(log.WriteRunEntry(kLogPreRunApp, "'a'"));
  EXPECT_TRUE(log.WriteRunEntry(kLogRunApp, "'b'"));
  EXPECT_TRUE(log.WriteRunEntry(kLogPreRunApp, "'c'"));
  EXPECT_FALSE(log.WriteRunEntry(kLogCopyFiles, "'d'"));
  EXPECT_TRUE(log.WriteAssemblyEntry("asm1"));
  EXPECT_TRUE(log.WriteAssemblyEntry("asm2"));
  EXPECT_EQ(log.NextRunNumber(), 3);
  // Assemblies count from 1, so after two entries the next one is 3.
  EXPECT_EQ(log.NextAssemblyNumber(), 3);
  EXPECT_EQ(Written(),
            "[PreRunApp]\r\n0='a'\r\n2='c'\r\n\r\n"
            "[RunApp]\r\n1='b'\r\n\r\n"
            "[SharedAssemblies]\r\n1=asm1\r\n2=asm2\r\n\r\n");
}

// Quotes, line breaks, "=" and ";" in keys and values: every entry stays one line of the form the
// uninstaller reads, and the file reads back as written.
TEST_F(UninstallLogTest, NoKeyOrValueCorruptsTheLog) {
  log.EnableUninstallLog();
  const struct {
    std::string_view key;
    std::string_view value;
    bool written;
    std::string_view line;  // as the file holds it
  } cases[] = {
      {"'C:\\a.ini','Sec','Key'", "", true, "'C:\\a.ini','Sec','Key'="},
      {"HKLM\\Soft\\\"quoted\"\\'v'", "", true, "HKLM\\Soft\\\"quoted\"\\'v'="},
      {"PATH", "a=b;c=d", true, "PATH=a=b;c=d"},
      {"multi", "line one\r\nline two\nthree\rfour", true, "multi=line one||line two||three||four"},
      {"key\r\nbroken", "v", true, "*key%0D%0Abroken=v"},
      {"quoted", "\"in double quotes\"", true, "quoted=\"in double quotes\""},
      {"single", "'in single quotes'", true, "single='in single quotes'"},
      {"has;semicolon", ";starts with one", true, "has;semicolon=;starts with one"},
      // Keys a line cannot hold as they are: escaped, so that every installed thing is listed.
      {"HKLM\\Key\\'name=with equals'", "", true, "*HKLM\\Key\\'name%3Dwith equals'="},
      {"C:\\App\\a=b.txt", "", true, "*C:\\App\\a%3Db.txt="},
      {";comment", "", true, "*;comment="},
      {"[Section]", "", true, "*[Section]="},
      {"*100% ", "", true, "**100%25%20="},
      {"", "would erase the section", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log.WriteSectionEntry("Test", c.key, c.value), c.written) << c.key;
  }
  std::string expected = "[Test]\r\n";
  for (const auto& c : cases) {
    if (c.written) expected += std::string(c.line) + "\r\n";
  }
  expected += "\r\n";
  EXPECT_EQ(Written(), expected);

  // Read back by a fresh load, every written key is found with its value.
  for (const auto& c : cases) {
    if (!c.written) continue;
    // UninstallLogKey gives the escaped form stored on disk. The expected value is the rest of the
    // line after that key and its '='.
    const std::string key = UninstallLogKey(c.key);
    const std::string line(c.line);
    EXPECT_EQ(IniReadString(kLog, "Test", key, "<missing>"), line.substr(key.size() + 1)) << key;
  }
  // The uninstaller reads every key back as it was given.
  const UninstallLogContents contents = UninstallLogContents::Parse(Written());
  std::vector<std::string> keys;
  for (const auto& entry : contents.Section("Test")) keys.push_back(entry.key);
  std::vector<std::string> expectedKeys;
  for (const auto& c : cases) {
    if (c.written) expectedKeys.push_back(std::string(c.key));
  }
  EXPECT_EQ(keys, expectedKeys);
}

TEST_F(UninstallLogTest, AddLogRecordExpandsBothTextsAndSplitsAtTheFirstEquals) {
  SetVar(database.get(), "Target", "C:\\App");
  SetVar(database.get(), "Sect", "Custom");
  // Nothing is written while the log is disabled, even when both texts would expand.
  EXPECT_FALSE(log.AddLogRecord("%Sect%", "%Target%\\a.txt=x=y", *database));  // disabled
  log.EnableUninstallLog();
  // Both the section and the record expand, and only the first '=' splits them, so the key is
  // C:\App\a.txt and the value is x=y.
  EXPECT_TRUE(log.AddLogRecord("%Sect%", "%Target%\\a.txt=x=y", *database));
  EXPECT_TRUE(log.AddLogRecord("CopyFiles", "%Target%\\b.txt", *database));  // no "="
  // A record that starts with '=' has an empty key and is refused.
  EXPECT_FALSE(log.AddLogRecord("Custom", "=no key", *database));
  EXPECT_TRUE(log.IsLogged(kLogCopyFiles, "C:\\App\\b.txt"));
  EXPECT_EQ(Written(),
            "[Custom]\r\nC:\\App\\a.txt=x=y\r\n\r\n"
            "[CopyFiles]\r\nC:\\App\\b.txt=\r\n\r\n");
}

TEST_F(UninstallLogTest, TheLogWritesForTheExpressionsUntilItIsReset) {
  // Writing through the UninstallLogWriter base reaches the same log, and kUninstallCopyFiles
  // lands in CopyFiles.
  UninstallLogWriter& writer = log;
  log.EnableUninstallLog();
  writer.WriteEntry(kUninstallCopyFiles, "C:\\App\\renamed.txt", "");
  EXPECT_TRUE(log.IsLogged(kLogCopyFiles, "C:\\App\\renamed.txt"));
  log.Reset();
  EXPECT_FALSE(log.Enabled());
  // Reset disables the log and restarts the assembly counter at 1.
  EXPECT_EQ(log.NextAssemblyNumber(), 1);
}

}  // namespace
}  // namespace tessaly
