/*
 * Tests how file moves and deletes are scheduled for the next restart, and that a restart request
 * is only recorded. On the default machine, pairs of names are appended to
 * PendingFileRenameOperations under the Session Manager key. Once the Wine version value says
 * win98, they go into the [Rename] section of wininit.ini instead, with a RunOnce command when the
 * target has a long name. Each test starts with C:\app holding new.tmp as the source.
 */
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/Shutdown.h"
#include "support/MoveOnRestart.h"
#include "support/SystemUtils.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

using host::RootKey;
namespace Registry = host::Registry;

// Sub keys under the local machine that the tests read directly.
constexpr std::string_view kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr std::string_view kRunOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// REG_MULTI_SZ data: each text with its zero, and one more zero at the end.
std::string MultiSz(std::initializer_list<std::string_view> texts) {
  std::string data;
  // For example, {"x", ""} gives "x\0\0\0": the empty text adds only its own zero.
  for (std::string_view text : texts) data.append(text).push_back('\0');
  data.push_back('\0');
  return data;
}

class RestartOpsTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    ASSERT_TRUE(host::CreateDirectory("C:\\app"));
    WriteHostFile("C:\\app\\new.tmp", "new");
  }

  // Storing "win98", with its terminating zero, as the Wine version switches the code under test
  // to the Windows 9x path.
  static void UseWindows98() {
    ASSERT_TRUE(Registry::CreateKey(RootKey::kCurrentUser, "Software\\Wine"));
    ASSERT_TRUE(Registry::SetValue(RootKey::kCurrentUser, "Software\\Wine", "Version",
                                   host::RegType::kSz, std::string("win98") + '\0'));
  }

  static std::string PendingRenames() {
    const auto value = Registry::QueryValue(RootKey::kLocalMachine, kSessionManager,
                                            "PendingFileRenameOperations");
    // An empty result means the value was never created.
    return value ? value->data : std::string();
  }
};

TEST_F(RestartOpsTest, NtRecordsPendingRenames) {
  EXPECT_TRUE(MoveOnRestart("C:\\app\\new.tmp", "C:\\app\\library.dll"));
  EXPECT_TRUE(DeleteOnRestart("C:\\app\\new.tmp"));
  // Pairs of source and target (empty: delete), the target first deleted, then the source renamed.
  EXPECT_EQ(PendingRenames(), MultiSz({"\\??\\C:\\app\\library.dll", "", "\\??\\C:\\app\\new.tmp",
                                       "\\??\\C:\\app\\library.dll", "\\??\\C:\\app\\new.tmp", ""}));
}

// A missing source is refused before anything is recorded.
TEST_F(RestartOpsTest, NothingHappensForAMissingSource) {
  EXPECT_FALSE(MoveOnRestart("C:\\app\\gone.tmp", "C:\\app\\library.dll"));
  EXPECT_EQ(PendingRenames(), "");
}

TEST_F(RestartOpsTest, Windows9xRewritesWininit) {
  UseWindows98();
  // The existing sections are kept, and the new lines go at the end of [Rename]: NUL= deletes the
  // old target, then target=source renames.
  WriteHostFile("C:\\windows\\wininit.ini", "[Settings]\r\nx=1\r\n\r\n[Rename]\r\nNUL=C:\\OLD.DLL\r\n");
  WriteHostFile("C:\\app\\LIB.DLL", "old");
  EXPECT_TRUE(MoveOnRestart("C:\\app\\new.tmp", "C:\\app\\LIB.DLL"));
  EXPECT_EQ(ReadHostFile("C:\\windows\\wininit.ini"),
            "[Settings]\r\nx=1\r\n\r\n[Rename]\r\nNUL=C:\\OLD.DLL\r\nNUL=C:\\app\\LIB.DLL\r\n"
            "C:\\app\\LIB.DLL=C:\\app\\new.tmp\r\n");
  EXPECT_FALSE(host::FileExists("C:\\windows\\wininit.bak"));
  EXPECT_TRUE(Registry::ValueNames(RootKey::kLocalMachine, kRunOnce).empty());  // an 8.3 target
  EXPECT_EQ(PendingRenames(), "");
}

// A long target name exists after the restart only in its short form; a RunOnce command renames it.
TEST_F(RestartOpsTest, Windows9xGivesALongTargetItsNameBack) {
  UseWindows98();
  EXPECT_TRUE(MoveOnRestart("C:\\app\\new.tmp", "C:\\app\\Library Module.dll"));
  EXPECT_FALSE(host::FileExists("C:\\app\\Library Module.dll"));  // created only for its short name
  const std::string wininit = ReadHostFile("C:\\windows\\wininit.ini");
  // The short target is the text between the first "NUL=" and the next CRLF.
  const std::string shortTarget = wininit.substr(wininit.find("NUL=") + 4,
                                                 wininit.find("\r\n", wininit.find("NUL=")) -
                                                     wininit.find("NUL=") - 4);
  EXPECT_NE(shortTarget, "C:\\app\\Library Module.dll");
  // The file did not exist before, so it holds only the [Rename] section.
  EXPECT_EQ(wininit, "[Rename]\r\nNUL=" + shortTarget + "\r\n" + shortTarget +
                         "=C:\\app\\new.tmp\r\n");
  const auto command =
      Registry::QueryValue(RootKey::kLocalMachine, kRunOnce, "Rename " + shortTarget);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->data,
            "command.com /c ren " + shortTarget + " \"Library Module.dll\"" + std::string(1, '\0'));

  // The delete appends NUL= for the source after the earlier rename line.
  EXPECT_TRUE(DeleteOnRestart("C:\\app\\new.tmp"));
  EXPECT_NE(ReadHostFile("C:\\windows\\wininit.ini").find("=C:\\app\\new.tmp\r\nNUL=C:\\app\\new.tmp\r\n"),
            std::string::npos);
}

TEST_F(RestartOpsTest, RestartIsRecordedNotPerformed) {
  EXPECT_EQ(host::PendingRestart(), std::nullopt);
  // Argument 0 records EWX_REBOOT and argument 1 adds EWX_FORCE. ClearPendingRestart puts the
  // state back to none.
  EXPECT_TRUE(RestartComputer(0));
  EXPECT_EQ(host::PendingRestart(), host::EWX_REBOOT);
  EXPECT_TRUE(RestartComputer(1));
  EXPECT_EQ(host::PendingRestart(), host::EWX_REBOOT | host::EWX_FORCE);
  EXPECT_TRUE(host::ClearPendingRestart());
  EXPECT_EQ(host::PendingRestart(), std::nullopt);
}

}  // namespace
}  // namespace tessaly
