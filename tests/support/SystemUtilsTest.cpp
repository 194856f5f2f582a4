/*
 * Checks the system helpers against the test machine's registry: the temporary folder from the
 * user's TMP and TEMP values and their fallbacks, special folders by number, the administrator
 * check and free disk space. UseWindowsVersion writes the Wine version value, after which the
 * helpers answer as on that older Windows; the fixture gives each test a fresh machine.
 */
#include "support/SystemUtils.h"

#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

using host::RootKey;
namespace Registry = host::Registry;

constexpr std::string_view kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

class SystemUtilsTest : public test::MachineFixture {
 protected:
  static void UseWindowsVersion(std::string_view version) {
    ASSERT_TRUE(Registry::CreateKey(RootKey::kCurrentUser, "Software\\Wine"));
    // Stored with its terminating zero, as the other string values here are.
    ASSERT_TRUE(Registry::SetValue(RootKey::kCurrentUser, "Software\\Wine", "Version",
                                   host::RegType::kSz, std::string(version) + '\0'));
  }
};

TEST_F(SystemUtilsTest, TemporaryFolderFromTheMachine) {
  const std::string profile = host::SpecialFolderPath(host::Csidl::kDesktopDirectory);
  const std::string userTemp = profile.substr(0, profile.rfind('\\')) + "\\Temp\\";
  EXPECT_EQ(GetTempPath(), userTemp);

  // TMP is removed first so that TEMP is what gets read.
  ASSERT_TRUE(Registry::DeleteValue(RootKey::kCurrentUser, "Environment", "TMP"));
  // The explicit length keeps the zero bytes at the end, where a length-less constructor would
  // stop.
  ASSERT_TRUE(Registry::SetValue(RootKey::kCurrentUser, "Environment", "TEMP",
                                 host::RegType::kExpandSz, std::string("%SystemRoot%\\UserTemp\0", 23)));
  // %SystemRoot% is expanded to C:\windows before the path is returned.
  EXPECT_EQ(GetTempPath(), "C:\\windows\\UserTemp\\");

  ASSERT_TRUE(Registry::DeleteValue(RootKey::kCurrentUser, "Environment", "TEMP"));
  EXPECT_EQ(GetTempPath(), "C:\\windows\\temp\\");  // the system's environment
}

TEST_F(SystemUtilsTest, SpecialFoldersWithTheirFallbacks) {
  // Numbers 0, 9 and 10 map to the desktop, templates and common start menu folders; 14 and -1 map
  // to none and give an empty string.
  EXPECT_EQ(SpecialFolder(0), host::SpecialFolderPath(host::Csidl::kDesktopDirectory));
  EXPECT_EQ(SpecialFolder(9), host::SpecialFolderPath(host::Csidl::kTemplates));
  EXPECT_EQ(SpecialFolder(10), host::SpecialFolderPath(host::Csidl::kCommonStartMenu));
  EXPECT_EQ(SpecialFolder(14), "");
  EXPECT_EQ(SpecialFolder(-1), "");

  // A machine without the common start menu answers the user's own.
  Registry::DeleteValue(RootKey::kLocalMachine, kShellFolders, "Common Start Menu");
  Registry::DeleteValue(RootKey::kLocalMachine,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                        "Common Start Menu");
  // The value is deleted from both Shell Folders keys; the host answering empty confirms the
  // machine has no common start menu now.
  ASSERT_EQ(host::SpecialFolderPath(host::Csidl::kCommonStartMenu), "");
  EXPECT_EQ(SpecialFolder(10), host::SpecialFolderPath(host::Csidl::kStartMenu));
  EXPECT_NE(SpecialFolder(10), "");
}

TEST_F(SystemUtilsTest, AdministratorRights) {
  EXPECT_TRUE(IsAdmin());
  // Once the user is no longer an administrator, the answer follows the user, unless the version
  // is Windows 98.
  ASSERT_TRUE(host::SetUserIsAdmin(false));
  EXPECT_FALSE(IsAdmin());
  UseWindowsVersion("win98");
  EXPECT_TRUE(IsAdmin());  // every user administers Windows 98
}

TEST_F(SystemUtilsTest, FreeDiskSpace) {
  const uint64_t free = DiskFreeKB("C:\\windows");
  EXPECT_GT(free, 0u);
  EXPECT_EQ(DiskFreeKB("C:\\missing folder"), 0u);
  UseWindowsVersion("win95");  // build 950: the old call, at most 2 GB
  // 0x7FFFFFFF bytes in KB: 2147483647 / 1024 = 2097151.
  constexpr uint64_t kOldLimit = 0x7FFFFFFFu / 1024;
  // The cap can only show when the real free space exceeds it; otherwise the result just has to be
  // positive.
  if (free > kOldLimit) {
    EXPECT_EQ(DiskFreeKB("C:\\windows"), kOldLimit);
  } else {
    EXPECT_GT(DiskFreeKB("C:\\windows"), 0u);
  }
}

}  // namespace
}  // namespace tessaly
