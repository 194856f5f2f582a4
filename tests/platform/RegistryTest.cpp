/*
 * Exercises the emulated Windows registry, which is stored in Wine-format .reg files inside a
 * machine folder. The tests go through the ANSI Registry view, the UTF-16 RegistryW view, and the
 * lower-level MachineRegistry and WineRegistryFile. Most tests use MachineTest, whose fixture
 * opens a fresh machine in machine_ and offers CloseMachine, OpenMachine and Reopen, so a test can
 * rewrite files between sessions and read back with ReadFile what reached disk. Cases cover key
 * and value rules, the merged HKCR and HKU roots, selective and conflict-aware flushing,
 * discarding, concurrent writers, and the version, code page and admin settings read from registry
 * contents.
 */
#include "platform/Registry.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Codepage.h"
#include "platform/FreshMachine.h"
#include "platform/Machine.h"
#include "platform/MachineRegistry.h"
#include "platform/RegistryUnicode.h"
#include "platform/SystemInfo.h"
#include "platform/Threading.h"
#include "tests/testing/MachineFixture.h"
#include "tests/testing/TempFolder.h"

namespace fs = std::filesystem;

namespace tessaly::host {
namespace {

// Binary mode keeps each "\n" as written; the temporary stream flushes and closes at the end of
// the statement.
void WriteFile(const std::string& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// Header of a user hive; tests append key sections after it to build user.reg files for the
// loader.
constexpr char kUserHeader[] =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n";

// Some tests leave a registry file that must not be written, so closing may fail.
class MachineTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    test::MachineFixture::SetUp();
    closeMayFail_ = true;
  }
  // Maps a file name to its path inside the machine folder.
  std::string File(const char* name) const { return machine_ + "/" + name; }
};

TEST_F(MachineTest, FreshMachineIsWindowsXpAsWineSeesIt) {
  EXPECT_NE(ReadFile(File("system.reg")).find("\n#arch=win64\n"), std::string::npos);
  EXPECT_NE(ReadFile(File("user.reg")).find("[Software\\\\Wine]"), std::string::npos);
  EXPECT_TRUE(fs::exists(File("userdef.reg")));
  EXPECT_FALSE(fs::exists(File(".update-timestamp")));

  const VersionInfo version = GetVersionEx();
  EXPECT_EQ(version.platformId, VersionInfo::kNt);
  EXPECT_EQ(version.major, 5u);
  EXPECT_EQ(version.minor, 1u);
  EXPECT_EQ(version.build, 2600u);
  EXPECT_EQ(version.csdVersion, "Service Pack 3");
  EXPECT_EQ(AnsiCodePage(), 1252u);
  EXPECT_TRUE(IsUserAdmin());

  struct Folder {
    int csidl;
    std::string path;
  };
  // Cuts the Documents path at its last backslash to get the user's profile folder, so the user
  // name is never hardcoded.
  const std::string user = SpecialFolderPath(Csidl::kPersonal).substr(0, SpecialFolderPath(Csidl::kPersonal).rfind('\\'));
  EXPECT_EQ(user.rfind("C:\\users\\", 0), 0u) << user;
  const Folder folders[] = {
      {Csidl::kPersonal, user + "\\Documents"},
      {Csidl::kDesktopDirectory, user + "\\Desktop"},
      {Csidl::kAppData, user + "\\AppData\\Roaming"},
      {Csidl::kStartup, user + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"},
      {Csidl::kFonts, "C:\\windows\\Fonts"},
      {Csidl::kCommonPrograms, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {Csidl::kCommonDesktopDirectory, "C:\\users\\Public\\Desktop"},
      {Csidl::kProgramFiles, "C:\\Program Files"},
      {Csidl::kSystem, "C:\\windows\\system32"},
  };
  for (const Folder& f : folders) {
    EXPECT_EQ(SpecialFolderPath(f.csidl), f.path) << f.csidl;
    // substr(3) drops the drive prefix, so "C:\windows\Fonts" becomes
    // machine_/drive_c/windows/Fonts once the backslashes are flipped.
    std::string host = machine_ + "/drive_c/" + f.path.substr(3);
    for (char& c : host) c = c == '\\' ? '/' : c;
    EXPECT_TRUE(fs::is_directory(host)) << host;
  }
  // An unknown CSIDL yields an empty path rather than failing.
  EXPECT_EQ(SpecialFolderPath(12345), "");
}

TEST_F(MachineTest, AnsiViewConvertsStringsWithTheCodePage) {
  ASSERT_TRUE(Registry::CreateKey(RootKey::kCurrentUser, "Software\\Vendor\\caf\xe9"));
  // The length is given explicitly because constructing from a bare char pointer would stop at the
  // embedded zero and drop the terminator.
  ASSERT_TRUE(Registry::SetValue(RootKey::kCurrentUser, "Software\\Vendor\\caf\xe9", "na\xefve", RegType::kSz,
                                 std::string("\x80 5\0", 4)));
  ASSERT_TRUE(Registry::SetValue(RootKey::kCurrentUser, "Software\\Vendor\\caf\xe9", "multi", RegType::kMultiSz,
                                 std::string("a\0b\0\0", 5)));
  ASSERT_TRUE(Registry::SetValue(RootKey::kCurrentUser, "Software\\Vendor\\caf\xe9", "bin", RegType::kBinary,
                                 std::string("\xe9\0\x01", 3)));
  // SetValue does not create a missing key, so writing under an absent path fails.
  EXPECT_FALSE(Registry::SetValue(RootKey::kCurrentUser, "Software\\Missing", "v", RegType::kSz, std::string("x\0", 2)));

  // The key and value names are looked up in other letter case, including the code-page letters
  // "\xc9" and "\xcf" for "\xe9" and "\xef".
  const std::optional<RegValue> text = Registry::QueryValue(RootKey::kCurrentUser, "SOFTWARE\\vendor\\CAF\xc9", "NA\xcfVE");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->type, RegType::kSz);
  EXPECT_EQ(text->data, std::string("\x80 5\0", 4));  // with its terminating zero
  EXPECT_EQ(Registry::QueryValue(RootKey::kCurrentUser, "Software\\Vendor\\caf\xe9", "multi")->data,
            std::string("a\0b\0\0", 5));
  // Binary data is not passed through the code page, so "\xe9" and the zero come back unchanged.
  EXPECT_EQ(Registry::QueryValue(RootKey::kCurrentUser, "Software\\Vendor\\caf\xe9", "bin")->data,
            std::string("\xe9\0\x01", 3));
  // The Unicode view holds the text itself.
  const auto wide = RegistryW::QueryValue(RootKey::kCurrentUser, u"Software\\Vendor\\caf\u00e9", u"na\u00efve");
  ASSERT_TRUE(wide);
  // Under code page 1252 the byte 0x80 was stored as U+20AC, and the Unicode view returns that
  // character with its terminator.
  EXPECT_EQ(Utf16FromLeBytes(wide->data), std::u16string(u"\u20ac 5\0", 4));
  // Text that the code page cannot hold reads as "?" in the ANSI view only.
  ASSERT_TRUE(RegistryW::SetValue(RootKey::kCurrentUser, u"Software\\Vendor\\caf\u00e9", u"ru", RegType::kSz,
                                  Utf16LeBytes(std::u16string(u"\u041a\0", 2))));
  // U+041A has no code page 1252 byte, so the ANSI view substitutes "?" while keeping the
  // terminating zero.
  EXPECT_EQ(Registry::QueryValue(RootKey::kCurrentUser, "Software\\Vendor\\caf\xe9", "ru")->data, std::string("?\0", 2));

  ASSERT_TRUE(Registry::Flush());
  EXPECT_NE(ReadFile(File("user.reg")).find("[Software\\\\Vendor\\\\caf\\xe9]"), std::string::npos);
  // The file escapes non-ASCII names as \x bytes and writes the stored text, with the euro sign as
  // \x20ac and no terminating zero.
  EXPECT_NE(ReadFile(File("user.reg")).find("\"na\\xefve\"=\"\\x20ac 5\"\n"), std::string::npos);
  Reopen();
  // After reopening, the names come back as bin, multi, naïve, ru rather than in the order they
  // were set.
  EXPECT_EQ(Registry::ValueNames(RootKey::kCurrentUser, "Software\\Vendor\\caf\xe9"),
            (std::vector<std::string>{"bin", "multi", "na\xefve", "ru"}));
}

TEST_F(MachineTest, KeysAreCreatedAndDeletedAsOnNt) {
  // Leading, doubled and trailing backslashes are tolerated, and both A and B are created.
  ASSERT_TRUE(Registry::CreateKey(RootKey::kLocalMachine, "\\Software\\\\A\\B\\"));
  EXPECT_TRUE(Registry::KeyExists(RootKey::kLocalMachine, "software\\a\\b"));
  // A key that still has a sub key cannot be deleted, so B must go first.
  EXPECT_FALSE(Registry::DeleteKey(RootKey::kLocalMachine, "Software\\A"));  // has a sub key
  EXPECT_TRUE(Registry::DeleteKey(RootKey::kLocalMachine, "Software\\A\\B"));
  EXPECT_TRUE(Registry::DeleteKey(RootKey::kLocalMachine, "Software\\A"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::kLocalMachine, "Software\\A"));
  // An empty path names the root itself, which cannot be deleted.
  EXPECT_FALSE(Registry::DeleteKey(RootKey::kLocalMachine, ""));
  EXPECT_TRUE(Registry::DeleteValue(RootKey::kCurrentUser, "Software\\Wine", "Version"));
  // The first delete removed Version, so a second delete of the same value fails.
  EXPECT_FALSE(Registry::DeleteValue(RootKey::kCurrentUser, "Software\\Wine", "Version"));
}

TEST_F(MachineTest, ClassesRootMergesTheUsersClassesOverTheMachines) {
  ASSERT_TRUE(Registry::CreateKey(RootKey::kLocalMachine, "Software\\Classes\\.txt\\Machine"));
  // The empty name addresses the key's default value.
  ASSERT_TRUE(Registry::SetValue(RootKey::kLocalMachine, "Software\\Classes\\.txt", "", RegType::kSz, std::string("txtfile\0", 8)));
  ASSERT_TRUE(Registry::SetValue(RootKey::kLocalMachine, "Software\\Classes\\.txt", "Both", RegType::kSz, std::string("machine\0", 8)));
  ASSERT_TRUE(Registry::CreateKey(RootKey::kCurrentUser, "Software\\Classes\\.txt\\User"));
  ASSERT_TRUE(Registry::SetValue(RootKey::kCurrentUser, "Software\\Classes\\.txt", "Both", RegType::kSz, std::string("user\0", 5)));

  EXPECT_EQ(Registry::QueryValue(RootKey::kClassesRoot, ".TXT", "")->data, std::string("txtfile\0", 8));
  // When both hives hold "Both", the user's value wins over the machine's.
  EXPECT_EQ(Registry::QueryValue(RootKey::kClassesRoot, ".txt", "Both")->data, std::string("user\0", 5));
  // Sub keys from both hives are listed together.
  EXPECT_EQ(Registry::SubKeyNames(RootKey::kClassesRoot, ".txt"), (std::vector<std::string>{"Machine", "User"}));
  EXPECT_EQ(Registry::ValueNames(RootKey::kClassesRoot, ".txt"), (std::vector<std::string>{"", "Both"}));
  EXPECT_TRUE(Registry::KeyExists(RootKey::kClassesRoot, ".txt\\User"));

  // Unlike reads, which prefer the user hive, writes through HKCR land under
  // HKLM\Software\Classes.
  ASSERT_TRUE(Registry::CreateKey(RootKey::kClassesRoot, "CLSID\\{1}"));  // writes go to the machine
  EXPECT_TRUE(Registry::KeyExists(RootKey::kLocalMachine, "Software\\Classes\\CLSID\\{1}"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::kCurrentUser, "Software\\Classes\\CLSID"));
}

TEST_F(MachineTest, EveryPredefinedRootOpensOnAFreshMachine) {
  for (const RootKey root : {RootKey::kClassesRoot, RootKey::kCurrentUser, RootKey::kLocalMachine, RootKey::kUsers}) {
    // The cast lets a failing root be printed as a number.
    EXPECT_TRUE(Registry::KeyExists(root, "")) << static_cast<int>(root);
  }
  EXPECT_TRUE(Registry::KeyExists(RootKey::kLocalMachine, "Software\\Classes"));
  // The key is persisted in system.reg with a timestamp following "] ".
  EXPECT_NE(ReadFile(File("system.reg")).find("\n[Software\\\\Classes] "), std::string::npos);
}

// A prefix whose files lack HKLM\Software\Classes still has an HKCR, and asking for it writes nothing.
TEST_F(MachineTest, BareRootsOpenWhateverTheFilesHold) {
  ASSERT_TRUE(CloseMachine().ok());
  // The system hive holds only Software\Demo, with no Software\Classes for HKCR to map onto.
  const std::string system =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
      "[Software\\\\Demo] 1700000000\n#time=1da0000000000000\n\"a\"=\"1\"\n";
  WriteFile(File("system.reg"), system);
  ASSERT_TRUE(OpenMachine(machine_).ok());

  EXPECT_FALSE(Registry::KeyExists(RootKey::kLocalMachine, "Software\\Classes"));
  EXPECT_TRUE(Registry::KeyExists(RootKey::kClassesRoot, ""));
  // A lone backslash opens the same root as an empty path.
  EXPECT_TRUE(Registry::KeyExists(RootKey::kClassesRoot, "\\"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::kClassesRoot, ".txt"));
  EXPECT_TRUE(Registry::SubKeyNames(RootKey::kClassesRoot, "").empty());
  ASSERT_TRUE(CloseMachine().ok());
  // The file is identical byte for byte, so opening HKCR on this machine created nothing.
  EXPECT_EQ(ReadFile(File("system.reg")), system);
  ASSERT_TRUE(OpenMachine(machine_).ok());
}

TEST_F(MachineTest, UsersHoldsTheDefaultAndTheCurrentUser) {
  EXPECT_EQ(Registry::SubKeyNames(RootKey::kUsers, ""), (std::vector<std::string>{".Default", "S-1-5-21-0-0-0-1000"}));
  EXPECT_EQ(Registry::QueryValue(RootKey::kUsers, "S-1-5-21-0-0-0-1000\\Software\\Wine", "Version")->data,
            std::string("winxp\0", 6));
  ASSERT_TRUE(Registry::CreateKey(RootKey::kUsers, ".DEFAULT\\Software\\Def"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::kCurrentUser, "Software\\Def"));
  EXPECT_FALSE(Registry::CreateKey(RootKey::kUsers, "S-1-5-18\\X"));
  ASSERT_TRUE(Registry::Flush());
  EXPECT_NE(ReadFile(File("userdef.reg")).find("[Software\\\\Def]"), std::string::npos);
}

TEST_F(MachineTest, FlushWritesOnlyChangedFilesAndKeepsTheRestByteForByte) {
  // An existing Wine file: only the changed key is rewritten.
  const char* data = std::getenv("TESSALY_TEST_DATA");
  const std::string wineUser = ReadFile(std::string(data ? data : "tests/data") + "/registry/wine-user.reg");
  ASSERT_TRUE(CloseMachine().ok());
  WriteFile(File("user.reg"), wineUser);
  ASSERT_TRUE(OpenMachine(machine_).ok());

  // The struct keyword is needed because stat also names the function.
  struct stat systemBefore {};
  ASSERT_EQ(stat(File("system.reg").c_str(), &systemBefore), 0);
  // Reading HKLM loads system.reg, which must not make it count as changed.
  EXPECT_TRUE(Registry::QueryValue(RootKey::kLocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion"));
  ASSERT_TRUE(Registry::SetValue(RootKey::kCurrentUser, "Software\\RegTest\\Zed", "x", RegType::kSz, std::string("2\0", 2)));
  ASSERT_TRUE(Registry::Flush());

  struct stat systemAfter {};
  ASSERT_EQ(stat(File("system.reg").c_str(), &systemAfter), 0);
  // An unchanged inode shows system.reg was not replaced by a newly written file.
  EXPECT_EQ(systemAfter.st_ino, systemBefore.st_ino);  // read, not written
  const std::string saved = ReadFile(File("user.reg"));
  const size_t at = saved.find("[Software\\\\RegTest\\\\Zed]");
  ASSERT_NE(at, std::string::npos);
  const size_t end = saved.find("\n\n", at);
  // The text before the Zed section must equal the original's first at bytes, and the text after
  // that section's closing blank line must equal the original from its first blank line at or past
  // the same offset, so only that one section may differ.
  EXPECT_EQ(saved.substr(0, at), wineUser.substr(0, at));
  EXPECT_EQ(saved.substr(end), wineUser.substr(wineUser.find("\n\n", at)));
  for (const auto& entry : fs::directory_iterator(machine_)) {
    // A flush must not leave temporary files in the machine folder.
    EXPECT_NE(entry.path().extension(), ".tmp") << "temporary file left behind: " << entry.path();
  }
}

// Changes that were never written can be dropped, and then no later flush (closing included)
// writes them; what was flushed before stays.
TEST_F(MachineTest, DiscardedChangesNeverReachTheDisk) {
  ASSERT_TRUE(Registry::CreateKey(RootKey::kLocalMachine, "Software\\RegTest"));
  ASSERT_TRUE(Registry::CreateKey(RootKey::kCurrentUser, "Software\\RegTest"));
  ASSERT_TRUE(Registry::SetValue(RootKey::kLocalMachine, "Software\\RegTest", "kept", RegType::kSz, std::string("1\0", 2)));
  // This flush makes "kept" part of the saved state that discarding returns to.
  ASSERT_TRUE(Registry::Flush());
  ASSERT_TRUE(Registry::DeleteValue(RootKey::kLocalMachine, "Software\\RegTest", "kept"));
  ASSERT_TRUE(Registry::SetValue(RootKey::kCurrentUser, "Software\\RegTest", "dropped", RegType::kSz, std::string("1\0", 2)));
  // Undoes both the unsaved delete of "kept" and the unsaved set of "dropped".
  Registry::DiscardUnsaved();
  EXPECT_TRUE(Registry::QueryValue(RootKey::kLocalMachine, "Software\\RegTest", "kept"));
  EXPECT_FALSE(Registry::QueryValue(RootKey::kCurrentUser, "Software\\RegTest", "dropped"));
  ASSERT_TRUE(Registry::DeleteValue(RootKey::kLocalMachine, "Software\\RegTest", "kept"));
  // The second deletion is discarded too, so closing must still write "kept".
  Registry::DiscardUnsaved();
  ASSERT_TRUE(CloseMachine().ok());
  EXPECT_NE(ReadFile(File("system.reg")).find("\"kept\""), std::string::npos);
  EXPECT_EQ(ReadFile(File("user.reg")).find("dropped"), std::string::npos);
  ASSERT_TRUE(OpenMachine(machine_).ok());
}

TEST_F(MachineTest, AMalformedFileIsReadButNeverWritten) {
  ASSERT_TRUE(CloseMachine().ok());
  const std::string broken = std::string(kUserHeader) + "\n[Software\\\\Kept] 1700000000\n\"a\"=\"1\"\n\"b=\"2\"\n";
  WriteFile(File("user.reg"), broken);
  ASSERT_TRUE(OpenMachine(machine_).ok());

  // Lines before the error are still loaded and readable.
  EXPECT_EQ(Registry::QueryValue(RootKey::kCurrentUser, "Software\\Kept", "a")->data, std::string("1\0", 2));
  EXPECT_FALSE(Registry::SetValue(RootKey::kCurrentUser, "Software\\Kept", "a", RegType::kSz, std::string("x\0", 2)));
  // Once its file failed to parse, the user hive refuses every write, including new keys.
  EXPECT_FALSE(Registry::CreateKey(RootKey::kCurrentUser, "Software\\New"));
  const Status writable = RegistryW::Writable(RootKey::kCurrentUser);
  ASSERT_FALSE(writable.ok());
  EXPECT_NE(writable.message().find("user.reg:8: Malformed value name"), std::string::npos) << writable.message();
  // The error is confined to the user hive; the machine hive stays writable and saves normally.
  EXPECT_TRUE(RegistryW::Writable(RootKey::kLocalMachine).ok());
  ASSERT_TRUE(Registry::SetValue(RootKey::kLocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion", "X",
                                 RegType::kSz, std::string("1\0", 2)));
  EXPECT_TRUE(CloseMachine().ok());
  EXPECT_EQ(ReadFile(File("user.reg")), broken);
}

TEST_F(MachineTest, AFileChangedOnDiskIsNotOverwritten) {
  // Leaves an unsaved change in memory before another file replaces user.reg.
  ASSERT_TRUE(Registry::SetValue(RootKey::kCurrentUser, "Software\\Wine", "Version", RegType::kSz, std::string("win98\0", 6)));
  const std::string theirs = std::string(kUserHeader) + "\n[Software\\\\Theirs] 1700000000\n";
  WriteFile(File("user.reg") + ".new", theirs);
  // Writing elsewhere and renaming over user.reg replaces the file on disk, as another program
  // saving it would.
  fs::rename(File("user.reg") + ".new", File("user.reg"));
  // RegistryW::Flush returns a Status, so the reason can be checked as well as the failure.
  const Status flushed = RegistryW::Flush();
  ASSERT_FALSE(flushed.ok());
  EXPECT_NE(flushed.message().find("changed on disk"), std::string::npos);
  // The flush refused to write, so the other program's content survives.
  EXPECT_EQ(ReadFile(File("user.reg")), theirs);
}

// Two writers that loaded the same file before either saved, as the engine holds the registry from
// its start to its checkpoints while a "tessaly reg add" runs: the second save merges with the
// first under the machine's registry lock.
TEST_F(MachineTest, WritersThatLoadedTogetherKeepEachOthersChanges) {
  // Two independent registries on the same folder, each loading its own copy of the user hive.
  MachineRegistry first(machine_), second(machine_);
  WineRegistryFile& a = first.File(Hive::kUser);
  WineRegistryFile& b = second.File(Hive::kUser);
  // std::string(4, '\1') is a four-byte DWORD with every byte set to 1.
  ASSERT_TRUE(a.SetValue(*a.CreateKey(u"Software\\Both"), u"first", RegType::kDword, std::string(4, '\1')));
  ASSERT_TRUE(b.SetValue(*b.CreateKey(u"Software\\Both"), u"second", RegType::kDword, std::string(4, '\2')));
  // Only second deletes Software\Wine, which first's save still contains. The merge must keep that
  // deletion instead of restoring the key from first's save.
  ASSERT_TRUE(b.DeleteKey(*b.FindKey(u"Software\\Wine")));
  ASSERT_TRUE(first.Flush().ok());
  // The file on disk changed after second loaded it, yet this flush must succeed by merging both
  // writers' changes.
  const Status merged = second.Flush();
  ASSERT_TRUE(merged.ok()) << merged.message();

  Reopen();
  EXPECT_TRUE(Registry::QueryValue(RootKey::kCurrentUser, "Software\\Both", "first"));
  EXPECT_TRUE(Registry::QueryValue(RootKey::kCurrentUser, "Software\\Both", "second"));
  EXPECT_FALSE(Registry::KeyExists(RootKey::kCurrentUser, "Software\\Wine"));
  // The merged copy is what the second writer holds now, so its next save merges nothing away.
  EXPECT_NE(second.File(Hive::kUser).FindKey(u"Software\\Both")->FindValue(u"first"), nullptr);
}

// The worker thread and the main thread both write the registry; no write is lost, also while
// another thread saves.
TEST_F(MachineTest, ThreadsWritingTheRegistryLoseNothing) {
  // Four threads each set 200 distinct values, so 800 names are expected.
  constexpr int kThreads = 4, kValues = 200;
  ASSERT_TRUE(Registry::CreateKey(RootKey::kCurrentUser, "Software\\Threads"));
  std::vector<Thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(Thread::Start([t] {
      for (int i = 0; i < kValues; ++i) {
        const std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
        // Appending '\0' stores each name as REG_SZ data with its terminator.
        EXPECT_TRUE(Registry::SetValue(RootKey::kCurrentUser, "Software\\Threads", name, RegType::kSz, name + '\0'));
        // At i = 0, 50, 100 and 150 each thread flushes, so saves overlap with other threads'
        // writes.
        if (i % 50 == 0) {
          EXPECT_TRUE(Registry::Flush());
        }
      }
    }));
  }
  // Every thread is joined before reopening, so all writes and flushes have finished.
  for (Thread& thread : threads) thread.Join();
  Reopen();
  // All 800 names must survive a reload, so neither the writes nor the concurrent saves dropped
  // any.
  EXPECT_EQ(Registry::ValueNames(RootKey::kCurrentUser, "Software\\Threads").size(), size_t{kThreads * kValues});
}

class VersionTest : public MachineTest {
 protected:
  // An ASSERT failing here returns only from this helper, so the calling test keeps running.
  void SetString(RootKey root, const char* key, const char* name, const char* text) {
    ASSERT_TRUE(Registry::CreateKey(root, key));
    ASSERT_TRUE(Registry::SetValue(root, key, name, RegType::kSz, std::string(text) + '\0'));
  }
};

TEST_F(VersionTest, FollowsWinesOrderOfSources) {
  struct Case {
    const char* wineVersion;  // HKCU\Software\Wine "Version", nullptr to delete it
    bool ntKeys;              // keep the NT keys
    const char* nineX;        // "VersionNumber", nullptr for none
    VersionInfo expected;
  };
  // The cases run in order on one machine, so each sees the state the previous ones left. Once
  // CurrentVersion is deleted it stays deleted for every later case. "WINXP" in capitals is not
  // taken as a Wine version, so the NT keys, still holding XP values, decide. With no source at
  // all the result is 6.1.7601 Service Pack 1.
  const Case cases[] = {
      {"winxp", true, nullptr, {VersionInfo::kNt, 5, 1, 2600, "Service Pack 3"}},
      {"win98", true, nullptr, {VersionInfo::kWindows, 4, 10, 0x40A08AE, " A "}},
      {"win2k", true, nullptr, {VersionInfo::kNt, 5, 0, 2195, "Service Pack 4"}},
      {"nt40", true, nullptr, {VersionInfo::kNt, 4, 0, 1381, "Service Pack 6a"}},
      {"win95", true, nullptr, {VersionInfo::kWindows, 4, 0, 0x40003B6, ""}},
      {"WINXP", true, nullptr, {VersionInfo::kNt, 5, 1, 2600, "Service Pack 3"}},  // case matters: NT keys
      {nullptr, true, "4.10.2222", {VersionInfo::kNt, 5, 1, 2600, "Service Pack 3"}},
      {nullptr, false, "4.10.2222", {VersionInfo::kWindows, 4, 10, 0x040A08AE, " A "}},
      {nullptr, false, "4.90.3000", {VersionInfo::kWindows, 4, 90, 0x045A0BB8, " A "}},
      {nullptr, false, nullptr, {VersionInfo::kNt, 6, 1, 7601, "Service Pack 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wineVersion ? c.wineVersion : c.nineX ? c.nineX : "default");
    if (c.wineVersion) {
      SetString(RootKey::kCurrentUser, "Software\\Wine", "Version", c.wineVersion);
    } else {
      // The result is ignored because an earlier case may already have removed Version.
      Registry::DeleteValue(RootKey::kCurrentUser, "Software\\Wine", "Version");
    }
    // The NT value is never restored, which the last three cases rely on.
    if (!c.ntKeys) Registry::DeleteValue(RootKey::kLocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion");
    if (c.nineX) {
      SetString(RootKey::kLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion", "VersionNumber", c.nineX);
      // SubVersionNumber supplies the csdVersion expected for the 9x cases.
      SetString(RootKey::kLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion", "SubVersionNumber", " A ");
    } else {
      Registry::DeleteValue(RootKey::kLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion", "VersionNumber");
    }
    const VersionInfo version = GetVersionEx();
    EXPECT_EQ(version.platformId, c.expected.platformId);
    EXPECT_EQ(version.major, c.expected.major);
    EXPECT_EQ(version.minor, c.expected.minor);
    EXPECT_EQ(version.build, c.expected.build);
    EXPECT_EQ(version.csdVersion, c.expected.csdVersion);
  }
}

TEST_F(VersionTest, NtKeysGiveVersionBuildAndServicePack) {
  // Removing the Wine Version leaves the NT keys to decide.
  ASSERT_TRUE(Registry::DeleteValue(RootKey::kCurrentUser, "Software\\Wine", "Version"));
  SetString(RootKey::kLocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", "5.0");
  SetString(RootKey::kLocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber", "2195");
  SetString(RootKey::kLocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion", "CSDVersion", "Service Pack 4");
  VersionInfo version = GetVersionEx();
  EXPECT_EQ(version.major, 5u);
  EXPECT_EQ(version.minor, 0u);
  EXPECT_EQ(version.build, 2195u);
  EXPECT_EQ(version.csdVersion, "Service Pack 4");
  SetString(RootKey::kLocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", "0.1");
  // With a major of 0 the NT keys are skipped and the major falls back to 6, as in the case with
  // no sources.
  EXPECT_EQ(GetVersionEx().major, 6u);  // a major of 0 counts as missing
}

TEST_F(MachineTest, LimitedUserIsAMachineSetting) {
  ASSERT_TRUE(SetUserIsAdmin(false));
  // Reopening shows the setting was stored with the machine rather than held in memory.
  Reopen();
  EXPECT_FALSE(IsUserAdmin());
  ASSERT_TRUE(SetUserIsAdmin(true));
  EXPECT_TRUE(IsUserAdmin());
}

TEST_F(MachineTest, MachineCodePageComesFromTheRegistry) {
  // The ACP value is read when the machine opens, so the new code page appears only after Reopen.
  ASSERT_TRUE(Registry::SetValue(RootKey::kLocalMachine, "System\\CurrentControlSet\\Control\\Nls\\CodePage", "ACP",
                                 RegType::kSz, std::string("1251\0", 5)));
  Reopen();
  EXPECT_EQ(AnsiCodePage(), 1251u);
  // Changing the code page leaves other stored values readable as before.
  EXPECT_EQ(Registry::QueryValue(RootKey::kCurrentUser, "Software\\Wine", "Version")->data, std::string("winxp\0", 6));
  ASSERT_TRUE(CloseMachine().ok());
  // With no machine open the ANSI code page returns to 1252.
  EXPECT_EQ(AnsiCodePage(), 1252u);
}

// Needs no machine: LocaleFromLanguage maps a host language string straight to a locale and its
// code pages.
TEST(FreshMachine, LocaleAndCodePagesFollowTheHostLanguage) {
  struct Case {
    const char* lang;
    unsigned lcid, ansi, oem;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", 0x0407, 1252, 850}, {"ru_RU.UTF-8", 0x0419, 1251, 866},
      {"ja_JP.UTF-8", 0x0411, 932, 932},  {"C.UTF-8", 0x0409, 1252, 437},
      {"", 0x0409, 1252, 437},
  };
  // "C.UTF-8" and an empty string both get the same fallback locale and code pages.
  for (const Case& c : cases) {
    const FreshLocale locale = LocaleFromLanguage(c.lang);
    EXPECT_EQ(locale.lcid, c.lcid) << c.lang;
    EXPECT_EQ(locale.ansiCodePage, c.ansi) << c.lang;
    EXPECT_EQ(locale.oemCodePage, c.oem) << c.lang;
  }
}

}  // namespace
}  // namespace tessaly::host
