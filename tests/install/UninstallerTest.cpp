/*
 * Checks both sides of uninstalling: reading a log with UninstallLogContents and the entry
 * parsers, and undoing it with Uninstall on a simulated machine. The reading tests pin the formats
 * of program, registry-value and INI entries, and which keys count as application registrations.
 * UninstallerTest writes each log to C:\App\install.log and runs Uninstall with an answer for
 * shared-file prompts. It then checks the report's done list and notes against the disk, registry
 * and INI files. Host shell scripts stand in for logged programs and record when they ran.
 */
#include "install/Uninstaller.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "support/IniFile.h"
#include "support/RegIni.h"
#include "tests/install/MachineSnapshot.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Kind = UninstallReport::Kind;

constexpr char kLog[] = "C:\\App\\install.log";
// The SharedDLLs key, whose value for each file path counts how many installations use that file.
constexpr char kShared[] = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs\\";

// --- Reading ---

TEST(UninstallLogReading, SectionsKeysAndValues) {
  // Lines before the first section are ignored and keys and values are trimmed. The repeated key,
  // spelled in another case, keeps its first place but takes the last value, and the second
  // [copyfiles] adds to the same section.
  const auto log = UninstallLogContents::Parse(
      "; comment\r\nstray=line\r\n[CopyFiles]\r\nC:\\A\\a.txt=\r\n c:\\a\\A.TXT = again \r\n"
      "[Strings]\nAppID=Demo\nno equals sign\n[copyfiles]\nC:\\A\\b.txt=\n[Empty\n=value\n");
  const auto& files = log.Section("COPYFILES");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].key, "C:\\A\\a.txt");
  EXPECT_EQ(files[0].value, "again");  // the last value, in the first place
  EXPECT_EQ(files[1].key, "C:\\A\\b.txt");
  EXPECT_EQ(log.Value("strings", "appid"), "Demo");
  // The line without a closing bracket opens no section named Empty.
  EXPECT_TRUE(log.Section("Empty").empty());
  EXPECT_TRUE(log.Section("Missing").empty());
  EXPECT_EQ(log.Value("Missing", "x"), "");
}

TEST(UninstallLogReading, ProgramEntries) {
  struct Case {
    const char* text;
    std::optional<UninstallRun> expected;
  };
  // An entry has seven fields: quoted file, arguments and folder, a number, a quoted message and
  // two 0/1 flags. Six fields, a non-numeric number or unquoted texts give nullopt.
  const Case cases[] = {
      {"'C:\\t\\a.exe','/q','C:\\t',1,'Bye',1,0", UninstallRun{"C:\\t\\a.exe", "/q", "C:\\t", 1, "Bye", true, false}},
      {"'a','','',0,'',0,1", UninstallRun{"a", "", "", 0, "", false, true}},
      // A message may hold the separators themselves.
      {"'a','b','c',2,'x,1,'y',1,1", UninstallRun{"a", "b", "c", 2, "x,1,'y", true, true}},
      {"'a','b','c',2,'m',1", std::nullopt},
      {"'a','b','c',x,'m',1,1", std::nullopt},
      {"a,b,c,1,m,1,1", std::nullopt},
      {"'a','b',1,'m',1,1", std::nullopt},
      {"',1,1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUninstallRun(c.text), c.expected) << c.text;
}

TEST(UninstallLogReading, RegistryAndIniEntries) {
  // The value name is the quoted part after the last backslash, and the key keeps its trailing
  // backslash. A name without quotes, or a lone quote, is rejected.
  EXPECT_EQ(ParseUninstallRegValue("HKLM\\SOFTWARE\\A\\'Name'"), (UninstallRegValue{"HKLM\\SOFTWARE\\A\\", "Name"}));
  EXPECT_EQ(ParseUninstallRegValue("HKCU\\A\\''"), (UninstallRegValue{"HKCU\\A\\", ""}));
  EXPECT_EQ(ParseUninstallRegValue("HKCU\\A\\'it's'"), (UninstallRegValue{"HKCU\\A\\", "it's"}));
  EXPECT_EQ(ParseUninstallRegValue("HKCU\\A\\Name"), std::nullopt);
  EXPECT_EQ(ParseUninstallRegValue("HKCU\\A\\'"), std::nullopt);

  EXPECT_EQ(ParseUninstallIniEntry("'C:\\a.ini','Sec','Key'"), (UninstallIniEntry{"C:\\a.ini", "Sec", "Key"}));
  EXPECT_EQ(ParseUninstallIniEntry("'a.ini','','k'"), (UninstallIniEntry{"a.ini", "", "k"}));
  EXPECT_EQ(ParseUninstallIniEntry("'a.ini','k'"), std::nullopt);
  EXPECT_EQ(ParseUninstallIniEntry("a.ini,s,k"), std::nullopt);
  // All three INI fields must be quoted, and the file name may not be empty, although the section
  // may be.
  EXPECT_EQ(ParseUninstallIniEntry("'','s','k'"), std::nullopt);

  EXPECT_TRUE(IsUninstallKey("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo"));
  // The match ignores case and accepts a trailing backslash after the named subkey.
  EXPECT_TRUE(IsUninstallKey("hkcu\\software\\microsoft\\windows\\currentversion\\uninstall\\Demo\\"));
  EXPECT_FALSE(IsUninstallKey("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
  EXPECT_FALSE(IsUninstallKey("HKLM\\SOFTWARE\\Demo"));
  // Only a named key strictly below: the registry layer reads a row of backslashes, or empty names
  // between them, as the Uninstall key itself.
  for (const char* below : {"\\", "\\\\", "\\\\\\", "\\\\Demo", "\\Demo\\\\", "\\Demo\\\\Sub", "\\ "}) {
    EXPECT_FALSE(IsUninstallKey("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall" + std::string(below)))
        << below;
  }
}

// --- Undoing ---

class UninstallerTest : public MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    savedUnquote_ = TrkIniFile::DefaultUnquote();
    TrkIniFile::SetDefaultUnquote(false);
    MakeFolder(OnC("App"));
  }
  void TearDown() override {
    TrkIniFile::SetDefaultUnquote(savedUnquote_);
    MachineFixture::TearDown();
  }

  // Writes the log to the file the uninstaller also deletes, then runs it from the parsed text.
  // Each shared-file prompt is recorded in asked and answered with answer.
  UninstallReport Run(const std::string& log, bool silent = true) {
    WriteHostFile(kLog, log);
    UninstallOptions options;
    options.logPath = kLog;
    options.registrationKey = registration;
    options.silent = silent;
    options.confirmSharedRemoval = [this](const std::string& file) {
      asked.push_back(file);
      return answer;
    };
    return Uninstall(UninstallLogContents::Parse(log), options);
  }

  // A host script at C:\tools\NAME that appends its marker to the trace, and whether the file
  // C:\App\a.txt still existed then.
  std::string TraceScript(const std::string& name, int exitCode = 0) {
    // The script writes 'present' or 'gone' for C:\App\a.txt along with its arguments, so the
    // trace shows whether it ran before or after the files went.
    const std::string path = OnC("tools/" + name);
    MakeFile(path, "#!/bin/sh\nif [ -e '" + OnC("App/a.txt") + "' ]; then s=present; else s=gone; fi\n" +
                       "echo \"" + name + " $s $*\" >> '" + temp_.path() + "/trace'\nexit " +
                       std::to_string(exitCode) + "\n");
    // Without execute permission the script could not be started as a program.
    fs::permissions(path, fs::perms::owner_all);
    return "C:\\tools\\" + name;
  }
  std::string Trace() { return ReadFile(temp_.path() + "/trace"); }

  static std::vector<std::string> Kinds(const UninstallReport& report, Kind kind) {
    std::vector<std::string> items;
    for (const auto& note : report.notes) {
      if (note.kind == kind) items.push_back(note.what);
    }
    return items;
  }

  bool answer = false;
  std::vector<std::string> asked;
  std::string registration;  // the key that vouches for the log; none by default

 private:
  bool savedUnquote_ = false;
};

TEST_F(UninstallerTest, UndoesEachKindInItsOrder) {
  MakeFile(OnC("App/a.txt"), "a");
  MakeFile(OnC("App/sub/b.txt"), "b");
  MakeFile(OnC("App/font.ttf"), "font");
  MakeFile(OnC("Links/App.lnk"), "link");
  ASSERT_TRUE(RegPathWriteString("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", "Demo (TrueType)", "x"));
  ASSERT_TRUE(RegPathWriteString("HKLM\\SOFTWARE\\Demo\\Deep", "Value", "v"));
  ASSERT_TRUE(RegPathWriteString("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo\\Sub", "X", "y"));
  ASSERT_TRUE(RegPathWriteString("HKCU\\Environment", "DEMO", "1"));
  ASSERT_TRUE(IniWriteString("C:\\windows\\win.ini", "Demo", "Key", "v"));
  ASSERT_TRUE(IniFlushAll());
  const std::string pre = TraceScript("pre.sh"), post = TraceScript("post.sh");

  // The sections are listed out of order on purpose; the expected list shows that the uninstaller
  // applies its own fixed order.
  const UninstallReport report = Run(
      "[RunApp]\n1='" + post + "','after','',1,'',1,1\n"
      "[PreRunApp]\n0='" + pre + "','before','',1,'Closing',1,1\n"
      "[CreateKeys]\nHKLM\\SOFTWARE\\Demo=\nHKLM\\SOFTWARE\\Demo\\Deep=\n"
      "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo=\n"
      "[CreateDirs]\nC:\\App=\nC:\\App\\sub=\nC:\\Links=\n"
      "[EnvVars]\nDEMO=\n"
      "[AddIni]\n'win.ini','Demo','Key'=\n"
      "[AddReg]\nHKLM\\SOFTWARE\\Demo\\Deep\\'Value'=\n"
      "[CopyFiles]\nC:\\App\\a.txt=\nC:\\App\\sub\\b.txt=\nC:\\App\\font.ttf=\n"
      "[RegFonts]\nDemo (TrueType)=C:\\App\\font.ttf\n"
      "[Shortcuts]\nC:\\Links\\App.lnk=\n");

  EXPECT_TRUE(report.Succeeded());
  // The pre-run program comes first and sees a.txt present, then shortcuts, fonts, files, values,
  // INI, environment, folders and keys, with the deeper key first. The uninstall key, the log file
  // and the post-run program follow, and C:\App comes last because it holds the log.
  const std::vector<std::string> expected = {
      "run " + pre,
      "shortcut C:\\Links\\App.lnk",
      "font Demo (TrueType)",
      "file C:\\App\\a.txt",
      "file C:\\App\\sub\\b.txt",
      "file C:\\App\\font.ttf",
      "value HKLM\\SOFTWARE\\Demo\\Deep\\'Value'",
      "ini 'win.ini','Demo','Key'",
      "environment DEMO",
      "folder C:\\App\\sub",
      "folder C:\\Links",
      "key HKLM\\SOFTWARE\\Demo\\Deep",
      "key HKLM\\SOFTWARE\\Demo",
      "uninstall-key HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo",
      "own-file C:\\App\\install.log",
      "run " + post,
      "folder C:\\App",  // once the log was gone
  };
  EXPECT_EQ(report.done, expected);
  EXPECT_EQ(Trace(), "pre.sh present before\npost.sh gone after\n");
  EXPECT_FALSE(fs::exists(OnC("App")));
  // The 'win.ini' entry is resolved to C:\windows\win.ini.
  EXPECT_EQ(IniReadString("C:\\windows\\win.ini", "Demo", "Key", "gone"), "gone");
  EXPECT_FALSE(RegPathKeyExists("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo"));
  EXPECT_FALSE(RegPathValueExists("HKCU\\Environment", "DEMO"));
}

TEST_F(UninstallerTest, SharedFilesGoWithTheirLastUse) {
  struct Case {
    int count;  // before; 0 for no value
    bool silent;
    bool answer;
    bool removed;
    int countAfter;  // 0 for no value
    bool asked;
  };
  // With a use count above 1, the count is decremented and the file stays, without asking. At 1,
  // or with no value, the file goes: silently, or after asking when not silent. A 'no' keeps the
  // file but still drops the count value.
  const Case cases[] = {
      {3, true, false, false, 2, false},
      {2, false, true, false, 1, false},
      {1, true, false, true, 0, false},
      {1, false, true, true, 0, true},
      {1, false, false, false, 0, true},  // the user keeps it
      {0, true, false, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + (c.silent ? " silent" : " asking"));
    MakeFile(OnC("App/shared.dll"), "dll");
    RegPathDeleteValue(kShared, "C:\\App\\shared.dll");
    if (c.count > 0) {
      ASSERT_TRUE(RegPathWriteInteger(kShared, "C:\\App\\shared.dll", c.count));
    }
    answer = c.answer;
    asked.clear();
    const auto report = Run("[CopyFiles]\nC:\\App\\shared.dll=\n[SharedFiles]\nC:\\App\\shared.dll=\n", c.silent);
    EXPECT_TRUE(report.Succeeded());
    EXPECT_EQ(!fs::exists(OnC("App/shared.dll")), c.removed);
    EXPECT_EQ(RegPathReadInteger(kShared, "C:\\App\\shared.dll", 0), c.countAfter);
    EXPECT_EQ(RegPathValueExists(kShared, "C:\\App\\shared.dll"), c.countAfter != 0);
    EXPECT_EQ(!asked.empty(), c.asked);
  }
}

TEST_F(UninstallerTest, ReportsMissingAndUndeletableFiles) {
  MakeFile(OnC("Locked/c.txt"), "c");
  // With only read and execute rights on the folder, c.txt cannot be deleted; rights are restored
  // afterward so the temporary folder can be cleaned up.
  fs::permissions(OnC("Locked"), fs::perms::owner_read | fs::perms::owner_exec);
  const auto report = Run("[CopyFiles]\nC:\\App\\gone.txt=\nC:\\Locked\\c.txt=\n");
  fs::permissions(OnC("Locked"), fs::perms::owner_all);
  EXPECT_EQ(Kinds(report, Kind::kMissing), std::vector<std::string>{"C:\\App\\gone.txt"});
  // Root ignores folder permissions, so the deletion failure is only checked for other users.
  if (geteuid() != 0) {
    EXPECT_EQ(Kinds(report, Kind::kFailed), std::vector<std::string>{"C:\\Locked\\c.txt"});
    EXPECT_FALSE(report.Succeeded());
  }
}

TEST_F(UninstallerTest, NeverReachesThroughALinkInsideTheInstallation) {
  const std::string outside = temp_.path() + "/outside";
  MakeFile(outside + "/f.txt", "keep");
  MakeFile(outside + "/target.txt", "keep");
  // Inside the installation, sub is a link to a folder outside it and link.txt is a link to an
  // outside file.
  fs::create_directory_symlink(outside, OnC("App/sub"));
  fs::create_symlink(outside + "/target.txt", OnC("App/link.txt"));
  // Outside the installation's folders a link is the machine's own (a profile folder, a drive).
  MakeFolder(outside + "/profile");
  MakeFile(outside + "/profile/App.lnk", "shortcut");
  fs::create_directory_symlink(outside + "/profile", OnC("Desktop"));

  const auto report = Run(
      "[CreateDirs]\nC:\\App=\nC:\\App\\sub=\n"
      "[Shortcuts]\nC:\\Desktop\\App.lnk=\n"
      "[CopyFiles]\nC:\\App\\sub\\f.txt=\nC:\\App\\link.txt=\n");

  EXPECT_EQ(ReadFile(outside + "/f.txt"), "keep");
  EXPECT_EQ(ReadFile(outside + "/target.txt"), "keep");
  // The link file itself is removed while its target stays.
  EXPECT_FALSE(fs::exists(fs::symlink_status(OnC("App/link.txt"))));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(OnC("App/sub"))));
  // Desktop is not one of the logged folders, so the shortcut is removed through the link.
  EXPECT_FALSE(fs::exists(outside + "/profile/App.lnk"));
  // Files reached through the linked folder are reported as failed rather than deleted, and so is
  // the linked folder, which stays in place.
  EXPECT_EQ(Kinds(report, Kind::kFailed), (std::vector<std::string>{"C:\\App\\sub\\f.txt", "C:\\App\\sub"}));
}

TEST_F(UninstallerTest, AProgramThatMustSucceedFirstStopsEverything) {
  MakeFile(OnC("App/a.txt"), "a");
  const std::string pre = TraceScript("pre.sh", 3);
  // The pre-run script exits with 3. The report stops before the start, and the file and the log
  // remain.
  const auto report = Run("[PreRunApp]\n0='" + pre + "','','',1,'',1,1\n[CopyFiles]\nC:\\App\\a.txt=\n");
  EXPECT_TRUE(report.stoppedBeforeStart);
  EXPECT_FALSE(report.Succeeded());
  EXPECT_TRUE(fs::exists(OnC("App/a.txt")));
  EXPECT_TRUE(host::FileExists(kLog));
}

TEST_F(UninstallerTest, ListEntriesLeaveTheOthersAndEmptyListsGo) {
  // Type 2 is REG_EXPAND_SZ, and the data carries its terminating NUL.
  ASSERT_TRUE(host::Registry::SetValue(host::RootKey::kCurrentUser, "Environment", "PATH", 2,
                                       "C:\\keep;C:\\App\\bin; c:\\app\\lib ;C:\\other\0"s));
  ASSERT_TRUE(RegPathWriteString("HKCU\\Environment", "ONLYOURS", "C:\\App\\bin"));
  const auto report = Run("[EnvVars]\nPATH=C:\\App\\bin;C:\\App\\lib\nONLYOURS=C:\\App\\bin\n");
  EXPECT_TRUE(report.Succeeded());
  const auto path = host::Registry::QueryValue(host::RootKey::kCurrentUser, "Environment", "PATH");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->type, 2u);
  // Only the logged entries go, matched without regard to case or surrounding spaces, and the
  // value keeps its type and NUL. ONLYOURS would be left empty, so it is deleted.
  EXPECT_EQ(path->data, "C:\\keep;C:\\other\0"s);
  EXPECT_FALSE(RegPathValueExists("HKCU\\Environment", "ONLYOURS"));
}

TEST_F(UninstallerTest, KeepsFoldersAndKeysThatHoldOthers) {
  MakeFile(OnC("App/data/user.txt"), "mine");
  ASSERT_TRUE(RegPathWriteString("HKCU\\SOFTWARE\\Demo", "UserSetting", "1"));
  ASSERT_TRUE(host::Registry::CreateKey(host::RootKey::kCurrentUser, "SOFTWARE\\Demo\\Empty"));
  const auto report = Run("[CreateDirs]\nC:\\App\\=\nC:\\App\\data=\n[CreateKeys]\nHKCU\\SOFTWARE\\Demo=\nHKCU\\SOFTWARE\\Demo\\Empty=\n");
  EXPECT_TRUE(report.Succeeded());
  // Folders and keys that still hold something are kept and reported, with data before App. The
  // trailing backslash in 'C:\App\' is dropped in the report. The empty subkey goes, and the log
  // file is deleted even though its folder stays.
  EXPECT_EQ(Kinds(report, Kind::kKept), (std::vector<std::string>{"C:\\App\\data", "C:\\App", "HKCU\\SOFTWARE\\Demo"}));
  EXPECT_TRUE(fs::exists(OnC("App/data/user.txt")));
  EXPECT_FALSE(RegPathKeyExists("HKCU\\SOFTWARE\\Demo\\Empty"));
  EXPECT_TRUE(RegPathValueExists("HKCU\\SOFTWARE\\Demo", "UserSetting"));
  EXPECT_FALSE(host::FileExists(kLog));
}

TEST_F(UninstallerTest, ALogThatListsNothingLeavesTheMachineAsItWas) {
  WriteHostFile(kLog, "");
  const auto before = MachineSnapshot(machine_, "drive_c/App");
  // Every entry here is malformed: the AddReg, AddIni and RunApp entries fail and 'not a path' is
  // reported missing, and nothing under C:\App changes.
  const auto report = Run("[CopyFiles]\nnot a path=\n[AddReg]\nbroken=\n[AddIni]\nbroken=\n[RunApp]\n1=broken\n");
  EXPECT_EQ(Kinds(report, Kind::kFailed).size(), 3u);
  EXPECT_EQ(Kinds(report, Kind::kMissing), std::vector<std::string>{"not a path"});
  EXPECT_EQ(SnapshotDifferences(before, MachineSnapshot(machine_, "drive_c/App")), "");
}

TEST_F(UninstallerTest, RemovesWhatAnEscapedKeyNames) {
  MakeFile(OnC("App/a=b.txt"), "a");
  // The '*' prefix marks an escaped key, and %3D decodes back to '=' in the file name.
  const UninstallReport report = Run("[CopyFiles]\n*C:\\App\\a%3Db.txt=\n");
  EXPECT_TRUE(report.Succeeded());
  EXPECT_FALSE(fs::exists(OnC("App/a=b.txt")));
}

// Only a log whose digest the application's registration keeps is followed.
TEST_F(UninstallerTest, TrustsOnlyTheLogTheRegistrationVouchesFor) {
  const std::string key = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";
  const std::string log = "[Strings]\nAppID=Demo\n[CopyFiles]\nC:\\App\\a.txt=\n";
  const std::string forged = log + "Z:\\home\\user\\important.txt=\n";
  // A refusal is a non-empty message. With no digest registered under the log's AppID, the log is
  // refused.
  EXPECT_NE(UninstallLogRefusal(kLog, log), "");  // nothing registered
  ASSERT_TRUE(RegPathWriteString(key, kUninstallLogDigestValue, StateFileDigest(log)));
  EXPECT_EQ(UninstallLogRefusal(kLog, log), "");
  const std::string refusal = UninstallLogRefusal(kLog, forged);
  EXPECT_NE(refusal.find("C:\\App\\install.log"), std::string::npos) << refusal;
  // A digest registered for Demo does not vouch for a log whose AppID is Other.
  EXPECT_NE(UninstallLogRefusal(kLog, "[Strings]\nAppID=Other\n[CopyFiles]\nC:\\App\\a.txt=\n"), "");
  // The same digest under HKCU serves as well; another application's digest does not.
  ASSERT_TRUE(RegPathDeleteKey(key, true));
  ASSERT_TRUE(RegPathWriteString("HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo",
                                 kUninstallLogDigestValue, StateFileDigest(log)));
  EXPECT_EQ(UninstallLogRefusal(kLog, log), "");
  // The digest is always 64 characters long, and it is the value stored under the registration.
  EXPECT_EQ(StateFileDigest(log).size(), 64u);
}

// A removal that fails part-way keeps what the next run needs: the registration and the log. The
// next run finishes it without starting the programs that want the whole application again, and
// without giving back the uses of shared files a second time.
TEST_F(UninstallerTest, AnUnfinishedUninstallIsFinishedByTheNext) {
  registration = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";
  ASSERT_TRUE(RegPathWriteString(registration, "DisplayName", "Demo"));
  ASSERT_TRUE(RegPathWriteInteger(kShared, "C:\\App\\shared.dll", 2));
  MakeFile(OnC("App/a.txt"), "a");
  MakeFile(OnC("App/shared.dll"), "dll");
  const std::string pre = TraceScript("pre.sh");
  const std::string log = "[PreRunApp]\n0='" + pre + "','','',1,'',1,1\n"
                          "[CreateDirs]\nC:\\App=\n"
                          "[CreateKeys]\n" + registration + "=\n"
                          "[CopyFiles]\nC:\\App\\a.txt=\nC:\\App\\shared.dll=\n"
                          "[SharedFiles]\nC:\\App\\shared.dll=\n"
                          "[AddReg]\nHKCU\\Software\\Kept\\'a'=\n";
  // The user's registry file cannot be written (it has a line Tessaly cannot read): the value stays.
  const std::string user = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
                           "#arch=win64\n\n[Software\\\\Kept] 1700000000\n\"a\"=\"1\"\n";
  ASSERT_TRUE(host::CloseMachine().ok());
  MakeFile(machine_ + "/user.reg", user + "\"b=\"2\"\n");
  ASSERT_TRUE(host::OpenMachine(machine_).ok());

  const UninstallReport first = Run(log);
  // The HKCU value could not be removed, so the run is unfinished and the registration and the log
  // survive. The shared count has already gone from 2 to 1.
  EXPECT_TRUE(first.unfinished);
  EXPECT_FALSE(first.Succeeded());
  EXPECT_EQ(Kinds(first, Kind::kFailed), std::vector<std::string>{"HKCU\\Software\\Kept\\'a'"});
  EXPECT_FALSE(fs::exists(OnC("App/a.txt")));
  EXPECT_TRUE(RegPathValueExists(registration, "DisplayName"));
  EXPECT_TRUE(host::FileExists(kLog));
  EXPECT_EQ(RegPathReadInteger(kShared, "C:\\App\\shared.dll", 0), 1);

  // The next run finds what reached the disk, and a registry file that can be written again.
  ASSERT_TRUE(host::CloseMachine().ok());
  MakeFile(machine_ + "/user.reg", user);
  ASSERT_TRUE(host::OpenMachine(machine_).ok());
  // The second run starts from the same log after the registry file has been repaired.
  const UninstallReport second = Run(log);
  EXPECT_TRUE(second.Succeeded());
  EXPECT_FALSE(second.unfinished);
  // The trace holds only the first run's line, so the pre-run program is not started again when
  // finishing.
  EXPECT_EQ(Trace(), "pre.sh present \n");
  EXPECT_EQ(Kinds(second, Kind::kMissing), std::vector<std::string>{"C:\\App\\a.txt"});
  EXPECT_FALSE(RegPathValueExists("HKCU\\Software\\Kept", "a"));
  EXPECT_TRUE(fs::exists(OnC("App/shared.dll")));  // still the other installation's
  // The count stays at 1 because this installation's use was already given back, and the file
  // stays with it.
  EXPECT_EQ(RegPathReadInteger(kShared, "C:\\App\\shared.dll", 0), 1);
  EXPECT_FALSE(RegPathKeyExists(registration));
  EXPECT_FALSE(host::FileExists(kLog));
}

TEST_F(UninstallerTest, AForgedUninstallKeyLeavesEveryRegistration) {
  const std::string uninstall = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  ASSERT_TRUE(RegPathWriteString(uninstall + "\\Other", "DisplayName", "Other"));
  ASSERT_TRUE(RegPathWriteString(uninstall + "\\Demo", "DisplayName", "Demo"));
  // Keys made only of backslashes below Uninstall are not treated as registrations, so Other
  // survives and only Demo is removed.
  Run("[CreateKeys]\n" + uninstall + "\\\\\\=\n" + uninstall + "\\\\=\n" + uninstall + "\\Demo=\n");
  EXPECT_TRUE(RegPathValueExists(uninstall + "\\Other", "DisplayName"));
  EXPECT_FALSE(RegPathKeyExists(uninstall + "\\Demo"));
}

}  // namespace
}  // namespace tessaly::test
