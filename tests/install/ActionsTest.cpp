/*
 * Covers the list that records each change a setup run makes: files, registry values and keys, INI
 * entries, shortcuts, folders and environment variables. The list can be saved, reloaded, rolled
 * back or entered into an uninstall log. The fixture attaches the list to a test database and
 * swaps its error and delete services for recorders. Paths in the locked set then behave like
 * files held open, and every shown message is kept. Tests call AddFile, ForceFolder, ForceRegKey
 * or AddAction and change the machine as an installer would. They then check Rollback,
 * SchedulePending or WriteUninstallLog against files, registry values and a whole-machine
 * snapshot.
 */
#include "install/Actions.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/Variables.h"
#include "install/UninstallLog.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "support/IniFile.h"
#include "support/RegIni.h"
#include "tests/database/DatabaseFixture.h"
#include "tests/install/MachineSnapshot.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// Backup names are appended straight to this path, so the trailing backslash is needed.
// BackupFileName is expected to equal this prefix plus a name that BackupFiles lists.
constexpr char kBackups[] = "C:\\windows\\temp\\backups\\";
// SchedulePending writes its moves and deletions to the PendingFileRenameOperations value under
// this key. The restart test reads that value back.
constexpr char kSessionManager[] = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager";

class ActionsTest : public test::DatabaseFixture {
 protected:
  void SetUp() override {
    test::DatabaseFixture::SetUp();
    // AddFile copies originals into this folder, which is created just below. Pointing it at a
    // plain file instead makes every backup fail.
    database->TempBackupPath = kBackups;
    ASSERT_TRUE(host::CreateDirectory("C:\\windows\\temp\\backups"));
    ASSERT_TRUE(host::CreateDirectory("C:\\App"));
    actions->Database = database.get();
    // Each failure during Rollback arrives here as one text. Tests compare the exact texts, or
    // expect none at all.
    actions->Services.showError = [this](std::string_view text) { messages.emplace_back(text); };
    // A path in locked fails as if held open. The comparison is upper-cased, so any spelling of a
    // locked path is refused. Every other path is really deleted.
    actions->Services.deleteFile = [this](std::string_view file) {
      return !locked.count(host::AnsiUpper(file)) && DeleteFileOnMachine(file);
    };
  }

  // Clears attributes first, so a read-only file, such as readme.txt in the snapshot test, can
  // still be deleted.
  static bool DeleteFileOnMachine(std::string_view file) {
    host::SetFileAttributes(file, host::FileAttribute::kNormal);
    return host::DeleteFile(file);
  }
  // A file that cannot be deleted, as one that a running program holds open.
  void Lock(std::string_view file) { locked.insert(host::AnsiUpper(file)); }

  // Returns bare file names in directory order, not full paths. Tests count them, or prefix
  // kBackups to rebuild a BackupFileName.
  std::vector<std::string> BackupFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Host(kBackups))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Created without an owner; SetUp attaches the database before any test body runs.
  TXMLObjectPtr<TInstallActions> actions = TXMLObject::Create<TInstallActions>(nullptr);
  std::vector<std::string> messages;
  std::set<std::string> locked;
};

// --- The saved document ---

TEST(InstallActionsTableTest, EveryTagNamesItsClassAndBack) {
  // Created without an owner; only its tag and class lookups are used.
  const TXMLObjectPtr<TInstallActions> list = TXMLObject::Create<TInstallActions>(nullptr);
  const struct {
    std::string_view tag;
    const TClassInfo& itemClass;
  } table[] = {
      {"file", TInstallFile::StaticClass()},         {"reg", TInstallReg::StaticClass()},
      {"ini", TInstallIni::StaticClass()},           {"shortcut", TInstallShortcut::StaticClass()},
      {"folder", TInstallFolder::StaticClass()},     {"regkey", TInstallRegKey::StaticClass()},
      {"envvar", TInstallEnvVar::StaticClass()},
  };
  // Each tag must lead to its class and the class back to the same tag, or saving and loading
  // would disagree.
  for (const auto& row : table) {
    EXPECT_EQ(list->ItemClassFor(row.tag), &row.itemClass) << row.tag;
    EXPECT_EQ(list->ElementNameFor(row.itemClass), row.tag);
  }
  EXPECT_EQ(list->ItemClassFor("File"), nullptr);  // element names arrive lower-cased
  EXPECT_EQ(list->ItemClassFor("action"), nullptr);
  // A class with no tag, whether the base action or an unrelated object class, maps to an empty
  // name.
  EXPECT_EQ(list->ElementNameFor(TInstallAction::StaticClass()), "");
  EXPECT_EQ(list->ElementNameFor(TxoFile::StaticClass()), "");
}

TEST(InstallActionsTableTest, PublishedFieldsAreTheDocumentsAttributes) {
  // Lists the published property names in the order the class info yields them. The expected lists
  // are alphabetical, and every class carries Existed and Log.
  const auto names = [](const TClassInfo& info) {
    std::vector<std::string> result;
    for (const TPropInfo* property : info.Properties()) result.emplace_back(property->name);
    return result;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(TInstallAction::StaticClass()), (Names{"Existed", "Log"}));
  // ReplacePending and BackupFailed are absent here, so they never reach the saved document.
  EXPECT_EQ(names(TInstallFile::StaticClass()),
            (Names{"BackupFileName", "Existed", "FileName", "FontName", "IsFont", "IsServer", "Log",
                   "SharedFile", "TmpFileName"}));
  EXPECT_EQ(names(TInstallReg::StaticClass()),
            (Names{"Existed", "Key", "Log", "OldHex", "OldType", "OldValue", "Param"}));
  EXPECT_EQ(names(TInstallIni::StaticClass()),
            (Names{"Existed", "IniFile", "Log", "OldValue", "Param", "Section"}));
  EXPECT_EQ(names(TInstallShortcut::StaticClass()), (Names{"Existed", "LinkFile", "Log"}));
  EXPECT_EQ(names(TInstallFolder::StaticClass()), (Names{"Existed", "Folder", "Log"}));
  EXPECT_EQ(names(TInstallRegKey::StaticClass()), (Names{"Existed", "Key", "Log"}));
  EXPECT_EQ(names(TInstallEnvVar::StaticClass()),
            (Names{"AddPath", "Existed", "Log", "Name", "OldValue", "Value"}));
}

TEST_F(ActionsTest, TheSavedDocumentReadsBackAsItWasWritten) {
  auto& file = actions->AddAction<TInstallFile>();
  // The embedded double quotes make the writer quote this attribute with apostrophes, as checked
  // below.
  file.SetFileName("C:\\App\\a \"quoted\" name.exe");
  file.BackupFileName = "C:\\windows\\temp\\backups\\0A1B2C3D";
  file.IsServer = true;
  file.ReplacePending = true;  // lives only while the run does
  auto& reg = actions->AddAction<TInstallReg>();
  reg.Key = "HKLM\\Software\\Vendor";
  reg.Param = "Lines";
  reg.Existed = true;
  // A multi-line old value with CRLF breaks must survive the round trip unchanged.
  reg.OldType = 7;
  reg.OldValue = "one\r\ntwo";
  auto& ini = actions->AddAction<TInstallIni>();
  ini.IniFile = "C:\\App\\app.ini";
  ini.Section = "Main";
  ini.Param = "Key";
  // A false Log is left out of the written element, which the ini line below shows.
  ini.Log = false;
  actions->AddAction<TInstallShortcut>().LinkFile = "C:\\Menu\\App.lnk";
  actions->AddAction<TInstallFolder>().Folder = "C:\\App\\sub";
  actions->AddAction<TInstallRegKey>().Key = "HKCU\\Software\\'a\\b'";
  auto& env = actions->AddAction<TInstallEnvVar>();
  env.Name = "PATH";
  env.Value = "C:\\App;C:\\Tools";
  env.AddPath = true;

  const std::string saved = "C:\\windows\\temp\\InstallActions";
  ASSERT_TRUE(actions->SaveToFile(saved));
  const std::string text = ReadHostFile(saved);
  EXPECT_EQ(text.substr(0, 16), "<installactions>");
  // Attributes are written alphabetically, one tab-indented element per line. True flags appear as
  // "1", and false ones such as existed are omitted.
  EXPECT_NE(text.find("\t<file backupfilename=\"C:\\windows\\temp\\backups\\0A1B2C3D\" "
                      "filename='C:\\App\\a \"quoted\" name.exe' isserver=\"1\" log=\"1\"/>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\t<ini inifile=\"C:\\App\\app.ini\" param=\"Key\" section=\"Main\"/>"),
            std::string::npos)
      << text;

  const TXMLObjectPtr<TInstallActions> loaded = TXMLObject::Create<TInstallActions>(nullptr);
  ASSERT_TRUE(loaded->LoadFromFile(saved));
  ASSERT_EQ(loaded->Count(), 7u);
  // Comparing both lists re-serialised checks every published field at once.
  EXPECT_EQ(loaded->AsXML(kInstallActionsRootName), actions->AsXML(kInstallActionsRootName));
  const auto& loadedFile = static_cast<const TInstallFile&>(loaded->Items(0));
  // Not published, so the loaded copy falls back to false.
  EXPECT_FALSE(loadedFile.ReplacePending);
  EXPECT_EQ(static_cast<const TInstallReg&>(loaded->Items(1)).OldValue, "one\r\ntwo");
  EXPECT_FALSE(static_cast<const TInstallIni&>(loaded->Items(2)).Log);
  // The loaded files are found by name.
  EXPECT_EQ(loaded->FindFile("c:\\app\\A \"QUOTED\" NAME.EXE"), &loadedFile);
}

TEST_F(ActionsTest, UnknownElementsAreLeftOutAndAnotherRootIsRefused) {
  WriteHostFile("C:\\windows\\temp\\doc",
                "<installactions><file filename='C:\\a'/><action x='1'/>"
                "<folder folder='C:\\b'/></installactions>");
  ASSERT_TRUE(actions->LoadFromFile("C:\\windows\\temp\\doc"));
  // The unknown action element is dropped, so the folder moves up to index 1.
  ASSERT_EQ(actions->Count(), 2u);
  EXPECT_EQ(actions->Items(1).Class().Name(), "TInstallFolder");
  WriteHostFile("C:\\windows\\temp\\other", "<xo2project/>");
  // A document whose root is not installactions makes the load fail.
  EXPECT_FALSE(actions->LoadFromFile("C:\\windows\\temp\\other"));
}

// --- AddFile ---

TEST_F(ActionsTest, AddFileRecordsAMissingFileWithoutBackup) {
  // The flags map to the fields checked below: flRegServer to IsServer, flShared to SharedFile and
  // flDontLog to a false Log. A missing file has nothing to back up.
  TInstallFile& file = actions->AddFile(
      "C:\\App\\new.dll", {TxoFlag::flRegServer, TxoFlag::flShared, TxoFlag::flDontLog}, true);
  EXPECT_EQ(file.FileName(), "C:\\App\\new.dll");
  EXPECT_FALSE(file.Existed);
  EXPECT_TRUE(file.BackupFileName.empty());
  EXPECT_TRUE(file.IsServer);
  EXPECT_TRUE(file.SharedFile);
  EXPECT_FALSE(file.IsFont);
  EXPECT_FALSE(file.Log);
  EXPECT_TRUE(BackupFiles().empty());
}

TEST_F(ActionsTest, AddFileBacksUpAndDeletesAnExistingFile) {
  WriteHostFile("C:\\App\\app.exe", "old program");
  // With the last argument true, an existing file is copied to a backup and then deleted.
  TInstallFile& file = actions->AddFile("C:\\App\\app.exe", {}, true);
  EXPECT_TRUE(file.Existed);
  EXPECT_TRUE(file.Log);
  EXPECT_FALSE(file.ReplacePending);
  EXPECT_FALSE(host::FileExists("C:\\App\\app.exe"));
  ASSERT_EQ(BackupFiles().size(), 1u);
  EXPECT_EQ(file.BackupFileName, std::string(kBackups) + BackupFiles()[0]);
  // Backup names are eight characters long inside the backup folder.
  EXPECT_EQ(BackupFiles()[0].size(), 8u);
  EXPECT_EQ(ReadHostFile(file.BackupFileName), "old program");
}

TEST_F(ActionsTest, AddFileWithoutPrepareOnlyBacksUp) {
  WriteHostFile("C:\\App\\app.ini", "[a]\r\nb=c\r\n");
  // With the last argument false, the file is copied but left in place.
  TInstallFile& file = actions->AddFile("C:\\App\\app.ini", {}, false);
  EXPECT_TRUE(file.Existed);
  EXPECT_EQ(ReadHostFile("C:\\App\\app.ini"), "[a]\r\nb=c\r\n");
  EXPECT_EQ(ReadHostFile(file.BackupFileName), "[a]\r\nb=c\r\n");
}

TEST_F(ActionsTest, ManyBackupsWithinOneMomentGetNamesOfTheirOwn) {
  std::set<std::string> names;
  // Fifty backups made as fast as the loop runs must still get fifty distinct names. No copy may
  // overwrite another.
  for (int i = 0; i < 50; ++i) {
    const std::string path = "C:\\App\\f" + std::to_string(i);
    WriteHostFile(path, std::to_string(i));
    names.insert(actions->AddFile(path, {}, true).BackupFileName);
  }
  EXPECT_EQ(names.size(), 50u);
  EXPECT_EQ(BackupFiles().size(), 50u);
  // FindFile leads back to each file's own backup, holding the content written for that index.
  EXPECT_EQ(ReadHostFile(actions->FindFile("C:\\App\\f7")->BackupFileName), "7");
}

// The original is deleted only once its copy exists.
TEST_F(ActionsTest, ABackupThatCannotBeMadeLeavesTheOriginalInPlace) {
  WriteHostFile("C:\\App\\app.exe", "the original");
  // A plain file named like the backup folder makes the copy fail.
  WriteHostFile("C:\\windows\\temp\\notafolder", "");
  database->TempBackupPath = "C:\\windows\\temp\\notafolder\\";
  TInstallFile& file = actions->AddFile("C:\\App\\app.exe", {}, true);
  EXPECT_TRUE(file.Existed);
  // BackupFailed is set and no name is kept, so rollback has nothing to copy back.
  EXPECT_TRUE(file.BackupFailed);
  EXPECT_TRUE(file.BackupFileName.empty());
  EXPECT_EQ(ReadHostFile("C:\\App\\app.exe"), "the original");

  // Nor does the rollback delete a file it could not put back.
  actions->Rollback();
  EXPECT_EQ(ReadHostFile("C:\\App\\app.exe"), "the original");
  EXPECT_TRUE(messages.empty());
}

TEST_F(ActionsTest, AFileThatCannotBeDeletedWaitsForTheRestart) {
  WriteHostFile("C:\\App\\busy.dll", "in use");
  Lock("C:\\App\\busy.dll");
  EXPECT_FALSE(GetVarBool(database.get(), "Reboot", false));
  // The delete service refuses this path. AddFile therefore marks the action pending, sets the
  // Reboot variable, and creates a temporary file in the same folder.
  TInstallFile& file = actions->AddFile("C:\\App\\busy.dll", {}, true);
  EXPECT_TRUE(file.ReplacePending);
  EXPECT_EQ(ReadHostFile("C:\\App\\busy.dll"), "in use");
  EXPECT_TRUE(GetVarBool(database.get(), "Reboot", false));
  ASSERT_FALSE(file.TmpFileName.empty());
  // rfind at position 0 tests for a prefix: the temporary name starts with xo in the target's
  // folder.
  EXPECT_EQ(file.TmpFileName.rfind("C:\\App\\xo", 0), 0u) << file.TmpFileName;
  EXPECT_TRUE(host::FileExists(file.TmpFileName));

  // The new content goes to the temporary file, which replaces the target at the restart.
  WriteHostFile(file.TmpFileName, "new");
  // A pending deletion has no temporary copy.
  TInstallFile& gone = actions->AddFile("C:\\App\\gone.dll", {}, true);
  // Created after AddFile, so the action has no backup and no temporary copy. ReplacePending is
  // then set by hand to make it a deletion.
  WriteHostFile("C:\\App\\gone.dll", "to go");
  gone.ReplacePending = true;
  actions->AddFile("C:\\App\\done.dll", {}, true);  // not pending
  WriteHostFile("C:\\App\\done.dll", "done");
  // Only pending actions are scheduled, in list order.
  actions->SchedulePending();
  const std::string pending = RegPathReadText(kSessionManager, "PendingFileRenameOperations", "");
  const std::string move = "\\??\\" + file.TmpFileName + "\r\n\\??\\C:\\App\\busy.dll";
  const std::string deletion = "\\??\\C:\\App\\gone.dll\r\n";
  EXPECT_NE(pending.find(move), std::string::npos) << pending;
  // The deletion comes after the move because gone.dll was added after busy.dll.
  EXPECT_GT(pending.find(deletion), pending.find(move)) << pending;
  EXPECT_EQ(pending.find("done.dll"), std::string::npos) << pending;
}

TEST_F(ActionsTest, RollingBackAPendingFileRemovesOnlyItsTemporaryCopy) {
  WriteHostFile("C:\\App\\busy.dll", "in use");
  Lock("C:\\App\\busy.dll");
  // Locked, so this action is pending and owns both a temporary copy and a backup.
  TInstallFile& file = actions->AddFile("C:\\App\\busy.dll", {}, true);
  const std::string temporary = file.TmpFileName;
  const std::string backup = file.BackupFileName;
  // Rollback removes both the temporary copy and the backup without touching the locked file or
  // showing a message.
  actions->Rollback();
  EXPECT_EQ(ReadHostFile("C:\\App\\busy.dll"), "in use");
  EXPECT_FALSE(host::FileExists(temporary));
  EXPECT_FALSE(host::FileExists(backup));
  EXPECT_TRUE(messages.empty());
}

// --- FindFile, ForceFolder, ForceRegKey ---

TEST_F(ActionsTest, FindFileTakesTheFirstFileOfThatNameWhateverItsCase) {
  // A folder action with the same path must not match: FindFile considers only file actions.
  actions->AddAction<TInstallFolder>().Folder = "C:\\App\\a.txt";
  TInstallFile& first = actions->AddFile("C:\\App\\A.TXT", {}, false);
  actions->AddFile("c:\\app\\a.txt", {}, false);
  // Two file actions differ only in case; the earlier one wins.
  EXPECT_EQ(actions->FindFile("c:\\App\\a.txt"), &first);
  EXPECT_EQ(actions->FindFile("C:\\App\\b.txt"), nullptr);
  // FindFile compares the current name, so after the rename the second action becomes the only
  // match, at index 2.
  first.SetFileName("C:\\App\\renamed.txt");
  EXPECT_EQ(actions->FindFile("C:\\APP\\RENAMED.TXT"), &first);
  EXPECT_EQ(actions->FindFile("c:\\app\\a.txt"), &actions->Items(2));
}

TEST_F(ActionsTest, ForceFolderCreatesAndLogsEachMissingFolderFromTheTop) {
  // C:\App already exists from SetUp, so only the three deeper levels are created. They are logged
  // from the top down, and the trailing backslash is ignored.
  actions->ForceFolder("C:\\App\\one\\two\\three\\", true);
  EXPECT_TRUE(host::DirectoryExists("C:\\App\\one\\two\\three"));
  ASSERT_EQ(actions->Count(), 3u);
  const char* expected[] = {"C:\\App\\one", "C:\\App\\one\\two", "C:\\App\\one\\two\\three"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(static_cast<TInstallFolder&>(actions->Items(i)).Folder, expected[i]);
    EXPECT_TRUE(static_cast<TInstallFolder&>(actions->Items(i)).Log);
  }
  // An existing folder adds no action. With logging off, folders are created but none are
  // recorded, so the count stays 3.
  actions->ForceFolder("C:\\App\\one\\two", true);  // exists
  actions->ForceFolder("C:\\App\\quiet\\folder", false);
  EXPECT_TRUE(host::DirectoryExists("C:\\App\\quiet\\folder"));
  EXPECT_EQ(actions->Count(), 3u);
}

TEST(RegKeyParentTest, QuotedTextKeepsItsBackslashes) {
  const struct {
    std::string_view key;
    std::string_view parent;
  } cases[] = {
      {"HKLM\\Software\\Vendor", "HKLM\\Software"},
      {"HKLM\\Software\\Vendor\\", "HKLM\\Software"},
      {"HKLM\\Software\\'a\\b'", "HKLM\\Software"},
      {"HKLM\\Software\\\"x\\y\\z\"", "HKLM\\Software"},
      {"HKLM\\Software\\\"it's\\here\"\\Sub", "HKLM\\Software\\\"it's\\here\""},
      {"HKLM\\'unclosed\\quote", "HKLM"},
      {"HKLM", ""},
      {"", ""},
  };
  // Quoted segments, with either quote character, count as one segment even when they hold
  // backslashes. A double-quoted segment is not closed by an apostrophe. An unclosed quote runs to
  // the end of the key. A trailing backslash is ignored, and a root or empty key has an empty
  // parent.
  for (const auto& c : cases) {
    EXPECT_EQ(RegKeyParent(c.key), c.parent) << c.key;
  }
}

TEST_F(ActionsTest, ForceRegKeyCreatesAndLogsEachMissingKey) {
  // HKCU\Software already exists, so Vendor, App and Settings are created and logged, top first.
  actions->ForceRegKey("HKCU\\Software\\Vendor\\App\\Settings\\", true);
  EXPECT_TRUE(RegPathKeyExists("HKCU\\Software\\Vendor\\App\\Settings"));
  ASSERT_EQ(actions->Count(), 3u);
  EXPECT_EQ(static_cast<TInstallRegKey&>(actions->Items(0)).Key, "HKCU\\Software\\Vendor");
  EXPECT_EQ(static_cast<TInstallRegKey&>(actions->Items(2)).Key,
            "HKCU\\Software\\Vendor\\App\\Settings");
  // Without logging the key is created but not recorded.
  actions->ForceRegKey("HKCU\\Software\\Vendor\\Other", false);
  EXPECT_TRUE(RegPathKeyExists("HKCU\\Software\\Vendor\\Other"));
  EXPECT_EQ(actions->Count(), 3u);
}

// --- Rollback ---

TEST_F(ActionsTest, RollbackUndoesLastFirstAndKeepsFoldersThatAreNotEmpty) {
  WriteHostFile("C:\\App\\kept.txt", "before");
  // Logs two folders, new and deep. Rollback removes them after the file inside, innermost first.
  actions->ForceFolder("C:\\App\\new\\deep", true);
  actions->AddFile("C:\\App\\new\\deep\\file.txt", {}, true);
  WriteHostFile("C:\\App\\new\\deep\\file.txt", "installed");
  actions->AddFile("C:\\App\\kept.txt", {}, true);
  WriteHostFile("C:\\App\\kept.txt", "after");
  actions->ForceFolder("C:\\App\\stays", true);
  // A file not recorded in the list keeps stays alive. The folder is left in place without a
  // message.
  WriteHostFile("C:\\App\\stays\\user.txt", "not ours");

  actions->Rollback();
  // Rollback empties the list and deletes the backups it used.
  EXPECT_EQ(actions->Count(), 0u);
  EXPECT_FALSE(host::DirectoryExists("C:\\App\\new"));
  EXPECT_EQ(ReadHostFile("C:\\App\\kept.txt"), "before");
  EXPECT_TRUE(host::DirectoryExists("C:\\App\\stays"));
  EXPECT_TRUE(BackupFiles().empty());
  EXPECT_TRUE(messages.empty());
}

TEST_F(ActionsTest, RollbackShowsOneMessagePerFailureAndGoesOn) {
  // Four new or replaced files. Rollback visits them last first, so third.txt fails before
  // second.txt and both failures are reported in that order.
  actions->AddFile("C:\\App\\first.txt", {}, true);
  WriteHostFile("C:\\App\\first.txt", "new");
  WriteHostFile("C:\\App\\second.txt", "old");
  const std::string lostBackup = actions->AddFile("C:\\App\\second.txt", {}, true).BackupFileName;
  WriteHostFile("C:\\App\\second.txt", "new");
  // With its backup gone, second.txt cannot be restored and keeps its new content.
  fs::remove(Host(lostBackup));  // the backup was lost meanwhile
  actions->AddFile("C:\\App\\third.txt", {}, true);
  WriteHostFile("C:\\App\\third.txt", "new");
  Lock("C:\\App\\third.txt");
  actions->AddFile("C:\\App\\fourth.txt", {}, true);
  WriteHostFile("C:\\App\\fourth.txt", "new");

  actions->Rollback();
  // Each failure gives one message, and Rollback still goes on to first.txt.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Cannot delete C:\\App\\third.txt",
                          "Cannot copy \"" + lostBackup + "\" to \"C:\\App\\second.txt\"",
                      }));
  EXPECT_FALSE(host::FileExists("C:\\App\\fourth.txt"));
  EXPECT_TRUE(host::FileExists("C:\\App\\third.txt"));
  EXPECT_EQ(ReadHostFile("C:\\App\\second.txt"), "new");  // nothing to put back: left as it is
  EXPECT_FALSE(host::FileExists("C:\\App\\first.txt"));
  EXPECT_EQ(actions->Count(), 0u);
}

TEST_F(ActionsTest, RollbackPutsBackARegistryValueWithItsTypeAndRemovesANewOne) {
  // Fifteen bytes: the text plus its terminating zero.
  ASSERT_TRUE(RegPathWriteRaw("HKCU\\Software\\T", "Expand", host::RegType::kExpandSz,
                              std::string("%SystemRoot%\\x\0", 15)));
  auto& changed = actions->AddAction<TInstallReg>();
  changed.Key = "HKCU\\Software\\T";
  changed.Param = "Expand";
  changed.Existed = true;
  // OldType and OldValue are captured by hand, as an installer would before overwriting.
  changed.OldType = static_cast<int32_t>(RegPathValueType(changed.Key, changed.Param));
  changed.OldValue = RegPathReadText(changed.Key, changed.Param, "");
  ASSERT_TRUE(RegPathWriteString(changed.Key, changed.Param, "new"));
  // Existed stays false, so rollback deletes this value instead of restoring it.
  auto& added = actions->AddAction<TInstallReg>();
  added.Key = "HKCU\\Software\\T";
  added.Param = "Added";
  ASSERT_TRUE(RegPathWriteInteger(added.Key, added.Param, 5));

  actions->Rollback();
  EXPECT_FALSE(RegPathValueExists("HKCU\\Software\\T", "Added"));
  EXPECT_EQ(RegPathValueType("HKCU\\Software\\T", "Expand"), host::RegType::kExpandSz);
  EXPECT_EQ(RegPathReadText("HKCU\\Software\\T", "Expand", ""), "%SystemRoot%\\x");
}

// Whatever a value held, rollback puts back its type and its very bytes, also from the saved
// document of a suspended run; only values whose text form is exact keep that form in the document.
TEST_F(ActionsTest, RollbackRestoresEveryValueTypeByteForByte) {
  using std::string_literals::operator""s;
  // For each registry type and data, SetOldValue keeps a text form: plain text, CRLF-joined lines
  // for a properly ended list, a decimal for four-byte data, or hex of the bytes otherwise.
  // Rollback must rebuild the exact type and bytes. For example "one\0two" lacks the ending zeros
  // and is saved as hex.
  const struct {
    uint32_t type;
    std::string data;
    const char* saved;  // OldValue in the document
  } cases[] = {
      {1, "text\0"s, "text"},
      {1, "no zero"s, "6E6F207A65726F"},
      {1, ""s, ""},
      {2, "%SystemRoot%\\x\0"s, "%SystemRoot%\\x"},
      {3, "\x01\x00\xFF"s, "0100FF"},
      {4, "\x05\x00\x00\x80"s, "-2147483643"},
      {4, "\x05\x00"s, "0500"},
      {5, "\x00\x00\x01\x02"s, "00000102"},
      {6, "L\0i\0n\0k\0"s, "4C0069006E006B00"},
      {7, "one\0two\0\0"s, "one\r\ntwo"},
      {7, "one\0\0two\0\0"s, "one\r\n\r\ntwo"},
      {7, "one\0two"s, "6F6E650074776F"},
      {0, ""s, ""},
      {0, "\x01"s, "01"},
      {11, "\x01\x02\x03\x04\x05\x06\x07\x08"s, "0102030405060708"},
      {0x12345, "odd"s, "6F6464"},
  };
  const std::string key = "HKCU\\Software\\T";
  const std::string saved = "C:\\windows\\temp\\InstallActions";
  // Each case runs once on the live list, then again after a save, clear and reload. The restore
  // must therefore work from the document alone.
  for (const bool fromDocument : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.type) + " " + c.saved + (fromDocument ? " saved" : ""));
      ASSERT_TRUE(RegPathWriteRaw(key, "V", c.type, c.data));
      auto& changed = actions->AddAction<TInstallReg>();
      changed.Key = key;
      changed.Param = "V";
      changed.SetOldValue(RegPathValueType(key, "V"), *RegPathReadBinary(key, "V"));
      EXPECT_EQ(changed.OldValue, c.saved);
      ASSERT_TRUE(RegPathWriteString(key, "V", "new"));
      TXMLObjectPtr<TInstallActions> loaded = TXMLObject::Create<TInstallActions>(nullptr);
      if (fromDocument) {
        ASSERT_TRUE(actions->SaveToFile(saved));
        // Empties the original so only the loaded copy rolls back.
        actions->Clear();
        ASSERT_TRUE(loaded->LoadFromFile(saved));
      }
      (fromDocument ? loaded : actions)->Rollback();
      EXPECT_EQ(RegPathValueType(key, "V"), c.type);
      EXPECT_EQ(RegPathReadBinary(key, "V"), c.data);
    }
  }
}

TEST_F(ActionsTest, RollbackSetsEnvironmentVariablesBack) {
  std::vector<std::pair<std::string, std::string>> calls;
  // Records calls instead of changing the environment.
  actions->Services.setEnvironment = [&calls](std::string_view name, std::string_view value) {
    calls.emplace_back(name, value);
    return true;
  };
  auto& first = actions->AddAction<TInstallEnvVar>();
  first.Name = "PATH";
  first.OldValue = "C:\\old";
  actions->AddAction<TInstallEnvVar>().Name = "NEWVAR";
  actions->Rollback();
  // Last first: NEWVAR had no old value and is set to empty, then PATH gets its old value back.
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, std::string>>{{"NEWVAR", ""},
                                                                    {"PATH", "C:\\old"}}));
}

TEST_F(ActionsTest, TheDefaultEnvironmentServiceWritesTheUsersEnvironmentKey) {
  // Null falls back to writing values under HKCU\Environment.
  actions->Services.setEnvironment = nullptr;
  ASSERT_TRUE(RegPathWriteString("HKCU\\Environment", "APPHOME", "C:\\App"));
  auto& env = actions->AddAction<TInstallEnvVar>();
  env.Name = "APPHOME";
  auto& changed = actions->AddAction<TInstallEnvVar>();
  changed.Name = "OTHER";
  changed.OldValue = "before";
  // An empty old value removes the variable, while a non-empty one is written back.
  actions->Rollback();
  EXPECT_FALSE(RegPathValueExists("HKCU\\Environment", "APPHOME"));
  EXPECT_EQ(RegPathReadText("HKCU\\Environment", "OTHER", ""), "before");
}

TEST_F(ActionsTest, RollingBackANewFontRemovesItsValue) {
  int fontChanges = 0;
  std::vector<std::string> removed;
  // Counts broadcasts and records removed font files instead of touching the system font table.
  actions->Services.fontsChanged = [&fontChanges] { ++fontChanges; };
  actions->Services.removeFontResource = [&removed](std::string_view f) { removed.emplace_back(f); };
  const std::string fonts = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\";
  TInstallFile& font = actions->AddFile("C:\\windows\\Fonts\\new.ttf", {TxoFlag::flRegFont}, true);
  font.FontName = "New (TrueType)";
  WriteHostFile("C:\\windows\\Fonts\\new.ttf", "font");
  ASSERT_TRUE(RegPathWriteString(fonts, font.FontName, "new.ttf"));
  EXPECT_EQ(fontChanges, 0);  // nothing to remove before: the file was new

  actions->Rollback();
  // The font's registry value and file are removed, its resource is released once, and one change
  // is announced.
  EXPECT_FALSE(RegPathValueExists(fonts, "New (TrueType)"));
  EXPECT_FALSE(host::FileExists("C:\\windows\\Fonts\\new.ttf"));
  EXPECT_EQ(removed, std::vector<std::string>{"C:\\windows\\Fonts\\new.ttf"});
  EXPECT_EQ(fontChanges, 1);
}

// A symbolic link in the installation's place is removed as itself; what it points to stays.
TEST_F(ActionsTest, RollbackNeverDeletesThroughALink) {
  actions->Services.deleteFile = nullptr;  // the real deletion
  WriteHostFile("C:\\outside.txt", "elsewhere");
  actions->AddFile("C:\\App\\link.txt", {}, true);
  // The file action's path is replaced by a link to a file outside the installation.
  fs::create_symlink(Host("C:\\outside.txt"), OnC("App/link.txt"));
  actions->ForceFolder("C:\\App\\dir", true);
  // The created folder is swapped for a link to a folder holding a file not recorded in the list.
  fs::remove(Host("C:\\App\\dir"));
  MakeFolder(OnC("elsewhere"));
  WriteHostFile("C:\\elsewhere\\keep", "k");
  fs::create_directory_symlink(Host("C:\\elsewhere"), OnC("App/dir"));

  actions->Rollback();
  // symlink_status checks the link itself, so this proves the link was removed, not just its
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(OnC("App/link.txt"))));
  EXPECT_EQ(ReadHostFile("C:\\outside.txt"), "elsewhere");
  EXPECT_EQ(ReadHostFile("C:\\elsewhere\\keep"), "k");
}

// --- The uninstall log ---

TEST_F(ActionsTest, WriteUninstallLogEntersLoggedActionsThatMadeSomethingNew) {
  // Turned off here and restored at the end, so quoted names such as 'Name' appear in the log as
  // written.
  TrkIniFile::SetDefaultUnquote(false);
  TUninstallLog log;
  log.SetPath("C:\\App\\install.log");
  log.EnableUninstallLog();

  auto& server = actions->AddAction<TInstallFile>();
  server.SetFileName("C:\\App\\srv.dll");
  server.IsServer = true;
  auto& font = actions->AddAction<TInstallFile>();
  font.SetFileName("C:\\windows\\Fonts\\f.ttf");
  font.IsFont = true;
  font.FontName = "F (TrueType)";
  auto& replaced = actions->AddAction<TInstallFile>();  // existed: uninstall must keep it
  replaced.SetFileName("C:\\App\\old.txt");
  replaced.Existed = true;
  auto& quiet = actions->AddAction<TInstallFile>();
  quiet.SetFileName("C:\\App\\quiet.txt");
  // Log false keeps this file out of the uninstall log.
  quiet.Log = false;
  auto& reg = actions->AddAction<TInstallReg>();
  reg.Key = "HKLM\\Software\\V";
  reg.Param = "Name";
  auto& ini = actions->AddAction<TInstallIni>();
  ini.IniFile = "C:\\App\\a.ini";
  ini.Section = "S";
  ini.Param = "K";
  actions->AddAction<TInstallShortcut>().LinkFile = "C:\\Menu\\App.lnk";
  actions->AddAction<TInstallFolder>().Folder = "C:\\App";
  actions->AddAction<TInstallRegKey>().Key = "HKLM\\Software\\V";
  auto& path = actions->AddAction<TInstallEnvVar>();
  path.Name = "PATH";
  path.Value = "C:\\App";
  path.AddPath = true;
  auto& plain = actions->AddAction<TInstallEnvVar>();
  plain.Name = "APPHOME";
  plain.Value = "C:\\App";

  // Only logged actions whose Existed is false are entered. The replaced and quiet files are
  // skipped.
  actions->WriteUninstallLog(log);
  // The log goes through a cached INI writer, so it must be flushed before the file is read.
  ASSERT_TRUE(IniFlushAll());
  // A server lands in CopyFiles and RegServers, and a font in CopyFiles and RegFonts as name=path.
  // A registry value is written as key\'param'. An add_path variable lists what it added, while an
  // outright set leaves the value empty so the whole variable goes.
  EXPECT_EQ(ReadHostFile("C:\\App\\install.log"),
            "[CopyFiles]\r\nC:\\App\\srv.dll=\r\nC:\\windows\\Fonts\\f.ttf=\r\n\r\n"
            "[RegServers]\r\nC:\\App\\srv.dll=\r\n\r\n"
            "[RegFonts]\r\nF (TrueType)=C:\\windows\\Fonts\\f.ttf\r\n\r\n"
            "[AddReg]\r\nHKLM\\Software\\V\\'Name'=\r\n\r\n"
            "[AddIni]\r\n'C:\\App\\a.ini','S','K'=\r\n\r\n"
            "[Shortcuts]\r\nC:\\Menu\\App.lnk=\r\n\r\n"
            "[CreateDirs]\r\nC:\\App=\r\n\r\n"
            "[CreateKeys]\r\nHKLM\\Software\\V=\r\n\r\n"
            "[EnvVars]\r\nPATH=C:\\App\r\nAPPHOME=\r\n\r\n");
  TrkIniFile::SetDefaultUnquote(true);
}

// Changes of one variable share its "EnvVars" entry, which must let the uninstaller undo all of
// them: the entries that each add_path added, or the whole variable once it was set outright.
TEST_F(ActionsTest, ChangesOfOneVariableShareOneUninstallEntry) {
  struct Change {
    const char* name;
    const char* value;
    bool addPath;
    bool log;
  };
  // Changes merge per variable case-insensitively, taking the last spelling of the name, and
  // variables keep their first-seen order. Path entries are appended without case-insensitive
  // duplicates, so c:\b drops in favour of C:\B. Unlogged changes are skipped. One outright set
  // empties the entry, whichever order it comes in.
  const struct {
    std::vector<Change> changes;
    const char* section;
  } cases[] = {
      {{{"PATH", "C:\\A", true, true}, {"Path", "C:\\B;C:\\C", true, true}},
       "Path=C:\\A;C:\\B;C:\\C\r\n"},
      {{{"PATH", "C:\\A;C:\\B", true, true}, {"PATH", "c:\\b;C:\\D", true, true}},
       "PATH=C:\\A;C:\\B;C:\\D\r\n"},
      {{{"PATH", "C:\\A", true, true}, {"LIB", "C:\\L", true, true}, {"PATH", "C:\\B", true, true}},
       "PATH=C:\\A;C:\\B\r\nLIB=C:\\L\r\n"},
      {{{"PATH", "C:\\A", true, false}, {"PATH", "C:\\B", true, true}}, "PATH=C:\\B\r\n"},
      {{{"APPHOME", "C:\\App", false, true}, {"APPHOME", "C:\\B", true, true}}, "APPHOME=\r\n"},
      {{{"APPHOME", "C:\\B", true, true}, {"APPHOME", "C:\\App", false, true}}, "APPHOME=\r\n"},
  };
  TrkIniFile::SetDefaultUnquote(false);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const std::string logFile = "C:\\App\\install" + std::to_string(i) + ".log";
    TUninstallLog log;
    log.SetPath(logFile);
    log.EnableUninstallLog();
    // Each case starts from an empty list, written to a log file of its own.
    actions->Clear();
    for (const Change& change : cases[i].changes) {
      auto& env = actions->AddAction<TInstallEnvVar>();
      env.Name = change.name;
      env.Value = change.value;
      env.AddPath = change.addPath;
      env.Log = change.log;
    }
    actions->WriteUninstallLog(log);
    ASSERT_TRUE(IniFlushAll());
    EXPECT_EQ(ReadHostFile(logFile), std::string("[EnvVars]\r\n") + cases[i].section + "\r\n");
  }
  TrkIniFile::SetDefaultUnquote(true);
}

// --- The machine as it was ---

TEST_F(ActionsTest, RollbackLeavesTheMachineAsItWasAfterEveryStep) {
  WriteHostFile("C:\\App\\app.exe", "version 1");
  // Backdated by 240 hours, so the snapshot also checks that a restored file gets its old time
  // back.
  fs::last_write_time(Host("C:\\App\\app.exe"),
                      fs::last_write_time(Host("C:\\App\\app.exe")) - std::chrono::hours(240));
  WriteHostFile("C:\\App\\readme.txt", "read me");
  // Read-only, so the restored file must keep that attribute and the delete service must clear it
  // first.
  ASSERT_TRUE(host::SetFileAttributes("C:\\App\\readme.txt", host::FileAttribute::kReadOnly));
  ASSERT_TRUE(RegPathWriteString("HKCU\\Software\\Existing", "Kept", "as it was"));
  const std::map<std::string, std::string> before = test::MachineSnapshot(machine_);

  // The changes of a run, in order; a failure after any of them rolls back what was done.
  const std::vector<std::function<void()>> steps = {
      [&] { actions->ForceFolder("C:\\App\\plugins\\tools", true); },
      [&] {
        actions->AddFile("C:\\App\\app.exe", {}, true);
        WriteHostFile("C:\\App\\app.exe", "version 2, longer than before");
      },
      [&] {
        actions->AddFile("C:\\App\\plugins\\tools\\tool.dll", {}, true);
        WriteHostFile("C:\\App\\plugins\\tools\\tool.dll", "tool");
      },
      [&] {
        actions->AddFile("C:\\App\\readme.txt", {}, true);
        WriteHostFile("C:\\App\\readme.txt", "new readme");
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
      },
      [&] {
        auto& reg = actions->AddAction<TInstallReg>();
        reg.Key = "HKCU\\Software\\Existing\\Vendor\\App";
        reg.Param = "Version";
        RegPathWriteString(reg.Key, reg.Param, "2");
      },
  };
  // For each prefix of the steps, runs them and then rolls back, as if the run failed right after
  // step failAfter. Rollback empties the list, so each round starts clean.
  for (size_t failAfter = 1; failAfter <= steps.size(); ++failAfter) {
    for (size_t i = 0; i < failAfter; ++i) steps[i]();
    // Guards against steps that changed nothing, which would let the comparison pass trivially.
    ASSERT_NE(test::MachineSnapshot(machine_), before);
    actions->Rollback();
    // An empty difference text means the files, their attributes and times, and the registry all
    // match the state before the run.
    EXPECT_EQ(test::SnapshotDifferences(before, test::MachineSnapshot(machine_)), "") << "after " << failAfter << " steps";
    EXPECT_TRUE(messages.empty());
  }
}

}  // namespace
}  // namespace tessaly
