#include "install/Journal.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "support/RegIni.h"
#include "tests/database/DatabaseFixture.h"
#include "tests/install/MachineSnapshot.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

constexpr char kWorkFolder[] = "C:\\windows\\temp\\run\\";

TEST(JournalDocumentTest, TheLastRecordOfEachIndexCountsAndATornTailIsLeftOut) {
  const struct {
    std::string_view bytes;
    std::string_view document;
  } cases[] = {
      {"", "<installactions></installactions>"},
      {"0 3\n<a>\n1 3\n<b>\n", "<installactions><a><b></installactions>"},
      // Recorded again: the later record replaces the earlier one, in index order.
      {"1 3\n<b>\n0 3\n<a>\n1 3\n<c>\n", "<installactions><a><c></installactions>"},
      // Killed in the middle of a record, or of its head: what came before counts.
      {"0 3\n<a>\n1 9\n<b", "<installactions><a></installactions>"},
      {"0 3\n<a>\n1", "<installactions><a></installactions>"},
      {"0 3\n<a>\n1 3\n<b>", "<installactions><a></installactions>"},
      // A length that does not end its text, or a head that is not numbers, ends the reading.
      {"0 2\n<a>\n1 3\n<b>\n", "<installactions></installactions>"},
      {"x 3\n<a>\n", "<installactions></installactions>"},
      {"0 99999999999999999\n<a>\n", "<installactions></installactions>"},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(JournalDocument(entry.bytes), entry.document) << entry.bytes;
  }
}

// A file's record is what the saved action log holds for it, however the record is made.
TEST(JournalRecordTest, AFilesRecordIsItsSavedForm) {
  const std::function<void(TInstallFile&)> changes[] = {
      [](TInstallFile&) {},
      [](TInstallFile& file) { file.SetFileName("C:\\Program Files\\A & B\\x.txt"); },
      [](TInstallFile& file) { file.SetFileName("C:\\say \"hi\".txt"); },
      [](TInstallFile& file) { file.SetFileName("C:\\caf\xE9\\<x>'y'.txt"); },
      [](TInstallFile& file) { file.SetFileName(""); },
      [](TInstallFile& file) { file.SetFileName(" C:\\tab\tname "); },
      [](TInstallFile& file) { file.Existed = true; },
      [](TInstallFile& file) { file.Log = false; },
      [](TInstallFile& file) { file.BackupFileName = "C:\\b\\1"; },
      [](TInstallFile& file) { file.TmpFileName = "C:\\t"; },
      [](TInstallFile& file) { file.FontName = "Font"; },
      [](TInstallFile& file) { file.IsServer = true; },
      [](TInstallFile& file) { file.IsFont = true; },
      [](TInstallFile& file) { file.SharedFile = true; },
  };
  TXMLObjectPtr<TInstallActions> actions = TXMLObject::Create<TInstallActions>(nullptr);
  for (const auto& change : changes) {
    auto& file = actions->AddAction<TInstallFile>();
    file.SetFileName("C:\\Program Files\\App\\bin\\tool.exe");
    change(file);
    EXPECT_EQ(TInstallActions::RecordText(file, "file"), file.AsXML("file")) << file.AsXML("file");
  }
  auto& folder = actions->AddAction<TInstallFolder>();
  folder.Folder = "C:\\App";
  EXPECT_EQ(TInstallActions::RecordText(folder, "folder"), folder.AsXML("folder"));
}

class JournalTest : public test::DatabaseFixture {
 protected:
  void SetUp() override {
    test::DatabaseFixture::SetUp();
    database->TempBackupPath = std::string(kWorkFolder) + "backups\\";
    ASSERT_TRUE(host::CreateDirectory("C:\\windows\\temp\\run"));
    ASSERT_TRUE(host::CreateDirectory("C:\\App"));
  }
  void TearDown() override {
    RunJournal().Close();
    RunJournal().Attach(nullptr);
    test::DatabaseFixture::TearDown();
  }

  TXMLObjectPtr<TInstallActions> NewRun() {
    TXMLObjectPtr<TInstallActions> actions = TXMLObject::Create<TInstallActions>(nullptr);
    actions->Database = database.get();
    actions->Journaled = true;
    actions->Services.showError = [this](std::string_view text) { messages.emplace_back(text); };
    EXPECT_TRUE(RunJournal().Open(kWorkFolder));
    RunJournal().Attach(actions.get());
    return actions;
  }

  std::vector<std::string> messages;
};

// A run killed after any of its changes, its registry saved, is undone from its
// journal alone: files restored from their backups, new ones and folders removed, registry values
// put back. The run's own work folder is left out of the comparison.
TEST_F(JournalTest, AKilledRunIsUndoneFromItsJournalAfterEveryChange) {
  WriteHostFile("C:\\App\\app.exe", "version 1");
  fs::last_write_time(Host("C:\\App\\app.exe"),
                      fs::last_write_time(Host("C:\\App\\app.exe")) - std::chrono::hours(240));
  WriteHostFile("C:\\App\\settings.ini", "[Main]\r\nKey=old\r\n");
  ASSERT_TRUE(RegPathWriteString("HKCU\\Software\\Existing", "Kept", "as it was"));
  const std::string skip = "drive_c/windows/temp/run";
  const auto before = test::MachineSnapshot(machine_, skip);

  TXMLObjectPtr<TInstallActions> actions;
  const std::vector<std::function<void()>> steps = {
      [&] { actions->ForceFolder("C:\\App\\plugins\\tools", true); },
      [&] {
        actions->AddFile("C:\\App\\app.exe", {}, true);
        WriteHostFile("C:\\App\\app.exe", "version 2, longer than before");
      },
      [&] {
        actions->AddFile("C:\\App\\plugins\\tools\\tool.dll", {}, true);
        // Killed while the file was being written beside its target.
        WriteHostFile("C:\\App\\plugins\\tools\\.tool.dll.0123abcd.tmp", "half a to");
      },
      [&] {
        actions->AddFile("C:\\App\\settings.ini", {}, false);
        IniWriteString("C:\\App\\settings.ini", "Main", "Key", "new");
        actions->SyncJournal();
        IniFlushAll();
      },
      [&] { actions->ForceRegKey("HKCU\\Software\\Existing\\Vendor\\App", true); },
      [&] {
        auto& reg = actions->AddAction<TInstallReg>();
        reg.Key = "HKCU\\Software\\Existing";
        reg.Param = "Kept";
        reg.Existed = true;
        reg.OldType = static_cast<int32_t>(RegPathValueType(reg.Key, reg.Param));
        reg.OldValue = RegPathReadText(reg.Key, reg.Param, "");
        RegPathWriteString(reg.Key, reg.Param, "changed");
        auto& value = actions->AddAction<TInstallReg>();
        value.Key = "HKCU\\Software\\Existing\\Vendor\\App";
        value.Param = "Version";
        RegPathWriteString(value.Key, value.Param, "2");
      },
  };
  for (size_t killedAfter = 1; killedAfter <= steps.size(); ++killedAfter) {
    actions = NewRun();
    for (size_t i = 0; i < killedAfter; ++i) steps[i]();
    // The worst case: the registry reached the disk (a program started, say) before the kill.
    ASSERT_TRUE(host::Registry::Flush());
    RunJournal().Close();
    ASSERT_NE(test::MachineSnapshot(machine_, skip), before);
    ASSERT_TRUE(RollBackJournal(kWorkFolder, actions->Services));
    EXPECT_EQ(test::SnapshotDifferences(before, test::MachineSnapshot(machine_, skip)), "")
        << "killed after " << killedAfter << " changes";
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_TRUE(host::DeleteFile(std::string(kWorkFolder) + kJournalFileName));
  }
}

// An undo that was itself killed is done again from the same journal, with the same backups.
TEST_F(JournalTest, AnInterruptedRollbackIsDoneAgain) {
  WriteHostFile("C:\\App\\app.exe", "version 1");
  const auto before = test::MachineSnapshot(machine_, "drive_c/windows/temp/run");
  TXMLObjectPtr<TInstallActions> actions = NewRun();
  actions->AddFile("C:\\App\\app.exe", {}, true);
  WriteHostFile("C:\\App\\app.exe", "version 2");
  actions->AddFile("C:\\App\\new.dll", {}, true);
  WriteHostFile("C:\\App\\new.dll", "new");
  actions->Rollback();  // the in-process rollback, which a kill may cut short
  RunJournal().Close();
  ASSERT_TRUE(RollBackJournal(kWorkFolder, actions->Services));
  EXPECT_EQ(test::SnapshotDifferences(before, test::MachineSnapshot(machine_, "drive_c/windows/temp/run")), "");
  EXPECT_TRUE(messages.empty());
}

TEST_F(JournalTest, AFolderWithoutJournalIsDoneAndAnUnreadableOneIsRefused) {
  EXPECT_TRUE(RollBackJournal(kWorkFolder, {}));
  WriteHostFile(std::string(kWorkFolder) + kJournalFileName, "0 13\n<file fi<le/>\n");
  EXPECT_FALSE(RollBackJournal(kWorkFolder, {}));
}

}  // namespace
}  // namespace tessaly
