/*
 * Tests saving a run for resume and coming back to it. The fixture points Z: at the test's folder
 * and makes the run's temp folder. It also adds one package whose language file holds string 19,
 * the restart message. The saved state is two files in the temp folder, MainDB and InstallActions,
 * and loading reads them back into the objects passed in. The tests check that SuspendForResume
 * records the place, saves and sets ResumePending, that WriteResumeCommand writes a RunOnce value
 * only after that, and that the state digest ties a resume to exactly the files it was computed
 * from.
 */
#include "install/ResumeState.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/Actions.h"
#include "platform/Registry.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using host::RootKey;

// Subkey below HKCU that RunOnceNames lists; a resume command lands here, never in the Run key.
constexpr char kRunOnceSubKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

class ResumeStateTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    // Z: leads into the test's own folder, never to the host's root.
    const std::string zDrive = machine_ + "/dosdevices/z:";
    // create_directory_symlink fails when the link already exists, so the machine's own z: link is
    // removed first.
    fs::remove(zDrive);
    fs::create_directory_symlink(temp_.path(), zDrive);
    // The trailing backslash lets Saved append "MainDB" or "InstallActions" directly to the folder
    // name.
    gRun.context.TempDir = "C:\\windows\\temp\\ABCDEFGH\\";
    gRun.context.ExePath = "Z:\\media\\setup";
    gRun.ui.AppTitle = "Demo App";
    MakeFolder(Host(gRun.context.TempDir));
    TxoPackage& main = database_->Packages.Add();
    main.TempPath = gRun.context.TempDir + "P1\\";
    // String 19 is the resume message: its %s becomes ExePath, giving "Setup continues with
    // Z:\media\setup after the restart." in the command test.
    MakeFile(Host(main.TempPath) + "/lng/ENU.lng",
             "[Strings]\r\n19=Setup continues with %s after the restart.\r\n");
  }
  void TearDown() override {
    // Puts pending INI writes on disk before the machine fixture tears down.
    IniFlushAll();
    MachineFixture::TearDown();
  }

  std::string Saved(const char* name) const { return Host(gRun.context.TempDir + name); }
  static std::vector<std::string> RunOnceNames() {
    return host::Registry::ValueNames(RootKey::kCurrentUser, kRunOnceSubKey);
  }

  test::FreshRunState runState_;
  TXMLObjectPtr<TxoMainDatabase> database_ = TXMLObject::Create<TxoMainDatabase>(nullptr);
  TXMLObjectPtr<TInstallActions> actions_ = TXMLObject::Create<TInstallActions>(nullptr);
};

TEST_F(ResumeStateTest, SavedStateComesBackIntoTheSameObjects) {
  database_->InstallState = TxoInstallState::isRegServers;
  database_->InstallStateData = "3";
  database_->TempBackupPath = "C:\\windows\\temp\\ABCDEFGH\\BK\\";
  actions_->AddAction<TInstallFolder>().Folder = "C:\\Program Files\\Demo";
  ASSERT_TRUE(SaveResumeState(*database_, *actions_));

  // Kept to prove that loading fills the existing database object rather than replacing it.
  TXMLObject* const database = database_.get();
  database_->Clear();
  actions_->Clear();
  ASSERT_TRUE(LoadResumeState(*database_, *actions_));

  EXPECT_EQ(database_.get(), database);
  EXPECT_EQ(database_->InstallState, TxoInstallState::isRegServers);
  EXPECT_EQ(database_->InstallStateData, "3");
  EXPECT_EQ(database_->TempBackupPath, "C:\\windows\\temp\\ABCDEFGH\\BK\\");
  ASSERT_EQ(database_->Packages.Count(), 1u);
  EXPECT_EQ(database_->Packages.Items(0).TempPath, "C:\\windows\\temp\\ABCDEFGH\\P1\\");
  ASSERT_EQ(actions_->Count(), 1u);
  EXPECT_EQ(dynamic_cast<TInstallFolder&>(actions_->Items(0)).Folder, "C:\\Program Files\\Demo");
}

TEST_F(ResumeStateTest, LoadRefusesMissingBrokenOrForeignFiles) {
  struct Case {
    const char* name;
    const char* database;  // null: no file
    const char* actions;
    bool loads;
  };
  const Case cases[] = {
      {"both right", "<xo2project/>", "<installactions/>", true},
      {"roots in other case", "<XO2Project/>", "<InstallActions/>", true},
      {"database with another root", "<xo2projects/>", "<installactions/>", false},
      {"action log with another root", "<xo2project/>", "<xo2project/>", false},
      {"no database", nullptr, "<installactions/>", false},
      {"no action log", "<xo2project/>", nullptr, false},
      {"database that does not parse", "<xo2project></other>", "<installactions/>", false},
      {"action log that does not parse", "<xo2project/>", "<installactions></x>", false},
  };
  for (const Case& c : cases) {
    // Both files are removed each time, so no file from an earlier case can make this one load.
    fs::remove(Saved("MainDB"));
    fs::remove(Saved("InstallActions"));
    if (c.database != nullptr) MakeFile(Saved("MainDB"), c.database);
    if (c.actions != nullptr) MakeFile(Saved("InstallActions"), c.actions);
    EXPECT_EQ(LoadResumeState(*database_, *actions_), c.loads) << c.name;
  }
}

TEST_F(ResumeStateTest, SaveFailsWhenTheFolderIsGone) {
  fs::remove_all(Host(gRun.context.TempDir));
  EXPECT_FALSE(SaveResumeState(*database_, *actions_));
}

TEST_F(ResumeStateTest, SuspendRecordsThePlaceSavesAndMarksThePendingResume) {
  // Nothing was saved before this call, yet afterwards the actions file exists and MainDB reads
  // back with the state and its data "2".
  SuspendForResume(*database_, *actions_, TxoInstallState::isRunAppAfterInstall, "2");
  EXPECT_TRUE(gRun.flags.ResumePending);
  EXPECT_EQ(database_->InstallState, TxoInstallState::isRunAppAfterInstall);
  EXPECT_TRUE(fs::exists(Saved("InstallActions")));
  auto saved = TXMLObject::Create<TxoMainDatabase>(nullptr);
  ASSERT_TRUE(saved->LoadFromFile(gRun.context.TempDir + "MainDB", kProjectRootName));
  EXPECT_EQ(saved->InstallState, TxoInstallState::isRunAppAfterInstall);
  EXPECT_EQ(saved->InstallStateData, "2");
}

TEST_F(ResumeStateTest, SuspendPutsWhatTheRunWroteOnDisk) {
  ASSERT_TRUE(IniWriteString("C:\\windows\\demo.ini", "Main", "Path", "C:\\Demo"));
  SuspendForResume(*database_, *actions_, TxoInstallState::isRegServers, "");
  // Suspending flushes INI writes, so the value is in the host file and not only in memory.
  EXPECT_NE(ReadFile(OnC("windows/demo.ini")).find("Path=C:\\Demo"), std::string::npos);
}

TEST_F(ResumeStateTest, NoCommandWithoutAPendingResume) {
  // ResumePending was never set here, so nothing is written to RunOnce.
  WriteResumeCommand(*database_, *actions_);
  EXPECT_TRUE(RunOnceNames().empty());
}

TEST_F(ResumeStateTest, CommandNamesTheRestartProgramEngineAndFolderWithoutBackslash) {
  SuspendForResume(*database_, *actions_, TxoInstallState::isRegServers, "");
  WriteResumeCommand(*database_, *actions_);
  const std::vector<std::string> names = RunOnceNames();
  ASSERT_EQ(names.size(), 1u);
  // The value name is drawn with the "xo" prefix and must not also be taken in the Run key.
  EXPECT_EQ(names[0].rfind("xo", 0), 0u);
  EXPECT_FALSE(RegPathValueExists(kRunKey, names[0]));
  // The command quotes Resume.exe from the package's temp path, then ExePath, /resume: with
  // TempDir minus its trailing backslash, the message, the title and /statedigest: with the digest
  // of the saved files.
  EXPECT_EQ(RegPathReadText(kRunOnceKey, names[0], ""),
            "\"C:\\windows\\temp\\ABCDEFGH\\P1\\Resume.exe\" \"Z:\\media\\setup\" "
            "/resume:\"C:\\windows\\temp\\ABCDEFGH\" "
            "\"Setup continues with Z:\\media\\setup after the restart.\" \"Demo App\" "
            "/statedigest:" + SavedStateDigest(gRun.context.TempDir));
}

// The digest covers both saved files, byte for byte; a resume that expects it loads only the state
// it was made of.
TEST_F(ResumeStateTest, TheDigestVouchesForTheSavedStateAndNothingElse) {
  actions_->AddAction<TInstallFolder>().Folder = "C:\\Program Files\\Demo";
  ASSERT_TRUE(SaveResumeState(*database_, *actions_));
  const std::string saved = SavedStateDigest(gRun.context.TempDir);
  // The digest is text 64 characters long, compared as a whole string.
  ASSERT_EQ(saved.size(), 64u);
  // With an expected digest set, a load succeeds only when the files on disk hash to it.
  gRun.context.ResumeStateDigest = saved;
  EXPECT_TRUE(LoadResumeState(*database_, *actions_));
  const std::string database = ReadFile(Saved("MainDB"));
  const std::string actions = ReadFile(Saved("InstallActions"));
  const struct {
    const char* name;
    std::string database;  // empty: no file
    std::string actions;
  } changes[] = {
      {"a byte more in the database", database + " ", actions},
      {"another action log", database,
       "<installactions><file filename=\"Z:\\home\\user\\important.txt\"/></installactions>"},
      {"no action log", database, ""},
      {"the bytes moved from one file to the other", database + actions.substr(0, 1), actions.substr(1)},
  };
  for (const auto& change : changes) {
    fs::remove(Saved("MainDB"));
    fs::remove(Saved("InstallActions"));
    if (!change.database.empty()) MakeFile(Saved("MainDB"), change.database);
    if (!change.actions.empty()) MakeFile(Saved("InstallActions"), change.actions);
    EXPECT_NE(SavedStateDigest(gRun.context.TempDir), saved) << change.name;
    EXPECT_FALSE(LoadResumeState(*database_, *actions_)) << change.name;
  }
  // Writing back the original bytes restores the same digest, and the load succeeds again.
  MakeFile(Saved("MainDB"), database);
  MakeFile(Saved("InstallActions"), actions);
  EXPECT_EQ(SavedStateDigest(gRun.context.TempDir), saved);
  EXPECT_TRUE(LoadResumeState(*database_, *actions_));
}

TEST_F(ResumeStateTest, ATakenNameIsDrawnAgain) {
  // xo1 is taken in Run and xo2 in RunOnce; a name free in both keys is needed.
  ASSERT_TRUE(RegPathWriteString(kRunKey, "xo1", "other"));
  ASSERT_TRUE(RegPathWriteString(kRunOnceKey, "xo2", "other"));
  const std::vector<std::string> draws = {"xo1", "xo2", "xo3"};
  size_t next = 0;
  // The draw function is called until a free name comes up, here on the third draw.
  EXPECT_EQ(ResumeValueName([&] { return draws.at(next++); }), "xo3");
  EXPECT_EQ(next, 3u);
}

TEST_F(ResumeStateTest, PostponedReplacementsAreScheduledAlsoWithoutAResume) {
  TInstallFile& file = actions_->AddAction<TInstallFile>();
  file.SetFileName("C:\\windows\\system32\\busy.dll");
  file.TmpFileName = "C:\\windows\\system32\\xo1234.tmp";
  file.ReplacePending = true;
  // The temporary file must exist for the replacement to be scheduled.
  WriteHostFile(file.TmpFileName, "new");
  WriteResumeCommand(*database_, *actions_);
  const auto pending = host::Registry::QueryValue(
      RootKey::kLocalMachine, "System\\CurrentControlSet\\Control\\Session Manager",
      "PendingFileRenameOperations");
  // The rename is queued in Session Manager even though no resume is pending, and RunOnce gets no
  // command.
  ASSERT_TRUE(pending.has_value());
  EXPECT_NE(pending->data.find("xo1234.tmp"), std::string::npos);
  EXPECT_TRUE(RunOnceNames().empty());
}

}  // namespace
}  // namespace tessaly
