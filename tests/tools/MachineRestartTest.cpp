/*
 * Drives RestartMachine on the test machine after queuing work the way installers do: NT-style
 * PendingFileRenameOperations records, a Windows 98 wininit.ini, RunOnce entries and a pending
 * reboot request. The report callbacks collect each step as one line, failures prefixed, so tests
 * compare the exact order of the steps. Each test with a failed step expects false, and the dry
 * run expects true. Tests then check files, registry values and the registry files on disk, and
 * that a second run repeats nothing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/Shutdown.h"
#include "tools/tessaly/MachineRestart.h"
#include "support/MoveOnRestart.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

using host::RootKey;
namespace Registry = host::Registry;
namespace RegType = host::RegType;
using Lines = std::vector<std::string>;
using std::string_literals::operator""s;

constexpr std::string_view kSessionManager = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr std::string_view kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// The value's full name as the report prints it, with the HKLM prefix.
constexpr char kPendingName[] =
    "HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\PendingFileRenameOperations";

// REG_SZ text with its terminating zero.
std::string Sz(std::string_view text) { return std::string(text) + '\0'; }

class MachineRestartTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    ASSERT_TRUE(host::CreateDirectory("C:\\app"));
    ASSERT_TRUE(host::CreateDirectory("C:\\bin"));
    // Every test starts with C:\app\new.tmp holding "new" and an empty C:\bin.
    WriteHostFile("C:\\app\\new.tmp", "new");
  }

  // Runs the restart; the report's lines, failures marked "failed: ".
  bool Restart(bool dryRun = false) {
    // Cleared first so that a second call shows only its own steps.
    report_.clear();
    MachineRestartOptions options;
    options.dryRun = dryRun;
    options.serverWait = std::chrono::milliseconds(0);
    MachineRestartReport report;
    // Both callbacks feed one list, so the order of successes and failures relative to each other
    // is kept.
    report.done = [this](std::string_view text) { report_.emplace_back(text); };
    report.failed = [this](std::string_view text) {
      report_.push_back("failed: " + std::string(text));
    };
    return RestartMachine(options, report);
  }

  static void UseWindows98() {
    ASSERT_TRUE(Registry::CreateKey(RootKey::kCurrentUser, "Software\\Wine"));
    ASSERT_TRUE(Registry::SetValue(RootKey::kCurrentUser, "Software\\Wine", "Version", RegType::kSz,
                                   Sz("win98")));
  }
  static void AddRunOnce(RootKey root, std::string_view name, std::string_view command,
                         uint32_t type = RegType::kSz) {
    ASSERT_TRUE(Registry::CreateKey(root, kRunOnce));
    ASSERT_TRUE(Registry::SetValue(root, kRunOnce, name, type, Sz(command)));
  }
  // Empty when the value is absent.
  static std::optional<host::RegValue> PendingRenames() {
    return Registry::QueryValue(RootKey::kLocalMachine, kSessionManager,
                                "PendingFileRenameOperations");
  }
  // A host shell script at a Windows path.
  static void WriteScript(std::string_view windowsPath, std::string_view body) {
    // RunOnce commands start these scripts directly, so they need the #! line and execute
    // permission (0755).
    WriteHostFile(windowsPath, "#!/bin/sh\n" + std::string(body) + "\n");
    ASSERT_EQ(chmod(Host(windowsPath).c_str(), 0755), 0);
  }
  std::string RegistryFile(std::string_view name) const {
    // Reads the registry file as it is on disk, so checks see what was written out, not what is in
    // memory.
    std::ifstream in(temp_.path() + "/machine/" + std::string(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  Lines report_;
};

TEST_F(MachineRestartTest, NtRenamesAndDeletionsApplyInOrderAndAMissingSourceStopsNothing) {
  WriteHostFile("C:\\app\\lib.dll", "old");
  WriteHostFile("C:\\app\\gone.tmp", "g");
  WriteHostFile("C:\\app\\b.dll", "b");
  WriteHostFile("C:\\app\\junk.txt", "j");
  ASSERT_TRUE(MoveOnRestart("C:\\app\\new.tmp", "C:\\app\\lib.dll"));
  ASSERT_TRUE(MoveOnRestart("C:\\app\\gone.tmp", "C:\\app\\b.dll"));
  ASSERT_TRUE(DeleteOnRestart("C:\\app\\junk.txt"));
  // The second source is removed after queuing, so its rename must fail while the later deletion
  // still runs.
  ASSERT_TRUE(host::DeleteFile("C:\\app\\gone.tmp"));
  // A reboot request, so that the run also has one to clear.
  ASSERT_TRUE(host::ExitWindows(host::EWX_REBOOT));

  EXPECT_FALSE(Restart());
  // A rename onto an existing target first deletes the target; the steps follow queue order, and
  // the deletion comes before the missing source is noticed.
  EXPECT_EQ(report_, (Lines{
                         "Deleted C:\\app\\lib.dll",
                         "Renamed C:\\app\\new.tmp to C:\\app\\lib.dll",
                         "Deleted C:\\app\\b.dll",
                         "failed: Cannot rename C:\\app\\gone.tmp to C:\\app\\b.dll: "
                         "C:\\app\\gone.tmp does not exist",
                         "Deleted C:\\app\\junk.txt",
                         std::string("Removed ") + kPendingName,
                         "Cleared the machine's restart request",
                     }));
  EXPECT_EQ(ReadHostFile("C:\\app\\lib.dll"), "new");
  for (const char* path : {"C:\\app\\new.tmp", "C:\\app\\b.dll", "C:\\app\\junk.txt"}) {
    // new.tmp moved away, b.dll was deleted even though its rename then failed, and junk.txt was
    // deleted as queued.
    EXPECT_FALSE(host::FileAttributes(path)) << path;
  }
  EXPECT_FALSE(PendingRenames());
  EXPECT_EQ(host::PendingRestart(), std::nullopt);
  // Both are on disk, where the next program looks.
  EXPECT_EQ(RegistryFile("system.reg").find("PendingFileRenameOperations"), std::string::npos);
  EXPECT_EQ(RegistryFile("system.reg").find("PendingRestart"), std::string::npos);
}

// The record as Windows and Wine write it: "!" before a target that may be replaced, an empty
// target for a deletion (of a file, or of an empty folder), an empty source ending the list.
TEST_F(MachineRestartTest, NtRecordFormat) {
  WriteHostFile("C:\\app\\a.new", "a-new");
  WriteHostFile("C:\\app\\a.dll", "a-old");
  WriteHostFile("C:\\app\\b.new", "b-new");
  WriteHostFile("C:\\app\\b.dll", "b-old");
  WriteHostFile("C:\\app\\Case.txt", "case");
  ASSERT_TRUE(host::CreateDirectory("C:\\app\\empty"));
  ASSERT_TRUE(host::CreateDirectory("C:\\app\\full"));
  WriteHostFile("C:\\app\\full\\x", "x");
  WriteHostFile("C:\\app\\after.end", "kept");
  // Without "!" b.dll may not be replaced, Case.txt differs from its target only in case, and the
  // empty source before after.end ends the list so that pair is never read. The s suffix keeps
  // every embedded zero, where a plain literal would end at the first.
  const std::string record =
      "\\??\\C:\\app\\a.new\0!\\??\\C:\\app\\a.dll\0"
      "\\??\\C:\\app\\b.new\0\\??\\C:\\app\\b.dll\0"
      "\\??\\C:\\app\\Case.txt\0!\\??\\C:\\app\\CASE.TXT\0"
      "\\??\\C:\\app\\empty\0\0"
      "\\??\\C:\\app\\full\0\0"
      "\0\\??\\C:\\app\\after.end\0\0\0"s;
  ASSERT_TRUE(Registry::CreateKey(RootKey::kLocalMachine, kSessionManager));
  ASSERT_TRUE(Registry::SetValue(RootKey::kLocalMachine, kSessionManager,
                                 "PendingFileRenameOperations", RegType::kMultiSz, record));

  EXPECT_FALSE(Restart());
  EXPECT_EQ(report_,
            (Lines{
                "Renamed C:\\app\\a.new to C:\\app\\a.dll",
                "failed: Cannot rename C:\\app\\b.new to C:\\app\\b.dll: the target exists",
                "Renamed C:\\app\\Case.txt to C:\\app\\CASE.TXT",
                "Deleted C:\\app\\empty",
                "failed: Cannot delete the folder C:\\app\\full: it is not empty",
                std::string("Removed ") + kPendingName,
            }));
  // Without "!" the existing target blocks the rename, and both files keep their contents.
  EXPECT_EQ(ReadHostFile("C:\\app\\a.dll"), "a-new");
  EXPECT_EQ(ReadHostFile("C:\\app\\b.dll"), "b-old");
  EXPECT_EQ(ReadHostFile("C:\\app\\b.new"), "b-new");
  // Checked in the host folder by exact spelling: only the new case remains.
  EXPECT_TRUE(std::filesystem::exists(Host("C:\\app") + "/CASE.TXT"));
  EXPECT_FALSE(std::filesystem::exists(Host("C:\\app") + "/Case.txt"));
  EXPECT_FALSE(host::DirectoryExists("C:\\app\\empty"));
  EXPECT_TRUE(host::FileExists("C:\\app\\full\\x"));
  // Untouched, because the list ended before its pair.
  EXPECT_TRUE(host::FileExists("C:\\app\\after.end"));
}

TEST_F(MachineRestartTest, ARecordOfAnotherTypeIsLeftAlone) {
  ASSERT_TRUE(Registry::CreateKey(RootKey::kLocalMachine, kSessionManager));
  ASSERT_TRUE(Registry::SetValue(RootKey::kLocalMachine, kSessionManager,
                                 "PendingFileRenameOperations", RegType::kSz,
                                 Sz("\\??\\C:\\app\\new.tmp")));
  EXPECT_FALSE(Restart());
  // A value of another type is reported and kept, and the file it names is not touched.
  EXPECT_EQ(report_, Lines{std::string("failed: Left ") + kPendingName +
                           " alone: it is not a REG_MULTI_SZ value"});
  EXPECT_TRUE(PendingRenames());
  EXPECT_TRUE(host::FileExists("C:\\app\\new.tmp"));
}

// Windows 95/98/Me: wininit.ini in short paths; the RunOnce command that MoveOnRestart leaves
// gives the replaced file its long name back.
TEST_F(MachineRestartTest, Windows98ProcessesWininitAndGivesBackTheLongName) {
  // With the version set to Windows 98, MoveOnRestart and DeleteOnRestart write to wininit.ini and
  // the run processes that file.
  UseWindows98();
  WriteHostFile("C:\\app\\Library Module.dll", "old");
  WriteHostFile("C:\\app\\OLD.DLL", "x");
  // An older backup, which the processed wininit.ini replaces.
  WriteHostFile("C:\\windows\\wininit.bak", "an older backup");
  // The [Settings] line is ignored; the [Rename] entry names a missing file and fails first, ahead
  // of the entries added below.
  WriteHostFile(
      "C:\\windows\\wininit.ini",
      "[Settings]\r\nNUL=C:\\app\\new.tmp\r\n\r\n[Rename]\r\nC:\\NEVER.DLL=C:\\GONE.TMP\r\n");
  ASSERT_TRUE(MoveOnRestart("C:\\app\\new.tmp", "C:\\app\\Library Module.dll"));
  ASSERT_TRUE(DeleteOnRestart("C:\\app\\OLD.DLL"));
  // Kept to compare with the backup after the run.
  const std::string wininit = ReadHostFile("C:\\windows\\wininit.ini");
  const std::string shortTarget = host::ShortPathName("C:\\app\\Library Module.dll");
  // The target has a long name, so its short form differs; the wininit entries and the RunOnce
  // command use that short form.
  ASSERT_NE(shortTarget, "C:\\app\\Library Module.dll");

  EXPECT_FALSE(Restart());
  // Order: wininit entries in file order, then the rename of wininit.ini to its backup, then the
  // RunOnce command, whose ren gives the file its long name back.
  EXPECT_EQ(
      report_,
      (Lines{
          "failed: Cannot rename C:\\GONE.TMP to C:\\NEVER.DLL: C:\\GONE.TMP does not exist",
          "Deleted " + shortTarget,
          "Renamed C:\\app\\new.tmp to " + shortTarget,
          "Deleted C:\\app\\OLD.DLL",
          "Renamed C:\\windows\\wininit.ini to C:\\windows\\wininit.bak",
          "Running HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce \"Rename " +
              shortTarget + "\": command.com /c ren " + shortTarget + " \"Library Module.dll\"",
          "Renamed " + shortTarget + " to C:\\app\\Library Module.dll",
      }));
  EXPECT_EQ(ReadHostFile("C:\\app\\Library Module.dll"), "new");
  Lines left;
  for (const auto& entry : std::filesystem::directory_iterator(Host("C:\\app"))) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, Lines{"Library Module.dll"});  // no file under its short name
  EXPECT_FALSE(host::FileExists("C:\\windows\\wininit.ini"));
  EXPECT_EQ(ReadHostFile("C:\\windows\\wininit.bak"), wininit);
  // The RunOnce entry is removed once it has run.
  EXPECT_TRUE(Registry::ValueNames(RootKey::kLocalMachine, kRunOnce).empty());
}

// Each entry runs once, HKLM's before HKCU's, in the registry's order; the scripts note whether
// their entry was still in the registry file while they ran.
TEST_F(MachineRestartTest, RunOnceEntriesRunOnceInOrder) {
  const std::string log = temp_.path() + "/log";
  const std::string system = temp_.path() + "/machine/system.reg";
  const std::string user = temp_.path() + "/machine/user.reg";
  // $1 is the entry name, $2 a registry file, $3 the exit code; the script logs whether "name"=
  // still appears in that file, followed by its working folder.
  WriteScript("C:\\bin\\note.sh",
              "if grep -qF \"\\\"$1\\\"=\" \"$2\"; then state=present; else state=absent; fi\n"
              "echo \"$1 $state $(pwd)\" >> '" +
                  log + "'\nexit $3");
  // b is added before a, yet the log shows a first.
  AddRunOnce(RootKey::kLocalMachine, "b", "C:\\bin\\note.sh b " + system + " 0");
  AddRunOnce(RootKey::kLocalMachine, "a", "C:\\bin\\note.sh a " + system + " 3");
  // A name starting with "!" is removed from the registry only after its program has run, so !late
  // logs present while the others log absent.
  AddRunOnce(RootKey::kLocalMachine, "!late", "C:\\bin\\note.sh !late " + system + " 0");
  AddRunOnce(RootKey::kLocalMachine, "broken", "C:\\bin\\missing.exe");
  // A "!" entry whose program cannot start stays for the next restart, while broken, without "!",
  // is removed anyway.
  AddRunOnce(RootKey::kLocalMachine, "!kept", "C:\\bin\\missing.exe");
  // A REG_BINARY value is not run; it is reported with its type number 3 and removed.
  AddRunOnce(RootKey::kLocalMachine, "binary", "C:\\bin\\note.sh binary", RegType::kBinary);
  ASSERT_TRUE(host::SetEnvironmentVariable("TESSALY_TEST_NAME", "expanded"));
  // REG_EXPAND_SZ commands are expanded against the machine's environment, so the script sees
  // "expanded" as its name.
  AddRunOnce(RootKey::kCurrentUser, "user", "C:\\bin\\note.sh %TESSALY_TEST_NAME% " + user + " 0",
             RegType::kExpandSz);

  EXPECT_FALSE(Restart());
  const std::string hklm = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  // The scripts ran in system32; canonical gives the resolved path that the logged pwd is compared
  // with.
  const std::string system32 = std::filesystem::canonical(Host("C:\\windows\\system32")).string();
  std::ifstream in(log);
  const std::string noted((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // HKLM's entries run before HKCU's, and all four succeeded in writing their line.
  EXPECT_EQ(noted, "!late present " + system32 + "\na absent " + system32 + "\nb absent " +
                       system32 + "\nexpanded absent " + system32 + "\n");
  const auto contains = [this](const std::string& line) {
    return std::find(report_.begin(), report_.end(), line) != report_.end();
  };
  EXPECT_TRUE(contains(hklm + " \"a\" ended with exit code 3"));
  EXPECT_TRUE(contains("failed: Cannot start " + hklm +
                       " \"broken\": the program is missing or cannot run on this host"));
  EXPECT_TRUE(contains("failed: Kept " + hklm + " \"!kept\" for the next restart"));
  EXPECT_TRUE(contains("failed: The entry " + hklm + " \"binary\" holds no command line (type 3)"));
  EXPECT_EQ(Registry::ValueNames(RootKey::kLocalMachine, kRunOnce), Lines{"!kept"});
  EXPECT_TRUE(Registry::ValueNames(RootKey::kCurrentUser, kRunOnce).empty());

  // Nothing runs twice.
  EXPECT_FALSE(Restart());
  std::ifstream again(log);
  // The log is unchanged and only !kept is left.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
            noted);
  EXPECT_EQ(Registry::ValueNames(RootKey::kLocalMachine, kRunOnce), Lines{"!kept"});
  // Removed so that the variable does not reach later tests.
  host::SetEnvironmentVariable("TESSALY_TEST_NAME", std::nullopt);
}

TEST_F(MachineRestartTest, ADryRunChangesNothing) {
  WriteHostFile("C:\\app\\old.dll", "old");
  ASSERT_TRUE(MoveOnRestart("C:\\app\\new.tmp", "C:\\app\\old.dll"));
  WriteHostFile("C:\\windows\\wininit.ini", "[Rename]\r\nNUL=C:\\app\\old.dll\r\n");
  const std::string ran = temp_.path() + "/ran";
  WriteScript("C:\\bin\\run.sh", "touch '" + ran + "'");
  AddRunOnce(RootKey::kCurrentUser, "run", "C:\\bin\\run.sh");
  // A reboot request, so that the dry run has one to report.
  ASSERT_TRUE(host::ExitWindows(host::EWX_REBOOT));
  // Registry files as on disk before the dry run.
  const std::string system = RegistryFile("system.reg");
  const std::string user = RegistryFile("user.reg");

  EXPECT_TRUE(Restart(/*dryRun=*/true));
  // The same steps as a real run, with "Would": wininit.ini first, then the NT record, then
  // RunOnce, then the restart request.
  EXPECT_EQ(report_,
            (Lines{
                "Would delete C:\\app\\old.dll",
                "Would rename C:\\windows\\wininit.ini to C:\\windows\\wininit.bak",
                "Would delete C:\\app\\old.dll",
                "Would rename C:\\app\\new.tmp to C:\\app\\old.dll",
                std::string("Would remove ") + kPendingName,
                "Would run HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce \"run\": "
                "C:\\bin\\run.sh",
                "Would clear the machine's restart request",
            }));
  // Flush writes out any change still in memory, so files equal to the earlier ones show that the
  // registry was not changed.
  EXPECT_TRUE(Registry::Flush());
  EXPECT_EQ(RegistryFile("system.reg"), system);
  EXPECT_EQ(RegistryFile("user.reg"), user);
  EXPECT_EQ(ReadHostFile("C:\\app\\old.dll"), "old");
  EXPECT_EQ(ReadHostFile("C:\\app\\new.tmp"), "new");
  EXPECT_TRUE(host::FileExists("C:\\windows\\wininit.ini"));
  EXPECT_FALSE(host::FileAttributes("C:\\windows\\wininit.bak"));
  EXPECT_FALSE(std::filesystem::exists(ran));
  // The reboot request is still pending.
  EXPECT_EQ(host::PendingRestart(), host::EWX_REBOOT);
}

}  // namespace
}  // namespace tessaly
