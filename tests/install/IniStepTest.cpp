/*
 * Checks the INI step. ApplyIniFiles writes a component's INI items into their files and records a
 * TInstallIni action for each entry. Before a file's first change it records one TInstallFile
 * action for the whole file. For the uninstaller it logs AddIni entries in the uninstall log.
 * Every test starts from an app.ini with a comment and blank lines. It then checks the text
 * written, the actions and log lines recorded, the plug-in events and errors, and that Rollback
 * brings back the original bytes.
 */
#include "install/IniStep.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "database/Variables.h"
#include "platform/FileSystem.h"
#include "support/RegIni.h"
#include "tessaly/plugin.h"
#include "tests/install/StepFixture.h"

namespace tessaly {
namespace {

// The path as items name it; Host maps a Windows path to its place on the test machine.
constexpr char kIni[] = "C:\\App\\app.ini";
// A file as people write them: comments and blank lines, which a rewrite drops.
constexpr char kOriginal[] = "; settings\r\n[Main]\r\nColor = blue\r\n\r\n[Other]\r\nX=1\r\n";

// StepFixture supplies the package, component, actions, uninstallLog, plugins and errors used
// below.
class IniStepTest : public test::StepFixture {
 protected:
  void SetUp() override {
    StepFixture::SetUp();
    // Each test starts from the same original app.ini, so byte comparisons with kOriginal hold
    // after a rollback.
    MakeFile(Host("C:\\") + "/App/app.ini", kOriginal);
  }
  // Each call appends one item to the component's IniFiles, in step order. The reference lets a
  // test set fields the helper does not take, such as Action.
  TxoIni& Item(std::string_view file, std::string_view section, std::string_view key,
               std::string_view value, TxoFlags flags = {}) {
    TxoIni& item = component->IniFiles.Add();
    item.IniFile = file;
    item.Section = section;
    item.Param = key;
    item.Value = value;
    item.Flags = flags;
    return item;
  }
  // Runs the step over all items added so far and returns whether every item succeeded.
  bool Apply() { return ApplyIniFiles(*package, *component, *actions, uninstallLog); }
  // Counts only whole-file backups. The dynamic_cast separates them from the per-entry TInstallIni
  // actions in the same list.
  size_t FileActions() const {
    size_t count = 0;
    for (size_t i = 0; i < actions->Count(); ++i) {
      if (dynamic_cast<TInstallFile*>(&actions->Items(i))) ++count;
    }
    return count;
  }
  // Lists the ".tmp" files in C:\App so a test can show that a failed write leaves none behind.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Host("C:\\App"))) {
      if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

// The second item names the same file in other case, so both items share one backup.
TEST_F(IniStepTest, TwoItemsBackTheFileUpOnceAndRollbackRestoresIt) {
  Item(kIni, "Main", "Color", "red");
  Item("c:\\app\\APP.INI", "New", "Size", "10");
  // The expected text keeps the comment and the blank line. The new section is appended after the
  // existing ones.
  ASSERT_TRUE(Apply());
  // The user's comment stays where it stood.
  EXPECT_EQ(ReadHostFile(kIni),
            "; settings\r\n[Main]\r\nColor=red\r\n\r\n[Other]\r\nX=1\r\n\r\n[New]\r\nSize=10\r\n\r\n");
  // Action 0 is the file backup; actions 1 and 2 are the two entries.
  EXPECT_EQ(FileActions(), 1u);
  ASSERT_EQ(actions->Count(), 3u);
  // OldValue holds what the entry held before: "blue" was replaced, and the new key had nothing.
  EXPECT_EQ(static_cast<TInstallIni&>(actions->Items(1)).OldValue, "blue");
  EXPECT_EQ(static_cast<TInstallIni&>(actions->Items(2)).OldValue, "");
  // The file existed, so the uninstaller leaves it; the entries are its to remove.
  EXPECT_EQ(Logged("AddIni"), (std::vector<std::string>{"'C:\\App\\app.ini','Main','Color'",
                                                        "'C:\\App\\app.ini','New','Size'"}));

  // Rollback must restore the file byte for byte, CRLFs and comment included.
  actions->Rollback();
  EXPECT_EQ(ReadHostFile(kIni), kOriginal);
  EXPECT_TRUE(errors.empty());
}

// "WIN.INI" has no folder, and the backup is recorded under C:\windows.
TEST_F(IniStepTest, AFileWithoutAFolderIsTheWindowsFoldersOne) {
  MakeFile(Host("C:\\windows") + "/win.ini", "[windows]\r\nload=\r\n");
  Item("WIN.INI", "windows", "run", "app.exe");
  ASSERT_TRUE(Apply());
  ASSERT_NE(actions->FindFile("C:\\windows\\win.ini"), nullptr);
  // The rollback undoes the change to win.ini as well.
  actions->Rollback();
  EXPECT_EQ(ReadHostFile("C:\\windows\\win.ini"), "[windows]\r\nload=\r\n");
}

// The log's path is given in other case than the item's. The entry is still written into the log
// file, as the read below shows, but only the app.ini entry is listed in AddIni.
TEST_F(IniStepTest, TheUninstallLogItselfIsNeverEnteredInAddIni) {
  uninstallLog.SetPath("C:\\uninstall\\install.log");
  Item("C:\\UNINSTALL\\Install.log", "Strings", "Extra", "1");
  Item(kIni, "Main", "Added", "1");
  ASSERT_TRUE(Apply());
  EXPECT_EQ(Logged("AddIni"), std::vector<std::string>{"'C:\\App\\app.ini','Main','Added'"});
  EXPECT_EQ(IniReadString("C:\\uninstall\\install.log", "Strings", "Extra", ""), "1");
}

// Three items on app.ini plus one on a file a plug-in takes over.
TEST_F(IniStepTest, DontOverwriteRemovalAndPluginsTakingItemsOver) {
  // flDontOverwrite leaves the existing "blue" in place.
  Item(kIni, "Main", "Color", "red", {TxoFlag::flDontOverwrite});
  // The removal takes X out of [Other]. The expected text below has no [Other] section left.
  Item(kIni, "Other", "X", "").Action = TxoAction::acRemove;
  Item("C:\\App\\plugin.ini", "S", "K", "V");
  // The plug-in answers for plugin.ini only, so that item writes no file.
  plugins.takeOver = [](const std::string& file) { return file == "C:\\App\\plugin.ini"; };
  ASSERT_TRUE(Apply());
  EXPECT_EQ(ReadHostFile(kIni), "; settings\r\n[Main]\r\nColor=blue\r\n\r\n");
  EXPECT_FALSE(host::FileExists("C:\\App\\plugin.ini"));
  EXPECT_EQ(FileActions(), 1u);  // the removal backed the file up
  using test::ItemEvent;
  // The dont-overwrite item raises only its before-event, the removal raises both, and the
  // taken-over item raises only its before-event.
  EXPECT_EQ(plugins.events, (std::vector<ItemEvent>{
                                {EV_BEFOREPROCESSITEM, TESSALY_ITEM_INI, kIni},
                                {EV_BEFOREPROCESSITEM, TESSALY_ITEM_INI, kIni},
                                {EV_AFTERPROCESSITEM, TESSALY_ITEM_INI, kIni},
                                {EV_BEFOREPROCESSITEM, TESSALY_ITEM_INI, "C:\\App\\plugin.ini"},
                            }));
  // The rollback brings back [Other] and its X from the backup taken by the removal.
  actions->Rollback();
  EXPECT_EQ(ReadHostFile(kIni), kOriginal);
}

// IsIniEntry refuses anything that would read back differently: line breaks anywhere, "=" in a
// key, an empty key, and a key that starts like a comment or a section.
TEST_F(IniStepTest, EntriesThatWouldNotReadBackAsWrittenAreRefused) {
  const struct {
    std::string_view section, key, value;
  } refused[] = {
      {"Main", "Color", "red\r\n[Evil]\r\nRun=x"},
      {"Main", "Color", "red\nx"},
      {"Main\r\n[Evil]", "Color", "red"},
      {"Main", "Co=lor", "red"},
      {"Main", "", "red"},  // would erase the whole section
      {"Main", ";Color", "red"},
      {"Main", "[Color", "red]"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(IsIniEntry(c.section, c.key, c.value)) << c.section << c.key << c.value;
  }
  // A "]" in a section and quotes, "=", ";" or brackets inside a value are accepted.
  EXPECT_TRUE(IsIniEntry("Ma]in", "Color", "\"red\"=;[x]"));

  // An entry read from the machine that holds a line break stops the step after the first item.
  SetVar(package, "FromMachine", "red\r\n[Evil]\r\nRun=x");
  Item(kIni, "Main", "Color", "green");
  Item(kIni, "Main", "Color", "%FromMachine%");
  // The step fails on the second item with one error naming the file. The first item's "green" has
  // already reached the file.
  EXPECT_FALSE(Apply());
  EXPECT_EQ(errors, std::vector<std::string>{"Error changing ini-file \"C:\\App\\app.ini\"."});
  EXPECT_EQ(IniReadString(kIni, "Main", "Color", ""), "green");  // written out when the step stopped
  // The rollback removes the written "green" as well.
  actions->Rollback();
  EXPECT_EQ(ReadHostFile(kIni), kOriginal);
}

// The first file is written before the second one fails.
TEST_F(IniStepTest, AFileThatCannotBeWrittenFailsTheStepAndLeavesNoHalfFile) {
  // A folder stands where the second file should go: it can never be replaced.
  MakeFolder(Host("C:\\App") + "/blocked.ini");
  Item(kIni, "Main", "Color", "red");
  Item("C:\\App\\blocked.ini", "S", "K", "V");
  EXPECT_FALSE(Apply());
  // Only the file that failed is named, once.
  EXPECT_EQ(errors, std::vector<std::string>{"Error changing ini-file \"C:\\App\\blocked.ini\"."});
  EXPECT_EQ(IniReadString(kIni, "Main", "Color", ""), "red");
  // No ".tmp" file is left in C:\App, neither after the failure nor after the rollback.
  EXPECT_TRUE(TemporaryFiles().empty());

  actions->Rollback();
  EXPECT_EQ(ReadHostFile(kIni), kOriginal);
  // The rollback leaves the blocking folder where it stood.
  EXPECT_TRUE(std::filesystem::is_directory(Host("C:\\App") + "/blocked.ini"));
  EXPECT_TRUE(TemporaryFiles().empty());
}

// With TempBackupPath empty the step cannot keep a copy. It fails before writing, so the file
// equals kOriginal without any rollback.
TEST_F(IniStepTest, AFileThatCannotBeBackedUpIsNotChanged) {
  database->TempBackupPath.clear();  // nowhere to keep a copy
  Item(kIni, "Main", "Color", "red");
  EXPECT_FALSE(Apply());
  EXPECT_EQ(errors, std::vector<std::string>{"Error changing ini-file \"C:\\App\\app.ini\"."});
  EXPECT_EQ(ReadHostFile(kIni), kOriginal);
}

}  // namespace
}  // namespace tessaly
