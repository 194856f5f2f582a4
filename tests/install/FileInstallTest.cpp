// The file step on a machine: packages made by the package builder, extracted through the unpacker
// library as the engine loads it, with plug-in events answered by a recording double.
#include "install/FileInstall.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/Variables.h"
#include "install/Actions.h"
#include "install/FileRegistration.h"
#include "install/UninstallLog.h"
#include "packages/Cipher.h"
#include "packages/Encryption.h"
#include "authoring/PackageWriter.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/MessageQueue.h"
#include "platform/Path.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"
#include "platform/WorkerThread.h"
#include "support/FileNames.h"
#include "support/IniFile.h"
#include "support/PluginEvents.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "tessaly/plugin.h"
#include "tests/database/DatabaseFixture.h"
#include "tests/install/MachineSnapshot.h"
#include "tests/testing/FreshRunState.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using builder::PackageEntry;

// The engine's temporary folder as the code sees it. kEngineTempOnHost names the same folder
// relative to the host machine folder, the form MachineSnapshot takes.
constexpr char kEngineTemp[] = "C:\\windows\\temp\\xo\\";
constexpr char kEngineTempOnHost[] = "drive_c/windows/temp/xo";
// Key whose values, one per full file path, hold how many installations use a shared file.
constexpr char kSharedDlls[] = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs\\";
// The cabinet's date of every packed file: 2025-01-01 12:00:00, local time.
constexpr uint16_t kPackedDate = 0x5A21;
constexpr uint16_t kPackedTime = 0x6000;
// The date goes in the high 16 bits and the time in the low 16. This is the form passed to
// LocalDosDateTimeToFileTime and compared with a written file's last-write time.
constexpr uint32_t kPackedDosTime = (uint32_t{kPackedDate} << 16) | kPackedTime;

// A package entry whose size is taken from its content and whose date and time are the fixed
// packed ones.
PackageEntry Entry(std::string name, std::string content) {
  PackageEntry entry;
  entry.file.name = std::move(name);
  entry.file.size = static_cast<uint32_t>(content.size());
  entry.file.date = kPackedDate;
  entry.file.time = kPackedTime;
  entry.content = std::move(content);
  return entry;
}

// Repeatable pseudo-random bytes: each byte is the top 8 bits of a linear congruential state
// seeded from seed, so a given size and seed always yield the same bytes.
std::string Noise(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The plug-ins: every event but the progress is traced as "<event> <kind> <record's file name>".
class RecordingEvents final : public PluginEvents {
 public:
  // Progress records its total percent from param2 and checks that param1 lies between 0 and 100.
  // A conflict records the file name passed in param1. Item events are named by their offset from
  // EV_BEFOREPROCESSITEM, which relies on before, after and process following in that order.
  intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t param2, bool /*toAll*/) override {
    if (event == EV_FILEINSTALLPROGRESS) {
      lastTotalPercent = param2;
      EXPECT_GE(param1, 0);
      EXPECT_LE(param1, 100);
    } else if (event == EV_VERSIONCONFLICT) {
      trace.push_back("conflict " + std::string(reinterpret_cast<const char*>(param1)));
    } else {
      const auto* record = reinterpret_cast<const TessalyFileItem*>(param2);
      const char* names[] = {"before", "after", "process"};
      // The number after the event name is param1's upper 16 bits; the tests see 0 for files and 4
      // for servers.
      std::string line = names[event - EV_BEFOREPROCESSITEM] + std::string(" ") +
                         std::to_string(param1 >> 16) + " " +
                         reinterpret_cast<const char*>(record->fileName);
      // On the process event, bit 0 of param1 marks an item that was skipped.
      if (event == EV_PROCESSITEM && (param1 & 1)) line += " skipped";
      if (record->action == TESSALY_FILE_ITEM_REMOVE) line += " remove";
      trace.push_back(line);
    }
    // The answer goes back to the engine and is 0 when a test sets none. In the tests below, a
    // nonzero answer to the before event vetoes that item.
    return answer ? answer(event, param1, param2) : 0;
  }
  intptr_t BroadcastByName(std::string_view, intptr_t, intptr_t, bool) override { return 0; }

  std::function<intptr_t(uint32_t event, intptr_t param1, intptr_t param2)> answer;
  std::vector<std::string> trace;
  // Stays -1 until the first progress event, so "no progress" can be told apart from 0.
  intptr_t lastTotalPercent = -1;
};

class FileStepTest : public test::DatabaseFixture {
 protected:
  // Points the engine's backup, font and GAC folders into kEngineTemp and creates the backup and
  // package folders. It also routes errors into messages and makes deleteFile fail for any path in
  // locked, compared upper-cased, so a file can act as in use.
  void SetUp() override {
    test::DatabaseFixture::SetUp();
    database->TempBackupPath = std::string(kEngineTemp) + "backup\\";
    database->TempFontsPath = std::string(kEngineTemp) + "fonts\\";
    database->TempGACPath = std::string(kEngineTemp) + "gac\\";
    MakeFolder(OnC("windows/temp/xo/backup"));
    MakeFolder(OnC("pkg"));
    actions->Database = database.get();
    actions->Services.showError = [this](std::string_view text) { messages.emplace_back(text); };
    actions->Services.deleteFile = [this](std::string_view file) {
      if (locked.count(host::AnsiUpper(file))) return false;
      // Clearing the attributes first lets a read-only target be deleted.
      host::SetFileAttributes(file, host::FileAttribute::kNormal);
      return host::DeleteFile(file);
    };
    log.SetPath(std::string(kEngineTemp) + "install.log");
    log.EnableUninstallLog();
    // The unpacker library built for the tests, given in its Windows form as the engine loads it.
    services.unpackerLibrary = host::WindowsPathFromHost(TESSALY_TEST_UNPACK_LIBRARY);
    services.cannotInstallFormat = [] { return std::string("Cannot install %s"); };
    services.errorBox = [this](std::string_view caption, std::string_view text) {
      messages.push_back(std::string(caption) + ": " + std::string(text));
    };
    // Every broadcast of the step reaches events until TearDown clears this again.
    SetPluginEvents(&events);
  }
  void TearDown() override {
    SetPluginEvents(nullptr);
    test::DatabaseFixture::TearDown();
  }

  // Builds the package `name` into C:\pkg\ and adds it to the database.
  TxoPackage& AddPackage(const std::string& name, const std::vector<PackageEntry>& data,
                         const std::string& password = "") {
    builder::PackageContent content;
    content.fileName = name;
    content.data = data;
    builder::PackageOptions options;
    options.outputFolder = OnC("pkg");
    // A password becomes the package's data key; with an empty one, no data key is set.
    if (!password.empty()) options.dataKey = CipherKey::FromText(password);
    std::vector<std::unique_ptr<builder::OutputFile>> outputs;
    // WritePackage returns an empty string when it succeeds. Each output must also be committed
    // before the file is in C:\pkg.
    EXPECT_EQ(builder::WritePackage(content, options, outputs), "");
    for (auto& output : outputs) EXPECT_TRUE(output->Commit()) << output->Error();
    TxoPackage& package = database->Packages.Add();
    package.SetFileName(name);
    package.FullFileName = "C:\\pkg\\" + name;
    package.TempPath = std::string(kEngineTemp) + name + "\\";
    // DataSize is the sum of the entries' unpacked sizes.
    for (const PackageEntry& entry : data) package.DataSize += static_cast<int32_t>(entry.file.size);
    return package;
  }

  bool Extract() {
    // A new step for each call, so tests that extract in a loop share only the database, actions,
    // log and services.
    TFileStep step(*database, *actions, log, services);
    return step.ExtractPackages();
  }

  // A file of the machine with content and a last-write time.
  void Existing(std::string_view path, std::string_view content, host::FileTime time = 0) {
    // Missing folders are created first, and a time of 0 leaves the time the write gave.
    ASSERT_TRUE(ForceFolderOnHost(ExtractFilePath(path)));
    WriteHostFile(path, content);
    if (time != 0) {
      ASSERT_TRUE(host::SetLastWriteTime(path, time));
    }
  }
  static bool ForceFolderOnHost(std::string_view folder) {
    // create_directories returns false when the folder already exists, so is_directory makes that
    // case succeed too.
    return fs::create_directories(Host(folder)) || fs::is_directory(Host(folder));
  }
  static host::FileTime PackedTime() { return *host::LocalDosDateTimeToFileTime(kPackedDosTime); }
  // One day after the packed time, in units of 100 nanoseconds: 10,000,000 per second, times 3600,
  // times 24.
  static host::FileTime Later() { return PackedTime() + 10'000'000ull * 3600 * 24; }

  std::map<std::string, std::string> Snapshot() { return test::MachineSnapshot(machine_, kEngineTempOnHost); }

  test::FreshRunState run_;
  RecordingEvents events;
  TXMLObjectPtr<TInstallActions> actions = TXMLObject::Create<TInstallActions>(nullptr);
  TUninstallLog log;
  FileStepServices services;
  std::vector<std::string> messages;
  std::set<std::string> locked;
};

constexpr char kProject[] = R"(<xo2project>
  <variables><var name="App" value="C:\App"/></variables>
  <components><component id="Main" package="pack"><files>
    <file src="bin\*.*" dst="%App%\*.*"/>
    <file src="readme" dst="%App%\docs\readme.txt"/>
  </files></component></components></xo2project>)";

TEST_F(FileStepTest, ExtractsEachMatchedFileToItsTargetAndRecordsIt) {
  Load(kProject);
  AddPackage("pack", {Entry("data\\Main\\bin\\app.exe", "program"), Entry("data\\Main\\bin\\sub\\x.dll", "library"),
                      Entry("data\\Main\\readme", "read me"), Entry("data\\Main\\unused.txt", "no item"),
                      Entry("data\\Gone\\a.txt", "no component")});
  ASSERT_TRUE(Extract());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ReadHostFile("C:\\App\\app.exe"), "program");
  EXPECT_EQ(ReadHostFile("C:\\App\\sub\\x.dll"), "library");
  EXPECT_EQ(ReadHostFile("C:\\App\\docs\\readme.txt"), "read me");
  EXPECT_FALSE(host::FileExists("C:\\App\\unused.txt"));
  // The written file keeps the packed date and time, not the time of extraction.
  EXPECT_EQ(host::FileTimeToLocalDosDateTime(*host::LastWriteTime("C:\\App\\app.exe")), kPackedDosTime);
  EXPECT_EQ(events.lastTotalPercent, 100);
  // Before events carry the packed short name, while process and after carry the full target.
  // Files no item matches, such as unused.txt and the file of the undefined component Gone, get
  // only a process event marked skipped, after all the written files.
  EXPECT_EQ(events.trace, (std::vector<std::string>{
                              "before 0 app.exe", "process 0 C:\\App\\app.exe", "after 0 C:\\App\\app.exe",
                              "before 0 x.dll", "process 0 C:\\App\\sub\\x.dll", "after 0 C:\\App\\sub\\x.dll",
                              "before 0 readme", "process 0 C:\\App\\docs\\readme.txt",
                              "after 0 C:\\App\\docs\\readme.txt", "process 0 unused.txt skipped",
                              "process 0 a.txt skipped"}));

  actions->WriteUninstallLog(log);
  ASSERT_TRUE(IniFlushAll());
  const std::string uninstallLog = ReadHostFile(log.Path());
  // Each written file has an entry, and the three folders the step created are listed under
  // [CreateDirs] in the order they were made.
  for (const char* entry : {"C:\\App\\app.exe=", "C:\\App\\sub\\x.dll=", "C:\\App\\docs\\readme.txt=",
                            "[CreateDirs]\r\nC:\\App=\r\nC:\\App\\sub=\r\nC:\\App\\docs="}) {
    EXPECT_NE(uninstallLog.find(entry), std::string::npos) << entry << "\n" << uninstallLog;
  }
}

TEST_F(FileStepTest, APlugInVetoOrDontOverwriteKeepsTheFileAndItIsStillCounted) {
  Load(R"(<xo2project><components><component id="Main"><files>
      <file src="a.txt" dst="C:\App\a.txt" flags="dont_overwrite"/>
      <file src="b.txt" dst="C:\App\b.txt"/>
    </files></component></components></xo2project>)");
  AddPackage("pack", {Entry("data\\Main\\a.txt", "new a"), Entry("data\\Main\\b.txt", "new b")});
  Existing("C:\\App\\a.txt", "old a");
  // Answering 1 to b.txt's before event vetoes it, while a.txt is kept by dont_overwrite without
  // any answer.
  events.answer = [](uint32_t event, intptr_t, intptr_t record) -> intptr_t {
    const auto* file = reinterpret_cast<const TessalyFileItem*>(record);
    return event == EV_BEFOREPROCESSITEM && std::string_view(reinterpret_cast<const char*>(file->fileName)) == "b.txt";
  };
  ASSERT_TRUE(Extract());
  EXPECT_EQ(ReadHostFile("C:\\App\\a.txt"), "old a");
  EXPECT_FALSE(host::FileExists("C:\\App\\b.txt"));
  // Both files still count toward the total, which reaches 100, but the kept a.txt is not recorded
  // as an installed file.
  EXPECT_EQ(events.lastTotalPercent, 100);
  EXPECT_EQ(actions->FindFile("C:\\App\\a.txt"), nullptr);
}

// The version rule against three existing targets, each newer than the packed file (written later,
// no version known): what the plug-ins answer and what is left in place.
TEST_F(FileStepTest, NewerTargetsFollowTheConflictAnswersAndTheirMemory) {
  // The cases show the answers: 1 keeps this file, 2 replaces it, 3 keeps it and every later one
  // without asking, and 4 replaces all. Any other answer, 0 or 7, repeats the last decision, or
  // keeps when there was none. So {2, 0, 1} gives 1, 1, 0. dont_ask keeps all silently, no_version
  // replaces all without a conflict, and dont_overwrite keeps all.
  const struct {
    const char* flags;
    std::vector<intptr_t> answers;  // to the conflicts in turn; 0 when they run out
    const char* replaced;           // a, b, c: 1 replaced, 0 kept
    size_t questions;
  } kCases[] = {
      {"", {}, "000", 3},
      {"dont_ask", {2}, "000", 0},
      {"", {2, 0, 1}, "110", 3},
      {"", {1, 2, 7}, "011", 3},
      {"", {3}, "000", 1},
      {"", {4}, "111", 1},
      {"", {1, 4}, "011", 2},
      {"no_version", {}, "111", 0},
      {"dont_overwrite", {4}, "000", 0},
  };
  Load(R"(<xo2project><components><component id="Main"><files>
      <file src="*.dll" dst="C:\App\*.dll"/></files></component></components></xo2project>)");
  // The single wildcard item whose Flags each case rewrites.
  TxoFile& item = database->Components.FindByID("Main")->Files.Items(0);
  AddPackage("pack", {Entry("data\\Main\\a.dll", "new a"), Entry("data\\Main\\b.dll", "new b"),
                      Entry("data\\Main\\c.dll", "new c")});
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.flags) + " " + c.replaced);
    item.SetPropText("Flags", c.flags);
    // Each round restores all three targets as "old" files dated after the packed ones, so every
    // one is a newer target again.
    for (const char* name : {"a", "b", "c"}) Existing("C:\\App\\" + std::string(name) + ".dll", "old", Later());
    size_t asked = 0;
    events.answer = [&](uint32_t event, intptr_t, intptr_t) -> intptr_t {
      if (event != EV_VERSIONCONFLICT) return 0;
      // Once the answers run out, each further question is still counted and answered with 0.
      return asked < c.answers.size() ? c.answers[asked++] : (++asked, 0);
    };
    ASSERT_TRUE(Extract());
    EXPECT_EQ(asked, c.questions);
    std::string replaced;
    for (const char* name : {"a", "b", "c"}) {
      replaced += ReadHostFile("C:\\App\\" + std::string(name) + ".dll") == "old" ? '0' : '1';
    }
    EXPECT_EQ(replaced, c.replaced);
  }
}

TEST_F(FileStepTest, AnIdenticalTargetIsSkippedExceptInRepairMode) {
  Load(R"(<xo2project><components><component id="Main"><files>
      <file src="same.dll" dst="C:\App\same.dll"/><file src="size.dll" dst="C:\App\size.dll"/>
    </files></component></components></xo2project>)");
  TxoPackage& package = AddPackage("pack", {Entry("data\\Main\\same.dll", "12345"), Entry("data\\Main\\size.dll", "12345")});
  for (const char* name : {"Main\\same.dll", "Main\\size.dll"}) {
    TxoFileInfo& info = package.FileInfos.Add();
    info.SetName(name);
    info.Version = "1.0.0.0";
  }
  for (const bool repair : {false, true}) {
    gRun.flags.RepairMode = repair;
    // same.dll matches in size and time but not in content, and it is skipped unless RepairMode is
    // on. size.dll differs in size and is replaced in both runs.
    Existing("C:\\App\\same.dll", "abcde", PackedTime());
    Existing("C:\\App\\size.dll", "abcdef", PackedTime());
    ASSERT_TRUE(Extract());
    EXPECT_EQ(ReadHostFile("C:\\App\\same.dll"), repair ? "12345" : "abcde");
    EXPECT_EQ(ReadHostFile("C:\\App\\size.dll"), "12345");
  }
}

TEST_F(FileStepTest, SharedFilesAreCountedOncePerInstallation) {
  Load(R"(<xo2project><components><component id="Main"><files>
      <file src="new.dll" dst="C:\App\new.dll" flags="shared"/>
      <file src="old.dll" dst="C:\App\old.dll" flags="shared"/>
      <file src="kept.dll" dst="C:\App\kept.dll" flags="shared,dont_overwrite"/>
      <file src="again.dll" dst="C:\App\new.dll" flags="shared,no_version"/>
      <file src="counted.dll" dst="C:\App\counted.dll" flags="shared"/>
    </files></component></components></xo2project>)");
  AddPackage("pack", {Entry("data\\Main\\new.dll", "n"), Entry("data\\Main\\old.dll", "o"),
                      Entry("data\\Main\\kept.dll", "k"), Entry("data\\Main\\again.dll", "a"),
                      Entry("data\\Main\\counted.dll", "c")});
  Existing("C:\\App\\old.dll", "was here");
  Existing("C:\\App\\kept.dll", "was here");
  Existing("C:\\App\\counted.dll", "was here");
  // counted.dll starts with a count of 3.
  ASSERT_TRUE(RegPathWriteInteger(kSharedDlls, "C:\\App\\counted.dll", 3));
  ASSERT_TRUE(Extract());
  const struct {
    const char* file;
    int32_t count;
  } kCounts[] = {{"C:\\App\\new.dll", 1}, {"C:\\App\\old.dll", 2}, {"C:\\App\\kept.dll", 2},
                 {"C:\\App\\counted.dll", 4}};
  for (const auto& c : kCounts) {
    EXPECT_EQ(RegPathReadInteger(kSharedDlls, c.file, 0), c.count) << c.file;
    // Each shared file is also logged for uninstall.
    EXPECT_TRUE(log.IsLogged(kLogSharedFiles, c.file)) << c.file;
  }
}

TEST_F(FileStepTest, ATargetInUseIsWrittenBesideItForTheRestart) {
  Load(R"(<xo2project><components><component id="Main"><files>
      <file src="busy.dll" dst="C:\App\busy.dll" flags="no_version"/></files></component></components></xo2project>)");
  AddPackage("pack", {Entry("data\\Main\\busy.dll", "new content")});
  Existing("C:\\App\\busy.dll", "in use");
  // With the path in locked, deleteFile fails for this target, as it would for a file in use.
  locked.insert(host::AnsiUpper("C:\\App\\busy.dll"));
  ASSERT_TRUE(Extract());
  const TInstallFile* file = actions->FindFile("C:\\App\\busy.dll");
  ASSERT_NE(file, nullptr);
  // The new content waits in a temporary file in the target's own folder, the old file stays, and
  // Reboot is set for the replacement.
  ASSERT_TRUE(file->ReplacePending);
  EXPECT_EQ(ExtractFilePath(file->TmpFileName), "C:\\App\\");
  EXPECT_EQ(ReadHostFile(file->TmpFileName), "new content");
  EXPECT_EQ(ReadHostFile("C:\\App\\busy.dll"), "in use");
  EXPECT_TRUE(GetVarBool(database.get(), "Reboot", false));
}

TEST_F(FileStepTest, AFileThatCannotBeBackedUpIsNeitherDeletedNorOverwritten) {
  Load(R"(<xo2project><components><component id="Main"><files>
      <file src="app.exe" dst="C:\App\app.exe" flags="no_version"/></files></component></components></xo2project>)");
  AddPackage("pack", {Entry("data\\Main\\app.exe", "new")});
  Existing("C:\\App\\app.exe", "original");
  WriteHostFile(database->TempBackupPath + "blocked", "");
  database->TempBackupPath += "blocked\\";  // a file stands where the backup folder would be
  // The backup cannot be made, so the step fails before touching the target and names the file
  // using the cannotInstallFormat text.
  EXPECT_FALSE(Extract());
  EXPECT_EQ(ReadHostFile("C:\\App\\app.exe"), "original");
  EXPECT_EQ(messages, std::vector<std::string>{"Cannot install app.exe"});
}

TEST_F(FileStepTest, TheRemovalPassBacksUpAndDeletesWhatItsItemsMatch) {
  Load(R"(<xo2project><components><component id="Main"><files>
      <file dst="C:\App\*.old" action="remove"/>
      <file dst="C:\App\vetoed.tmp" action="remove"/>
    </files></component></components></xo2project>)");
  Existing("C:\\App\\a.old", "a");
  Existing("C:\\App\\b.old", "b");
  Existing("C:\\App\\vetoed.tmp", "v");
  Existing("C:\\App\\keep.txt", "k");
  // Remove items pass through the before event too, so this answer vetoes the removal of
  // vetoed.tmp.
  events.answer = [](uint32_t event, intptr_t, intptr_t record) -> intptr_t {
    const auto* file = reinterpret_cast<const TessalyFileItem*>(record);
    return event == EV_BEFOREPROCESSITEM &&
           std::string_view(reinterpret_cast<const char*>(file->fileName)).ends_with(".tmp");
  };
  const auto before = Snapshot();
  TxoPackage package(nullptr);
  TFileStep step(*database, *actions, log, services);
  // The package passed here is empty; only the component's remove items act.
  EXPECT_TRUE(step.RemoveFiles(package, *database->Components.FindByID("Main")));
  EXPECT_FALSE(host::FileExists("C:\\App\\a.old"));
  EXPECT_FALSE(host::FileExists("C:\\App\\b.old"));
  EXPECT_TRUE(host::FileExists("C:\\App\\vetoed.tmp"));
  EXPECT_TRUE(host::FileExists("C:\\App\\keep.txt"));
  // The after event of a removal reports the full path, once for each file removed.
  EXPECT_EQ(std::count(events.trace.begin(), events.trace.end(), "after 0 C:\\App\\a.old remove"), 1);
  // The deleted files were backed up first, so rollback brings back the snapshot exactly.
  actions->Rollback();
  EXPECT_EQ(test::SnapshotDifferences(before, Snapshot()), "");
}

// A failed run rolls back to the machine as it was, byte for byte, wherever the failure comes.
TEST_F(FileStepTest, RollbackAfterAFailureAnywhereLeavesTheMachineAsItWas) {
  Load(R"(<xo2project>
    <variables><var name="App" value="C:\App"/></variables>
    <components><component id="Main" package="pack"><files>
      <file src="*.*" dst="%App%\*.*" flags="shared,no_version"/>
    </files></component></components></xo2project>)");
  // The two large noise files place the damaged byte well after the small files, so that failure
  // comes after earlier files are already written.
  std::vector<PackageEntry> files = {
      Entry("data\\Main\\app.exe", "new program"), Entry("data\\Main\\keep.txt", "new keep"),
      Entry("data\\Main\\lib\\deep\\one.dll", Noise(70000, 1)), Entry("data\\Main\\blocked\\x.dll", "x"),
      Entry("data\\Main\\lib\\two.dll", Noise(90000, 2)), Entry("data\\Main\\last.txt", "last")};
  // The state rollback must restore: a newer app.exe with a shared count of 3, and a read-only
  // keep.txt.
  Existing("C:\\App\\app.exe", "old program", Later());
  Existing("C:\\App\\keep.txt", "old keep");
  ASSERT_TRUE(host::SetFileAttributes("C:\\App\\keep.txt", host::FileAttribute::kReadOnly));
  ASSERT_TRUE(RegPathWriteInteger(kSharedDlls, "C:\\App\\app.exe", 3));

  enum class Failure { kPluginAbort, kUnwritableTarget, kDamagedBlock };
  const struct {
    Failure failure;
    int at;  // the item at which a plug-in aborts
  } kCases[] = {{Failure::kPluginAbort, 1}, {Failure::kPluginAbort, 2}, {Failure::kPluginAbort, 3},
                {Failure::kPluginAbort, 5}, {Failure::kPluginAbort, 6}, {Failure::kUnwritableTarget, 0},
                {Failure::kDamagedBlock, 0}};
  for (const auto& c : kCases) {
    // The trace shows the failure's number times 10 plus the item, for example 3 for a plug-in
    // abort at item 3 and 20 for the damaged block.
    SCOPED_TRACE(static_cast<int>(c.failure) * 10 + c.at);
    // Each case rebuilds the package from scratch, because the previous case may have damaged it.
    database->Packages.Clear();
    fs::remove_all(Host("C:\\pkg"));
    MakeFolder(OnC("pkg"));
    TxoPackage& package = AddPackage("pack", files);
    if (c.failure == Failure::kDamagedBlock) {
      // A payload byte of the last data block, well after the small files.
      const std::string host = Host(package.FullFileName);
      std::string bytes = ReadFile(host);
      // Flips bits in one byte 2000 bytes before the trailer.
      bytes[bytes.size() - builder::kPackageTrailerSize - 2000] ^= 0x55;
      std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
    }
    if (c.failure == Failure::kUnwritableTarget) {
      // A file standing where the blocked folder must go makes the write of x.dll fail.
      Existing("C:\\App\\blocked", "a file where the folder would be");
    } else {
      fs::remove(Host("C:\\App\\blocked"));
    }
    int items = 0;
    events.answer = [&](uint32_t event, intptr_t, intptr_t) -> intptr_t {
      // Setting AbortRequested during the before event of item at stops the step as an abort
      // command would.
      if (event == EV_BEFOREPROCESSITEM && ++items == c.at) gRun.flags.AbortRequested = true;  // CM_ABORTINSTALL
      return 0;
    };
    const auto before = Snapshot();
    gRun.flags.AbortRequested = false;
    messages.clear();
    EXPECT_FALSE(Extract());
    // An abort reports nothing, while each of the other two failures reports exactly one message.
    EXPECT_EQ(messages.size(), c.failure == Failure::kPluginAbort ? 0u : 1u);
    actions->Rollback();
    EXPECT_EQ(test::SnapshotDifferences(before, Snapshot()), "");
    EXPECT_EQ(messages.size(), c.failure == Failure::kPluginAbort ? 0u : 1u) << "rollback had nothing to report";
  }
}

TEST_F(FileStepTest, ExternalWildcardsWalkTheSourceTreeAndMakeEmptyFolders) {
  Load(R"(<xo2project><components><component id="Main"><files>
      <file src="C:\src\*.*" dst="C:\App\ext\*.*" flags="external"/>
    </files></component></components></xo2project>)");
  Existing("C:\\src\\a.txt", "a");
  Existing("C:\\src\\sub\\b.txt", "b");
  Existing("C:\\src\\sub\\deep\\c.txt", "c");
  ASSERT_TRUE(ForceFolderOnHost("C:\\src\\empty"));
  fs::create_directory_symlink(Host("C:\\src"), Host("C:\\src\\sub\\loop"));  // walked once only
  ASSERT_TRUE(Extract());
  EXPECT_EQ(ReadHostFile("C:\\App\\ext\\a.txt"), "a");
  EXPECT_EQ(ReadHostFile("C:\\App\\ext\\sub\\b.txt"), "b");
  EXPECT_EQ(ReadHostFile("C:\\App\\ext\\sub\\deep\\c.txt"), "c");
  EXPECT_TRUE(host::DirectoryExists("C:\\App\\ext\\empty"));
  // The link leads back to C:\src, which is already being walked, so its tree is not copied again
  // under loop.
  EXPECT_FALSE(host::DirectoryExists("C:\\App\\ext\\sub\\loop\\sub"));
}

TEST_F(FileStepTest, AMissingExternalSourceFailsTheStepNamingIt) {
  Load(R"(<xo2project><components><component id="Main"><files>
      <file src="C:\src\here.txt" dst="C:\App\here.txt" flags="external"/>
      <file src="C:\src\gone.txt" dst="C:\App\gone.txt" flags="external"/>
      <file src="C:\src\after.txt" dst="C:\App\after.txt" flags="external"/>
    </files></component></components></xo2project>)");
  Existing("C:\\src\\here.txt", "here");
  Existing("C:\\src\\after.txt", "after");
  // The message names the missing external source. here.txt stays written, the step stops before
  // after.txt, and no abort is requested.
  EXPECT_FALSE(Extract());
  EXPECT_EQ(messages, std::vector<std::string>{"Error: Cannot install C:\\src\\gone.txt"});
  EXPECT_TRUE(host::FileExists("C:\\App\\here.txt"));
  EXPECT_FALSE(host::FileExists("C:\\App\\after.txt"));
  EXPECT_FALSE(gRun.flags.AbortRequested);
}

// Names no Windows program could open are refused before anything of them is written.
TEST_F(FileStepTest, ANameWindowsForbidsIsRefused) {
  // A pipe, a device name with or without an extension, and a control character each make the name
  // refused.
  for (const char* name : {"a|b.txt", "NUL", "con.txt", "tab\there"}) {
    SCOPED_TRACE(name);
    messages.clear();
    // Each round starts from cleared actions and packages and a fresh load of the project.
    actions->Clear();
    database->Packages.Clear();
    Load(kProject);
    AddPackage("pack", {Entry(std::string("data\\Main\\bin\\") + name, "x")});
    EXPECT_FALSE(Extract());
    EXPECT_EQ(messages, std::vector<std::string>{"Cannot install " + std::string(name)});
    EXPECT_FALSE(fs::exists(Host("C:\\App\\" + std::string(name))));
    // Reset so the next round starts without an abort request.
    gRun.flags.AbortRequested = false;
  }
}

// A package whose data end early fails the step with a message naming it, leaves no part of a file
// where the file belongs, and keeps the file that was there.
TEST_F(FileStepTest, ADamagedPackageIsNamedAndLeavesNoHalfFile) {
  Load(kProject);
  std::string noise(200000, '\0');
  uint32_t state = 1;
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  AddPackage("pack", {Entry("data\\Main\\bin\\big.bin", noise)});
  // The user's file is dated a day before the packed time.
  Existing("C:\\App\\big.bin", "the user's", PackedTime() - 10'000'000ull * 3600 * 24);
  const std::string package = Host("C:\\pkg\\pack");
  const std::string bytes = ReadFile(package);
  // Keeps the first half and the last 64 bytes, so the data end early.
  WriteHostFile("C:\\pkg\\pack", bytes.substr(0, bytes.size() / 2) + bytes.substr(bytes.size() - 64));
  EXPECT_FALSE(Extract());
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("C:\\pkg\\pack"), std::string::npos) << messages.back();
  actions->Rollback();
  EXPECT_EQ(ReadHostFile("C:\\App\\big.bin"), "the user's");
  // After rollback only big.bin remains in C:\App, with no partial or temporary file beside it.
  for (const auto& entry : fs::directory_iterator(Host("C:\\App"))) {
    EXPECT_EQ(entry.path().filename(), "big.bin");
  }
}

TEST_F(FileStepTest, EncryptedExternalFilesAreDecipheredWhileCopied) {
  Load(R"(<xo2project><components><component id="Main"><files>
      <file src="C:\secret\*.bin" dst="C:\App\*.bin" flags="external,encrypt"/>
    </files></component></components></xo2project>)");
  // The check hash is made from the same password the database holds.
  SetVar(database.get(), "PswCheckHash", PasswordCheckHash("s3cret"));
  database->Password = "s3cret";
  // Each file is enciphered from a fresh chain, as the builder's encrypt-file writes it.
  const std::vector<std::string> plain = {Noise(300001, 7), "short", Noise(131072, 8)};
  for (size_t i = 0; i < plain.size(); ++i) {
    CipherContext cipher;
    CipherInit(cipher, CipherKey::FromText("s3cret"));
    std::string enciphered = plain[i];
    CipherEncrypt(cipher, reinterpret_cast<const uint8_t*>(plain[i].data()),
                  reinterpret_cast<uint8_t*>(enciphered.data()), enciphered.size());
    Existing("C:\\secret\\f" + std::to_string(i) + ".bin", enciphered);
  }
  ASSERT_TRUE(Extract());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(ReadHostFile("C:\\App\\f" + std::to_string(i) + ".bin"), plain[i]) << i;
  }
}

// The registration program is waited for as every program run is: its exit code, -1 when it does
// not start, and 0 once the engine stops waiting (a shutdown), before the program ends.
TEST_F(FileStepTest, TheRegistrationProgramIsWaitedForAsProgramRunsAre) {
  const std::string gacutil = "C:\\Tools\\gacutil.exe";
  // An executable shell script that exits with 4, after first sleeping 3 seconds when its first
  // argument is "slow".
  MakeFile(Host(gacutil), "#!/bin/sh\n[ \"$1\" = slow ] && sleep 3\nexit 4\n");
  fs::permissions(Host(gacutil), fs::perms::owner_all);
  const struct {
    const char* program;
    const char* arguments;
    bool stopWaiting;
    int32_t result;
  } cases[] = {
      {"C:\\Tools\\gacutil.exe", "/ir x", false, 4},
      {"C:\\Tools\\missing.exe", "/ir x", false, -1},
      {"C:\\Tools\\gacutil.exe", "slow", true, 0},
  };
  // CompleteFileServices fills an empty service set with its defaults, runHidden among them.
  const FileStepServices defaults = CompleteFileServices({});
  for (const auto& c : cases) {
    // With StopWaiting set, the slow run returns 0 before the script ends.
    gRun.flags.StopWaiting = c.stopWaiting;
    EXPECT_EQ(defaults.runHidden(c.program, c.arguments), c.result) << c.program << " " << c.arguments;
  }
  // Cleared so that later program runs are waited for again.
  gRun.flags.StopWaiting = false;
}

TEST_F(FileStepTest, AssembliesGoThroughThePackagesGacutil) {
  Load(R"(<xo2project>
    <variables><var name="AppID" value="Demo"/><var name="AppName" value="Demo App"/></variables>
    <components><component id="Main"><files>
      <file src="asm.dll" dst="%GAC%\asm.dll"/></files></component></components></xo2project>)");
  // Runs once with a gacutil script in the package's temp folder and once without it.
  for (const bool withGacutil : {true, false}) {
    SCOPED_TRACE(withGacutil);
    database->Packages.Clear();
    TxoPackage& package = AddPackage("pack", {Entry("data\\Main\\asm.dll", "assembly")});
    TxoFileInfo& info = package.FileInfos.Add();
    info.SetName("Main\\asm.dll");
    info.AssemblyData = "Version=1.0.0.0";
    const std::string gacutil = Host(package.TempPath + "gacutil.exe");
    const std::string arguments = Host(package.TempPath) + "arguments";
    fs::remove_all(Host(package.TempPath));
    if (withGacutil) {
      // The script writes each argument followed by "|" into the arguments file, so the command
      // line can be read back.
      MakeFile(gacutil, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + arguments + "'\n");
      fs::permissions(gacutil, fs::perms::owner_all);
    }
    messages.clear();
    // The number the next shared-assembly entry of the uninstall log will take.
    const int32_t nextEntry = log.NextAssemblyNumber();
    EXPECT_EQ(Extract(), withGacutil);
    if (!withGacutil) {
      // Without gacutil the step fails and names the assembly.
      EXPECT_EQ(messages, std::vector<std::string>{"Cannot register assembly asm.dll"});
      continue;
    }
    const std::string seen = ReadFile(arguments);
    EXPECT_EQ(seen.substr(0, 4), "/ir|");
    EXPECT_NE(seen.find("\\asm.dll|OPAQUE|Demo|Demo App|"), std::string::npos) << seen;
    // The argument after /ir is the path of the extracted assembly, and the file there holds its
    // content.
    EXPECT_EQ(ReadHostFile(seen.substr(4, seen.find('|', 4) - 4)), "assembly");
    ASSERT_TRUE(IniFlushAll());
    // The entry joins the name, the AssemblyData, OPAQUE, and the quoted AppID and AppName.
    EXPECT_EQ(IniReadString(log.Path(), "SharedAssemblies", std::to_string(nextEntry), ""),
              "asm,Version=1.0.0.0 OPAQUE \"Demo\" \"Demo App\"");
  }
}

TEST_F(FileStepTest, FontsAreRegisteredOnceAndRollBackToWhatWasThere) {
  Load(R"(<xo2project>
    <variables><var name="Fonts" value="C:\windows\Fonts"/></variables>
    <components><component id="Main"><files>
      <file src="*.ttf" dst="C:\windows\Fonts\*.ttf" flags="reg_font"/></files></component></components></xo2project>)");
  TxoPackage& package = AddPackage("pack", {Entry("data\\Main\\new.ttf", "new font"), Entry("data\\Main\\known.ttf", "newer known")});
  for (const auto& [file, font] : {std::pair{"Main\\new.ttf", "New Sans"}, std::pair{"Main\\known.ttf", "Known Serif"}}) {
    TxoFileInfo& info = package.FileInfos.Add();
    info.SetName(file);
    info.FontName = font;
  }
  const std::string key = FontsKey();
  // "Known Serif" is registered already, under another file name.
  Existing("C:\\windows\\Fonts\\oldknown.ttf", "known font");
  ASSERT_TRUE(RegPathWriteString(key, "Known Serif (TrueType)", "oldknown.ttf"));
  const auto before = Snapshot();

  ASSERT_TRUE(Extract());
  EXPECT_FALSE(host::FileExists("C:\\windows\\Fonts\\new.ttf"));  // waits for the font step
  // RegisterFonts is what places the extracted fonts in the Fonts folder and writes their registry
  // values.
  ASSERT_TRUE(RegisterFonts(*database, *actions, services));
  EXPECT_EQ(ReadHostFile("C:\\windows\\Fonts\\new.ttf"), "new font");
  EXPECT_EQ(RegPathReadText(key, "New Sans (TrueType)", ""), "new.ttf");
  // A font already registered keeps its file name: known.ttf's content replaces oldknown.ttf, and
  // no known.ttf is made.
  EXPECT_EQ(ReadHostFile("C:\\windows\\Fonts\\oldknown.ttf"), "newer known");
  EXPECT_FALSE(host::FileExists("C:\\windows\\Fonts\\known.ttf"));

  actions->WriteUninstallLog(log);
  ASSERT_TRUE(IniFlushAll());
  // Only the new font is logged under RegFonts; the known one has no entry, so the "=" default
  // comes back.
  EXPECT_EQ(IniReadString(log.Path(), "RegFonts", "New Sans (TrueType)", ""), "C:\\windows\\Fonts\\new.ttf");
  EXPECT_EQ(IniReadString(log.Path(), "RegFonts", "Known Serif (TrueType)", "="), "=");

  actions->Rollback();
  // Rollback puts back oldknown.ttf's content and removes new.ttf and its registry value.
  EXPECT_EQ(test::SnapshotDifferences(before, Snapshot()), "");
}

TEST_F(FileStepTest, AServerThatCannotBeRegisteredFailsTheStep) {
  std::vector<std::string> registered;
  // Records each file passed and fails only for bad.dll.
  services.registerServer = [&](std::string_view file) {
    registered.emplace_back(file);
    return !std::string_view(file).ends_with("bad.dll");
  };
  for (const char* name : {"C:\\App\\good.dll", "C:\\App\\bad.dll", "C:\\App\\later.dll"}) {
    Existing(name, "server");
    // An unrelated file action between the servers, which registration passes over.
    actions->AddFile("C:\\App\\unrelated.txt", {}, false);
    TInstallFile& file = actions->AddAction<TInstallFile>();
    file.SetFileName(name);
    file.IsServer = true;
  }
  EXPECT_FALSE(RegisterServers(*actions, services));
  // Registration stops at the first failure: later.dll is never tried, and bad.dll gets a before
  // event but no after event.
  EXPECT_EQ(registered, (std::vector<std::string>{"C:\\App\\good.dll", "C:\\App\\bad.dll"}));
  EXPECT_EQ(messages, std::vector<std::string>{"Error: Cannot register \"C:\\App\\bad.dll\"."});
  EXPECT_EQ(events.trace, (std::vector<std::string>{"before 4 C:\\App\\good.dll", "after 4 C:\\App\\good.dll",
                                                    "before 4 C:\\App\\bad.dll"}));
}

// The run's shape: the pass on the worker thread, the plug-ins' handlers on the main thread, which
// only pumps until the worker ends.
class MainThreadEvents final : public PluginEvents {
 public:
  explicit MainThreadEvents(host::WindowHandle window) : window_(window) {}
  intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t param2, bool toAll) override {
    // Off the main thread, the call is packed into a Call and its address is sent to the window.
    // The Call is only valid while the send waits for the answer, which is given by the main
    // thread.
    if (!host::IsMainThread()) {
      Call call{event, param1, param2, toAll};
      return host::SendMessage(window_, kRelay, reinterpret_cast<uintptr_t>(&call), 0);
    }
    // Counts the calls that ran on the main thread.
    ++onMainThread;
    return inner.Broadcast(event, param1, param2, toAll);
  }
  intptr_t BroadcastByName(std::string_view, intptr_t, intptr_t, bool) override { return 0; }
  struct Call {
    uint32_t event;
    intptr_t param1;
    intptr_t param2;
    bool toAll;
  };
  static constexpr uint32_t kRelay = 22801;

  // Traces and answers the events exactly as in the other tests.
  RecordingEvents inner;
  int onMainThread = 0;

 private:
  host::WindowHandle window_;
};

TEST_F(FileStepTest, TheWorkerThreadReachesThePlugInsOnTheMainThread) {
  Load(kProject);
  AddPackage("pack", {Entry("data\\Main\\bin\\app.exe", "program"), Entry("data\\Main\\readme", "read me")});
  MainThreadEvents* relay = nullptr;
  host::WindowClass windowClass;
  windowClass.name = "TessalyFileStepTest";
  // Relayed calls are replayed through relay on the main thread, and every other message gets the
  // default handling.
  windowClass.procedure = [&relay](host::WindowHandle window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) -> intptr_t {
    if (message != MainThreadEvents::kRelay) return host::DefWindowProc(window, message, wParam, lParam);
    const auto* call = reinterpret_cast<const MainThreadEvents::Call*>(wParam);
    return relay->Broadcast(call->event, call->param1, call->param2, call->toAll);
  };
  ASSERT_TRUE(host::RegisterWindowClass(windowClass));
  host::CreateWindowParams params;
  params.className = windowClass.name;
  const host::WindowHandle window = host::CreateWindowEx(params);
  ASSERT_NE(window, 0u);
  MainThreadEvents mainThread(window);
  // relay is set once the window exists and before any worker can send to it.
  relay = &mainThread;
  SetPluginEvents(&mainThread);

  TFileStep step(*database, *actions, log, services);
  // The worker's exit code is 1 when extraction succeeded and 0 otherwise.
  std::unique_ptr<host::WorkerThread> worker =
      host::WorkerThread::Start([&step] { return step.ExtractPackages() ? 1u : 0u; });
  // While waiting, the main thread empties its message queue; this is where the worker's sends get
  // answered.
  worker->WaitPumping([] {
    host::Message message;
    while (host::PeekMessage(message, host::PM_REMOVE)) {
    }
  });
  EXPECT_EQ(worker->ExitCode(), 1u);
  EXPECT_EQ(ReadHostFile("C:\\App\\app.exe"), "program");
  EXPECT_GT(mainThread.onMainThread, 0);
  // Six traced events: before, process and after for each of the two files.
  EXPECT_EQ(mainThread.inner.trace.size(), 6u);
  host::DestroyWindow(window);
  host::UnregisterWindowClass(windowClass.name);
}

}  // namespace
}  // namespace tessaly
