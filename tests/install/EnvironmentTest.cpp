/*
 * Checks the environment helpers directly: NormalizeList cleans a semicolon list, and
 * SetEnvironment and EnvironmentValue write and read one user variable. Without a version value
 * they work on the current user's Environment registry key. Once the version value says win98 or
 * win95, they rewrite AUTOEXEC.BAT in place instead. RootFiles lists drive C:'s root, so a test
 * can see that no file was added or left there.
 */
#include "install/Environment.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "support/FileUtils.h"
#include "support/RegIni.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

using host::RootKey;
namespace Registry = host::Registry;

class EnvironmentTest : public test::MachineFixture {
 protected:
  // Writes the version string that switches the code under test between the NT and the Windows 9x
  // handling; the value is stored NUL-terminated.
  static void UseWindowsVersion(std::string_view version) {
    ASSERT_TRUE(Registry::CreateKey(RootKey::kCurrentUser, "Software\\Wine"));
    ASSERT_TRUE(Registry::SetValue(RootKey::kCurrentUser, "Software\\Wine", "Version",
                                   host::RegType::kSz, std::string(version) + '\0'));
  }
  // The files in drive C:'s root, by name.
  std::vector<std::string> RootFiles() const {
    std::vector<std::string> names;
    // Only regular files count, and sorting makes two listings comparable with ==.
    for (const auto& entry : std::filesystem::directory_iterator(driveC_)) {
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(EnvironmentTest, NormalizesAList) {
  struct Case {
    std::string_view name, list, normalized;
  } const cases[] = {
      {"PATH", " C:\\A ;;C:\\B;", "C:\\A;C:\\B"},
      {"PATH", "C:\\App;c:\\app;C:\\APP\\;C:\\Other;C:\\APP", "C:\\App;C:\\APP\\;C:\\Other"},
      {"LIB", ";; ;", ""},
      {"LIB", "\"C:\\a;b\";x=y", "\"C:\\a;b\";x=y"},
      {"INCLUDE", "C:\\Program Files\\Inc", "C:\\Program Files\\Inc"},  // NT keeps long names
  };
  // Blanks and empty entries go, and duplicates match without regard to case, keeping the first
  // spelling. A trailing backslash makes a different entry, and a ";" inside quotes does not split
  // the list.
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeList(c.name, c.list), c.normalized) << c.list;
  }
}

TEST_F(EnvironmentTest, PathEntriesTakeTheirShortFormOnWindows9x) {
  UseWindowsVersion("win98");
  MakeFolder(OnC("Program Files/Long Folder"));
  const std::string shortForm = ShortPath("C:\\Program Files\\Long Folder");
  ASSERT_NE(shortForm, "C:\\Program Files\\Long Folder");
  // An existing folder takes its short form, which then matches the later entry already written
  // short, so it appears once. A missing folder keeps its long name, and a LIB list is left long.
  EXPECT_EQ(NormalizeList("path", "C:\\Program Files\\Long Folder;C:\\Missing Folder;" + shortForm),
            shortForm + ";C:\\Missing Folder");
  EXPECT_EQ(NormalizeList("LIB", "C:\\Program Files\\Long Folder"), "C:\\Program Files\\Long Folder");
}

TEST_F(EnvironmentTest, OnNtTheUsersEnvironmentKeyHoldsTheVariables) {
  EXPECT_TRUE(SetEnvironment("APPDIR", "C:\\App"));
  EXPECT_EQ(RegPathReadText(kUserEnvironmentKey, "APPDIR", "-"), "C:\\App");
  EXPECT_EQ(RegPathValueType(kUserEnvironmentKey, "APPDIR"), host::RegType::kSz);
  EXPECT_EQ(EnvironmentValue("appdir"), "C:\\App");

  // An expandable value stays expandable.
  ASSERT_TRUE(RegPathWriteRaw(kUserEnvironmentKey, "PATH", host::RegType::kExpandSz,
                              std::string("%USERPROFILE%\\bin\0", 19)));
  // The value keeps the expandable type it already had, so %USERPROFILE% still expands.
  EXPECT_TRUE(SetEnvironment("PATH", "%USERPROFILE%\\bin;C:\\App"));
  EXPECT_EQ(RegPathValueType(kUserEnvironmentKey, "PATH"), host::RegType::kExpandSz);
  EXPECT_EQ(EnvironmentValue("PATH"), "%USERPROFILE%\\bin;C:\\App");

  // An empty value deletes the registry value instead of storing an empty string, and reading it
  // back then gives "".
  EXPECT_TRUE(SetEnvironment("APPDIR", ""));
  EXPECT_FALSE(RegPathValueExists(kUserEnvironmentKey, "APPDIR"));
  EXPECT_EQ(EnvironmentValue("APPDIR"), "");
  EXPECT_TRUE(SetEnvironment("APPDIR", ""));  // removing what is not there succeeds

  // An empty name, a name with "=" or a line break, and a value with a line break are each
  // refused. The check below shows the key still holds only PATH, TEMP and TMP.
  for (const auto& [name, value] : {std::pair<std::string_view, std::string_view>{"", "1"},
                                    {"A=B", "1"},
                                    {"A\nB", "1"},
                                    {"X", "a\r\nb"}}) {
    EXPECT_FALSE(SetEnvironment(name, value)) << name << " " << value;
  }
  EXPECT_EQ(Registry::ValueNames(RootKey::kCurrentUser, "Environment"),
            (std::vector<std::string>{"PATH", "TEMP", "TMP"}));
}

TEST_F(EnvironmentTest, OnWindows9xAutoexecBatIsRewritten) {
  UseWindowsVersion("win98");
  const std::string autoexec = OnC("AUTOEXEC.BAT");
  MakeFile(autoexec, "@ECHO OFF\r\nSET PATH=C:\\WINDOWS;C:\\WINDOWS\\COMMAND\r\nSET TMP=C:\\TEMP\r\n");
  const std::vector<std::string> filesBefore = RootFiles();

  EXPECT_EQ(EnvironmentValue("Path"), "C:\\WINDOWS;C:\\WINDOWS\\COMMAND");
  EXPECT_TRUE(SetEnvironment("Path", "C:\\WINDOWS;C:\\APP"));
  EXPECT_TRUE(SetEnvironment("APPDIR", "C:\\APP"));
  EXPECT_TRUE(SetEnvironment("TMP", ""));
  // Path keeps the spelling it was set with, APPDIR is appended, the TMP line is removed, and
  // @ECHO OFF stays as it was.
  EXPECT_EQ(ReadFile(autoexec),
            "@ECHO OFF\r\nSET Path=C:\\WINDOWS;C:\\APP\r\nSET APPDIR=C:\\APP\r\n");
  EXPECT_EQ(RootFiles(), filesBefore);  // the same file, and no batch file left beside it
  EXPECT_FALSE(RegPathValueExists(kUserEnvironmentKey, "APPDIR"));

  // A line that command.com would read as two commands is refused, and the file stays.
  EXPECT_FALSE(SetEnvironment("APPDIR", "C:\\APP\r\nDELTREE /Y C:\\"));
  EXPECT_FALSE(SetEnvironment("APPDIR", "C:\\APP > C:\\CONFIG.SYS"));
  // So is a change of a file that cannot be replaced.
  ASSERT_TRUE(host::SetFileAttributes("C:\\autoexec.bat", host::FileAttribute::kReadOnly));
  EXPECT_FALSE(SetEnvironment("APPDIR", "C:\\OTHER"));
  EXPECT_EQ(ReadFile(autoexec),
            "@ECHO OFF\r\nSET Path=C:\\WINDOWS;C:\\APP\r\nSET APPDIR=C:\\APP\r\n");
  EXPECT_EQ(RootFiles(), filesBefore);
}

TEST_F(EnvironmentTest, OnWindows9xAMissingAutoexecBatIsCreatedForAValueOnly) {
  UseWindowsVersion("win95");
  // Removing a variable succeeds without creating the file; only a value creates it, holding just
  // that one SET line.
  EXPECT_TRUE(SetEnvironment("APPDIR", ""));
  EXPECT_FALSE(host::FileExists(kAutoexecFile));
  EXPECT_TRUE(SetEnvironment("APPDIR", "C:\\APP"));
  EXPECT_EQ(ReadHostFile(kAutoexecFile), "SET APPDIR=C:\\APP\r\n");
}

}  // namespace
}  // namespace tessaly
