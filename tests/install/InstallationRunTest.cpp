// The installation run on a machine: a package made by the package builder, the process's project
// database and action log, and plug-ins that record the step events and may take steps over.
#include "install/InstallationRun.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "database/Variables.h"
#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "install/Actions.h"
#include "install/RegistryStep.h"
#include "install/ResumeState.h"
#include "install/UninstallLog.h"
#include "install/Uninstaller.h"
#include "packages/Cipher.h"
#include "packages/Encryption.h"
#include "authoring/PackageWriter.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Threading.h"
#include "support/FileUtils.h"
#include "support/IniFile.h"
#include "support/PluginEvents.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "tessaly/plugin.h"
#include "tests/install/MachineSnapshot.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/InstallerEvaluator.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

using builder::PackageEntry;

// TempBackupPath and each package's TempPath lie below kEngineTemp. kEngineTempOnHost names the
// same folder below the machine root and is handed to MachineSnapshot.
constexpr char kEngineTemp[] = "C:\\windows\\temp\\xo\\";
constexpr char kEngineTempOnHost[] = "drive_c/windows/temp/xo";
// AppID "Demo" gives the registration key in each hive. The HKCU key is used when HKLM cannot be
// written.
constexpr char kHklmKey[] = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";
constexpr char kHkcuKey[] = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";
// kLog is the log that UninstallString passes to the uninstaller; kLogOnC is the same file
// relative to C:.
constexpr char kLog[] = "C:\\App\\install.log";
constexpr char kLogOnC[] = "App/install.log";
// Both lie in the package "setup"'s temp folder, and the language file is named after LangID ENU.
constexpr char kLanguageFile[] = "windows/temp/xo/setup/lng/ENU.lng";
constexpr char kCarriedUninstaller[] = "windows/temp/xo/setup/Uninstall.exe";

// The plug-ins: the step events as "before N" / "after N", the named messages by name; a step
// whose code is in `skip` is taken over, and `abortAt` sets the abort flag at that step's end.
class StepPlugins final : public PluginEvents {
 public:
  // Only the two step events are traced. The step code sits in the upper 16 bits of param1, so a
  // param1 of 0x20000 traces as "before 2".
  intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t, bool) override {
    if (event != EV_BEFOREPROCESSITEMS && event != EV_AFTERPROCESSITEMS) return 0;
    const int code = static_cast<int>(param1 >> 16);
    // Broadcasts may come from more than one thread, so each change to trace takes the lock.
    const std::lock_guard lock(mutex_);
    trace.push_back((event == EV_BEFOREPROCESSITEMS ? "before " : "after ") + std::to_string(code));
    // Setting AbortRequested at the end of step abortAt makes the run fail there, which the
    // failure tests use.
    if (event == EV_AFTERPROCESSITEMS && code == abortAt) gRun.flags.AbortRequested = true;
    // Answering 1 to a before-event takes the step over: the step does nothing and no after-event
    // follows.
    return event == EV_BEFOREPROCESSITEMS && code == skip ? 1 : 0;
  }
  // Named messages such as CM_SHOWSTATUSTEXT are traced by name and never answered.
  intptr_t BroadcastByName(std::string_view name, intptr_t, intptr_t, bool) override {
    const std::lock_guard lock(mutex_);
    trace.emplace_back(name);
    return 0;
  }

  std::vector<std::string> trace;
  // -1 matches no step code, so by default no step is taken over and no abort is requested.
  int skip = -1;
  int abortAt = -1;

 private:
  host::Mutex mutex_;
};

// Builds one packed file. Its size comes from the content, and its date and time fields are fixed
// so every build gets the same entry.
PackageEntry Entry(std::string name, std::string content) {
  PackageEntry entry;
  entry.file.name = std::move(name);
  entry.file.size = static_cast<uint32_t>(content.size());
  entry.file.date = 0x5A21;
  entry.file.time = 0x6000;
  entry.content = std::move(content);
  return entry;
}

// Used for log sections whose line order the tests do not fix.
bool Holds(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The fixed variables come first and the caller's `variables` follow them. `items` is added inside
// the component "Main" of package "setup", next to one file, one registry value and one INI entry,
// each using %InstallPath%. Of the two features, Core and Extra, none is selected.
std::string Project(const std::string& variables, const std::string& items = "") {
  return "<xo2project><variables>"
         "<var name='InstallPath' value='C:\\App'/><var name='AppID' value='Demo'/>"
         "<var name='AppName' value='Demo App'/><var name='AppVersion' value='1.2'/>"
         "<var name='Uninstall' value='1'/><var name='LangID' value='ENU'/>" +
         variables +
         "</variables><components><component id='Main' package='setup'>"
         "<files><file src='app.txt' dst='%InstallPath%\\app.txt'/></files>"
         "<registry><reg key='HKLM\\SOFTWARE\\Demo' param='Path' value='%InstallPath%'/></registry>"
         "<inifiles><ini file='C:\\App\\demo.ini' section='Main' param='Path' value='%InstallPath%'/>"
         "</inifiles>" + items + "</component></components>"
         "<features><feature id='Core'/><feature id='Extra'/></features></xo2project>";
}

class InstallationRunTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    // Unquoting is turned off for the test and restored in TearDown, so other tests see the
    // setting unchanged.
    savedUnquote_ = TrkIniFile::DefaultUnquote();
    TrkIniFile::SetDefaultUnquote(false);
    actions_->Database = database_.get();
    // Errors from the actions and from the run both land in `boxes`, the latter as "caption:
    // text", which is the form the "Error: ..." expectations use.
    actions_->Services.showError = [this](std::string_view text) { boxes.emplace_back(text); };
    SetPluginEvents(&plugins);
    gRun.context.ExePath = "C:\\media\\setup.exe";
    services.errorBox = [this](std::string_view caption, std::string_view text) {
      boxes.push_back(std::string(caption) + ": " + std::string(text));
    };
    // The unpacker library is loaded by its Windows path on the test machine.
    services.fileServices.unpackerLibrary = host::WindowsPathFromHost(TESSALY_TEST_UNPACK_LIBRARY);
    // TempBackupPath points into this backup folder, and the package is written to C:\pkg.
    MakeFolder(OnC("windows/temp/xo/backup"));
    MakeFolder(OnC("pkg"));
    const std::string program = OnC("tools/prog.exe");
    // prog.exe is a shell script that appends its arguments to runs.log and exits with its first
    // argument, or 0 without one. An arg of "3" with check_exitcode therefore fails the run.
    MakeFile(program, "#!/bin/sh\necho \"$*\" >> '" + temp_.path() + "/runs.log'\nexit \"${1:-0}\"\n");
    chmod(program.c_str(), 0755);
    // Message 11 carries %s for the file name; the file-step test expects it.
    MakeFile(OnC(kLanguageFile), "[Strings]\r\n11=Kann %s nicht installieren\r\n16=Removing old references\r\n");
  }
  void TearDown() override {
    // The plug-in object dies with the fixture, so it is unregistered first. Cached INI writes are
    // flushed before the machine closes.
    SetPluginEvents(nullptr);
    IniFlushAll();
    TrkIniFile::SetDefaultUnquote(savedUnquote_);
    MachineFixture::TearDown();
  }

  // The project and its package "setup" (package 0) holding `files`.
  void Load(const std::string& xml, const std::string& password = "",
            std::vector<PackageEntry> files = {Entry("data\\Main\\app.txt", "app")}) {
    // Merges the project and sets the backup folder. It then builds the package "setup" into
    // C:\pkg, encrypted when `password` is not empty, and registers it as package 0. DataSize is
    // the sum of the entry sizes: the default single entry gives 3.
    TXMLTag tag;
    tag.Parse(xml);
    database_->Merge(tag);
    database_->TempBackupPath = std::string(kEngineTemp) + "backup\\";
    builder::PackageContent content;
    content.fileName = "setup";
    content.data = std::move(files);
    builder::PackageOptions options;
    options.outputFolder = OnC("pkg");
    if (!password.empty()) options.dataKey = CipherKey::FromText(password);
    std::vector<std::unique_ptr<builder::OutputFile>> outputs;
    // WritePackage returns an empty string on success. Nothing reaches disk until each output is
    // committed.
    ASSERT_EQ(builder::WritePackage(content, options, outputs), "");
    for (auto& output : outputs) ASSERT_TRUE(output->Commit()) << output->Error();
    TxoPackage& package = database_->Packages.Add();
    package.SetFileName("setup");
    package.FullFileName = "C:\\pkg\\setup";
    package.TempPath = std::string(kEngineTemp) + "setup\\";
    for (const PackageEntry& entry : content.data) package.DataSize += static_cast<int32_t>(entry.file.size);
  }
  void Var(std::string_view name, std::string_view value) { SetVar(database_.get(), name, value); }

  // Passes the fixture's database, silent settings, actions, log and run lock to the run, with the
  // recording services.
  bool Run() {
    return RunInstallation({.database = *database_,
                            .silentSettings = *silentSettings_,
                            .actions = *actions_,
                            .uninstallLog = log_,
                            .runLock = runLock_},
                           services);
  }
  std::string Registered(const std::string& key, std::string_view name) {
    return RegPathReadText(key, name, "<none>");
  }
  std::vector<std::string> LogSection(std::string_view section) {
    std::vector<std::string> lines;
    IniReadSectionValues(kLog, section, lines);
    return lines;
  }
  std::map<std::string, std::string> Snapshot() { return test::MachineSnapshot(machine_, kEngineTempOnHost); }
  // Drops the INI state held for the log before the actions roll back, so the rollback decides
  // what the log contains afterwards.
  void RollBack() {
    IniDiscard(log_.Path());
    actions_->Rollback();
  }

  test::FreshRunState runState_;
  TXMLObjectPtr<TxoMainDatabase> database_ = TXMLObject::Create<TxoMainDatabase>(nullptr);
  TXMLObjectPtr<TxoSilentSettings> silentSettings_ = TXMLObject::Create<TxoSilentSettings>(nullptr);
  TXMLObjectPtr<TInstallActions> actions_ = TXMLObject::Create<TInstallActions>(nullptr);
  TUninstallLog log_;
  RunLock runLock_;
  StepPlugins plugins;
  InstallationRunServices services;
  std::vector<std::string> boxes;

 private:
  // The unquote default that was in force before SetUp, restored in TearDown.
  bool savedUnquote_ = true;
};

// One program each for before_install, after_install and before_uninstall.
TEST_F(InstallationRunTest, RunsTheStepsInOrderAndRegistersTheApplication) {
  Load(Project("", "<runapps><runapp cmdline='C:\\tools\\prog.exe' arg='0 before' whenstart='before_install'/>"
                   "<runapp cmdline='C:\\tools\\prog.exe' arg='0 after' whenstart='after_install'/>"
                   "<runapp cmdline='C:\\tools\\prog.exe' arg='0 remove' whenstart='before_uninstall'/>"
                   "</runapps>"));
  ASSERT_TRUE(Run()) << testing::PrintToString(boxes);
  // Step codes in the order the plug-ins see them: 0 files, 1 registry, 2 INI and 3 shortcuts,
  // with 4 and 5 in between. Code 6 comes once before them and three times after.
  EXPECT_EQ(plugins.trace, (std::vector<std::string>{
      "before 6", "after 6", "before 0", "after 0", "before 4", "after 4", "before 1", "after 1",
      "before 2", "after 2", "before 5", "after 5", "before 3", "after 3", "before 6", "after 6",
      "before 6", "after 6", "before 6", "after 6"}));
  // Only the programs for before and after the install ran. The before_uninstall one is kept for
  // the uninstaller, in PreRunApp.
  EXPECT_EQ(ReadFile(temp_.path() + "/runs.log"), "0 before\n0 after\n");
  EXPECT_EQ(ReadHostFile("C:\\App\\app.txt"), "app");
  EXPECT_EQ(RegPathReadText("HKLM\\SOFTWARE\\Demo", "Path", ""), "C:\\App");
  EXPECT_EQ(IniReadString("C:\\App\\demo.ini", "Main", "Path", ""), "C:\\App");

  // The registration points the uninstaller at kLog and the settings at install.sss.
  // InstallSourceFile comes from gRun.context.ExePath.
  EXPECT_EQ(Registered(kHklmKey, "DisplayName"), "Demo App");
  EXPECT_EQ(Registered(kHklmKey, "UninstallString"), "\"C:\\App\\Uninstall.exe\" \"C:\\App\\install.log\"");
  EXPECT_EQ(Registered(kHklmKey, "InstallLocation"), "C:\\App");
  EXPECT_EQ(Registered(kHklmKey, "InstallSourceFile"), "C:\\media\\setup.exe");
  EXPECT_EQ(Registered(kHklmKey, "DisplayVersion"), "1.2");
  EXPECT_EQ(Registered(kHklmKey, "Publisher"), "<none>");  // an empty variable writes nothing
  EXPECT_EQ(Registered(kHklmKey, "SilentSettings"), "C:\\App\\install.sss");
  // What "Programs and Features" shows beyond that: the uninstaller's icon, the installed size in
  // KB, the silent uninstall command; "Change" and "Repair" stay.
  EXPECT_EQ(Registered(kHklmKey, "DisplayIcon"), "C:\\App\\Uninstall.exe");
  EXPECT_EQ(Registered(kHklmKey, "QuietUninstallString"),
            "\"C:\\App\\Uninstall.exe\" \"C:\\App\\install.log\" /s");
  EXPECT_NE(Registered(kHklmKey, "EstimatedSize"), "<none>");
  EXPECT_EQ(Registered(kHklmKey, "NoRepair"), "<none>");
  EXPECT_EQ(Registered(kHklmKey, "NoModify"), "<none>");

  // The log's Strings section holds only the AppID.
  EXPECT_EQ(LogSection("Strings"), std::vector<std::string>{"AppID=Demo"});
  EXPECT_TRUE(Holds(LogSection("CreateKeys"), std::string(kHklmKey) + "="));
  EXPECT_TRUE(Holds(LogSection("CopyFiles"), "C:\\App\\app.txt="));
  // The before_uninstall program is entered for the uninstaller to run.
  EXPECT_EQ(LogSection("PreRunApp").size(), 1u);
  EXPECT_TRUE(boxes.empty());
}

// The installed size counts the files of installed components, packed records and items alike.
TEST_F(InstallationRunTest, InstalledSizeCountsPackedAndListedFiles) {
  // Packed records and listed items are both counted, as long as their component is installed.
  Load(Project(""));
  TxoFileInfos& infos = database_->Packages.Items(0).FileInfos;
  TXMLTag packed;
  packed.Parse("<fileinfos><fileinfo name='Main\\app.txt' size='3000'/>"
               "<fileinfo name='Other\\big.bin' size='900000'/></fileinfos>");
  // Main\app.txt's 3000 bytes and the listed Main\more.bin's 2000 bytes are counted. Other\big.bin
  // is not, because no component "Other" is installed.
  for (const TXMLTag& child : packed.Children()) infos.Pack(child);
  TxoFileInfo& listed = infos.Add();
  listed.SetName("Main\\more.bin");
  listed.Size = 2000;
  ASSERT_TRUE(Run()) << testing::PrintToString(boxes);
  // 5000 bytes is about 4.88 KB, stored as 5.
  EXPECT_EQ(RegPathReadInteger(kHklmKey, "EstimatedSize", -1), 5);  // 5000 bytes, rounded up
}

// A file item whose destination is no full path fails the run with the reason an author can act on.
struct MisplacedFile {
  // `name` names the test case, and `reason` must appear in the first error box.
  const char* name;
  const char* to;  // replaces the file item's dst attribute
  const char* reason;
};
class InstallationRunMisplacedFileTest : public InstallationRunTest,
                                         public testing::WithParamInterface<MisplacedFile> {};

TEST_P(InstallationRunMisplacedFileTest, AFileThatCannotBePlacedSaysWhy) {
  const MisplacedFile& c = GetParam();
  // The project text is edited in place: the file item's whole dst attribute is swapped for the
  // case's text.
  const std::string from = "dst='%InstallPath%\\app.txt'";
  std::string project = Project("");
  project.replace(project.find(from), from.size(), c.to);
  Load(project);
  EXPECT_FALSE(Run());
  ASSERT_FALSE(boxes.empty());
  // The box must name both the file and the reason.
  EXPECT_NE(boxes.front().find("app.txt"), std::string::npos) << boxes.front();
  EXPECT_NE(boxes.front().find(c.reason), std::string::npos) << boxes.front();
}
INSTANTIATE_TEST_SUITE_P(
    Mistakes, InstallationRunMisplacedFileTest,
    testing::Values(MisplacedFile{"AttributeTypo", "dts='%InstallPath%\\app.txt'",
                                  "The file item has no destination (dst)."},
                    MisplacedFile{"VariableTypo", "dst='%InstalPath%\\app.txt'",
                                  "is no full path: %InstalPath% names no variable."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// An application that cannot be repaired offers neither "Change" nor "Repair", and keeps no settings.
TEST_F(InstallationRunTest, WithoutRepairTheEntryOffersNoChangeOrRepair) {
  // DisableRepair must also turn off "Change" and save no silent settings.
  Load(Project("<var name='DisableRepair' value='1'/>"));
  ASSERT_TRUE(Run()) << testing::PrintToString(boxes);
  EXPECT_EQ(RegPathReadInteger(kHklmKey, "NoRepair", 0), 1);
  EXPECT_EQ(RegPathReadInteger(kHklmKey, "NoModify", 0), 1);
  EXPECT_EQ(Registered(kHklmKey, "SilentSettings"), "<none>");
}

// The language file's "Uninstall." sections become the log's sections of the rest of the name;
// others stay out. Unknown references drop out, line breaks join with "||".
TEST_F(InstallationRunTest, CopiesTheUninstallSectionsOfTheLanguageFile) {
  // The section "uninstall.Texts" shows that the prefix is matched without case.
  Load(Project("<var name='Multi' value='one||two'/>"));
  MakeFile(OnC(kLanguageFile),
           "[uninstall.Texts]\r\nTitle=Remove %AppName%\r\nGone=%NoSuchVariable%done\r\n"
           "Both=%Multi%\r\n[Other]\r\nKey=Value\r\n");
  ASSERT_TRUE(Run());
  // %AppName% is expanded, the unknown reference drops out to leave "done", and "||" from %Multi%
  // is kept as is.
  EXPECT_EQ(LogSection("Texts"),
            (std::vector<std::string>{"Title=Remove Demo App", "Gone=done", "Both=one||two"}));
  EXPECT_TRUE(LogSection("Other").empty());
}

// A plug-in that answers a step's before-event takes the step over: the step does nothing, and the
// run goes on.
struct TakeOver {
  // `step` is the step code to take over; the flags tell whether the file, the registry value and
  // the INI entry must exist afterwards.
  int step;
  bool file, registry, ini;
};
class InstallationRunTakeOverTest : public InstallationRunTest,
                                    public testing::WithParamInterface<TakeOver> {};

TEST_P(InstallationRunTakeOverTest, APlugInTakesAStepOver) {
  const TakeOver& c = GetParam();
  Load(Project(""));
  plugins.skip = c.step;
  // A taken-over step does not fail the run.
  ASSERT_TRUE(Run());
  EXPECT_EQ(host::FileExists("C:\\App\\app.txt"), c.file);
  EXPECT_EQ(RegPathValueExists("HKLM\\SOFTWARE\\Demo", "Path"), c.registry);
  EXPECT_EQ(IniReadString("C:\\App\\demo.ini", "Main", "Path", "") == "C:\\App", c.ini);
  const std::string step = std::to_string(c.step);
  // Exactly one before-event and no after-event for the taken-over step; these step codes occur
  // only once per run.
  EXPECT_EQ(std::count(plugins.trace.begin(), plugins.trace.end(), "before " + step), 1);
  EXPECT_EQ(std::count(plugins.trace.begin(), plugins.trace.end(), "after " + step), 0);
}
INSTANTIATE_TEST_SUITE_P(Steps, InstallationRunTakeOverTest,
                         testing::Values(TakeOver{0, false, true, true}, TakeOver{1, true, false, true},
                                         TakeOver{2, true, true, false}));

TEST_F(InstallationRunTest, RegistersUnderHkcuWhereHklmCannotBeWritten) {
  // The machine is closed and system.reg is given an unterminated key line before it reopens, so
  // HKLM cannot be written. Closing it at the end may then fail, which closeMayFail_ allows.
  ASSERT_TRUE(host::CloseMachine().ok());
  MakeFile(machine_ + "/system.reg", ReadFile(machine_ + "/system.reg") + "\n[Software\n");
  ASSERT_TRUE(host::OpenMachine(machine_).ok());
  closeMayFail_ = true;
  // The probe proves HKLM is unwritable before the run starts.
  ASSERT_FALSE(RegPathWriteString("HKLM\\SOFTWARE\\Probe", "x", "y"));
  Load(Project(""));
  // With the component's registry item removed, only the registration needs the registry, and it
  // falls back to HKCU.
  database_->Components.Items(0).Registry.Clear();
  ASSERT_TRUE(Run()) << testing::PrintToString(boxes);
  EXPECT_EQ(Registered(kHkcuKey, "DisplayName"), "Demo App");
  EXPECT_EQ(Registered(kHkcuKey, "UninstallString"), "\"C:\\App\\Uninstall.exe\" \"C:\\App\\install.log\"");
  EXPECT_TRUE(Holds(LogSection("CreateKeys"), std::string(kHkcuKey) + "="));
}

// A condition that cannot be evaluated fails the run with the evaluator's own message and the item
// it belongs to, the file item's included, whose condition the extraction worker evaluates inside
// the unpacker's callback. No other message comes first, and the rollback restores the machine.
struct BrokenCondition {
  // `condition` returns a reference to the item's condition field so the test can overwrite it;
  // `item` is how the error must name that item.
  const char* name;
  std::string& (*condition)(TxoComponent& component);
  const char* item;
};
class InstallationRunConditionTest : public InstallationRunTest,
                                     public testing::WithParamInterface<BrokenCondition> {};

TEST_P(InstallationRunConditionTest, AConditionErrorNamesItsItemAndReason) {
  // Evaluating the same broken text first gives the evaluator's own reason, which the run's
  // message must end with.
  constexpr char kBroken[] = "FileExists('C:\\App') = = 1";
  test::InstallerEvaluator installer(database_);
  Load(Project(""));
  std::string reason;
  try {
    installer.evaluator.EvalCondition(kBroken);
  } catch (const std::runtime_error& error) {
    reason = error.what();
  }
  ASSERT_FALSE(reason.empty());
  const auto before = Snapshot();
  // Only the case's item gets the broken condition.
  GetParam().condition(database_->Components.Items(0)) = kBroken;
  try {
    Run();
    // Reached only when Run returns instead of throwing.
    ADD_FAILURE() << "nothing raised";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "The condition of " + std::string(GetParam().item) + " cannot be evaluated: " + reason);
  }
  // The error arrives as an exception and not as a message box.
  EXPECT_EQ(boxes, std::vector<std::string>{});
  RollBack();
  // The rollback leaves no difference from the machine as it was before the run.
  EXPECT_EQ(test::SnapshotDifferences(before, Snapshot()), "");
}
INSTANTIATE_TEST_SUITE_P(
    Items, InstallationRunConditionTest,
    testing::Values(
        BrokenCondition{"File", [](TxoComponent& c) -> std::string& { return c.Files.Items(0).Condition; },
                        "the file \"app.txt\" of the component \"Main\""},
        BrokenCondition{"Registry", [](TxoComponent& c) -> std::string& { return c.Registry.Items(0).Condition; },
                        "the registry value \"Path\" of \"HKLM\\SOFTWARE\\Demo\""},
        BrokenCondition{"Ini", [](TxoComponent& c) -> std::string& { return c.IniFiles.Items(0).Condition; },
                        "the INI entry \"Path\" of \"C:\\App\\demo.ini\""}),
    [](const testing::TestParamInfo<BrokenCondition>& test) { return std::string(test.param.name); });

// An application that cannot be registered could never be uninstalled: neither hive can be written,
// the run fails with the registry's error, and the rollback leaves the machine as it was.
TEST_F(InstallationRunTest, ARegistrationThatCannotBeWrittenFailsTheRun) {
  // Both hives are broken the same way, so neither registration key can be written.
  ASSERT_TRUE(host::CloseMachine().ok());
  for (const char* hive : {"/system.reg", "/user.reg"}) {
    MakeFile(machine_ + hive, ReadFile(machine_ + hive) + "\n[Software\n");
  }
  ASSERT_TRUE(host::OpenMachine(machine_).ok());
  closeMayFail_ = true;
  Load(Project(""));
  // Without the registry item, the registration is the first write to fail.
  database_->Components.Items(0).Registry.Clear();
  const auto before = Snapshot();
  EXPECT_FALSE(Run());
  // The box carries the registry's error text after the "Error" caption.
  EXPECT_EQ(boxes, std::vector<std::string>{std::string("Error: ") + kRegistryErrorMessage});
  RollBack();
  EXPECT_EQ(test::SnapshotDifferences(before, Snapshot()), "");
}

TEST_F(InstallationRunTest, WithoutUninstallNothingIsRegisteredYetRollbackWorks) {
  // With Uninstall at 0, no log, no uninstaller copy and no registration are made, even though the
  // package carries an uninstaller.
  Load(Project("<var name='Uninstall' value='0'/>"));
  MakeFile(OnC(kCarriedUninstaller), "uninstaller");
  const auto before = Snapshot();
  ASSERT_TRUE(Run());
  EXPECT_EQ(ReadHostFile("C:\\App\\app.txt"), "app");
  EXPECT_FALSE(host::FileExists(kLog));
  EXPECT_FALSE(host::FileExists("C:\\App\\Uninstall.exe"));
  EXPECT_FALSE(RegPathKeyExists(kHklmKey));
  // The installed file is still rolled back.
  RollBack();
  EXPECT_EQ(test::SnapshotDifferences(before, Snapshot()), "");
}

TEST_F(InstallationRunTest, CopiesTheUninstallerThatThePackageCarries) {
  Load(Project(""));
  MakeFile(OnC(kCarriedUninstaller), "uninstaller");
  ASSERT_TRUE(Run());
  EXPECT_EQ(ReadHostFile("C:\\App\\Uninstall.exe"), "uninstaller");
  // The uninstaller is copied but not listed in CopyFiles.
  EXPECT_FALSE(Holds(LogSection("CopyFiles"), "C:\\App\\Uninstall.exe="));  // it removes itself
}

TEST_F(InstallationRunTest, SilentSettingsKeepTheChoicesButNotTheProjectsOwnVariables) {
  // Choice is a variable the user could answer, while AppID, AppName, CompanyName and the like
  // belong to the project.
  Load(Project("<var name='Choice' value='yes'/><var name='CompanyName' value='Acme'/>"));
  // Of the two features, only Extra (index 1) is selected, so it alone is saved.
  database_->Features.Items(1).Selected = true;
  database_->ActiveInstallType = "Full";
  ASSERT_TRUE(Run());
  TXMLObjectPtr<TxoSilentSettings> saved = TXMLObject::Create<TxoSilentSettings>(nullptr);
  ASSERT_TRUE(saved->LoadFromFile("C:\\App\\install.sss", kSilentSettingsRootName));
  EXPECT_NE(saved->Variables.FindByName("Choice"), nullptr);
  EXPECT_NE(saved->Variables.FindByName("InstallPath"), nullptr);
  // None of these variables is kept in the saved settings.
  for (const char* left : {"AppID", "AppName", "CompanyName", "Uninstall", "LogFile", "AppVersion"}) {
    EXPECT_EQ(saved->Variables.FindByName(left), nullptr) << left;
  }
  EXPECT_EQ(saved->ActiveInstallType, "Full");
  ASSERT_EQ(saved->Features.Count(), 1u);
  EXPECT_EQ(saved->Features.Items(0).ID(), "Extra");
}

TEST_F(InstallationRunTest, DisableRepairSavesNoSilentSettings) {
  // The registration itself is still written.
  Load(Project("<var name='DisableRepair' value='1'/>"));
  ASSERT_TRUE(Run());
  EXPECT_FALSE(host::FileExists("C:\\App\\install.sss"));
  EXPECT_EQ(Registered(kHklmKey, "SilentSettings"), "<none>");
  EXPECT_EQ(Registered(kHklmKey, "DisplayName"), "Demo App");
}

TEST_F(InstallationRunTest, AWrongPasswordChangesNothing) {
  // The package is encrypted with "secret", and PswCheckHash lets the run check the password it is
  // given.
  Load(Project("<var name='PswCheckHash' value='" + PasswordCheckHash("secret") + "'/>"), "secret");
  database_->Password = "guess";
  const auto before = Snapshot();
  EXPECT_FALSE(Run());
  EXPECT_EQ(boxes, std::vector<std::string>{"Error: Incorrect password has been specified!"});
  // A wrong password stops the run before any step: no actions, no plug-in events and no change on
  // the machine.
  EXPECT_EQ(actions_->Count(), 0u);
  EXPECT_TRUE(plugins.trace.empty());
  EXPECT_EQ(test::SnapshotDifferences(before, Snapshot()), "");

  // The same loaded state then runs with the right password, so the failed attempt left nothing in
  // the way.
  database_->Password = "secret";
  EXPECT_TRUE(Run());
}

// A run that fails late, after it wrote into an uninstall log that was there before: rollback
// leaves the machine, the old log included, as it was.
struct Failure {
  // `items` is added to the component. `abortAt` is the step code whose end requests an abort, or
  // -1 for none.
  const char* what;
  const char* items;
  int abortAt;
};
class InstallationRunFailureTest : public InstallationRunTest,
                                   public testing::WithParamInterface<Failure> {};

TEST_P(InstallationRunFailureTest, AFailingStepRollsBackToTheMachineAsItWas) {
  Load(Project("", GetParam().items));
  plugins.abortAt = GetParam().abortAt;
  // An older log with AppID "Old" is already in place. The run writes into it, and the rollback
  // must restore it.
  MakeFile(OnC(kLogOnC), "[Strings]\r\nAppID=Old\r\n");
  const auto before = Snapshot();
  EXPECT_FALSE(Run());
  RollBack();
  // Cached INI writes reach disk before the snapshot is compared.
  IniFlushAll();
  EXPECT_EQ(test::SnapshotDifferences(before, Snapshot()), "");
}
INSTANTIATE_TEST_SUITE_P(
    Steps, InstallationRunFailureTest,
    testing::Values(Failure{"ProgramAfter",
                            "<runapps><runapp cmdline='C:\\tools\\prog.exe' arg='3' "
                            "whenstart='after_install' flags='check_exitcode'/></runapps>", -1},
                    Failure{"AbortAfterFiles", "", 0}, Failure{"AbortAfterRegistry", "", 1},
                    Failure{"AbortAfterShortcuts", "", 3}),
    [](const testing::TestParamInfo<Failure>& param) { return std::string(param.param.what); });

// Message 11 of the language file names a file the step cannot install, in a box titled "Error".
TEST_F(InstallationRunTest, TheFileStepsMessageComesFromTheLanguageFile) {
  Load(Project(""));
  // A folder stands where the file goes, so the file step cannot write it.
  MakeFolder(OnC("App/app.txt/inside"));  // a folder where the file goes
  EXPECT_FALSE(Run());
  ASSERT_FALSE(boxes.empty());
  // The %s of message 11 is replaced by the destination path, and the box takes the last place.
  EXPECT_EQ(boxes.back(), "Error: Kann C:\\App\\app.txt nicht installieren");
}

TEST_F(InstallationRunTest, RemoveOldReferencesTakesAwayWhatTheOldLogLists) {
  // The old log, which its registration vouches for, lists a shortcut, two folders and two keys.
  Load(Project("<var name='RemoveOldReferences' value='1'/>"));
  MakeFile(OnC("Links/Old.lnk"), "link");
  MakeFolder(OnC("OldEmpty"));
  MakeFile(OnC("OldFull/keep.txt"), "keep");
  ASSERT_TRUE(RegPathWriteString("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Old\\Sub", "x", "1"));
  ASSERT_TRUE(RegPathWriteString("HKLM\\SOFTWARE\\OldVendor", "x", "1"));
  const std::string oldLog =
      "[Strings]\r\nAppID=Demo\r\n"
      "[Shortcuts]\r\nC:\\Links\\Old.lnk=\r\n[CreateDirs]\r\nC:\\OldEmpty=\r\nC:\\OldFull=\r\n"
      "[CreateKeys]\r\nHKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Old=\r\n"
      "HKLM\\SOFTWARE\\OldVendor=\r\n";
  MakeFile(OnC(kLogOnC), oldLog);
  // The earlier installation's registration vouches for its log.
  ASSERT_TRUE(RegPathWriteString(kHklmKey, kUninstallLogDigestValue, StateFileDigest(oldLog)));
  ASSERT_TRUE(Run());
  // The shortcut and the empty folder go, while the folder that still holds a file stays.
  EXPECT_FALSE(host::FileExists("C:\\Links\\Old.lnk"));
  EXPECT_FALSE(host::DirectoryExists("C:\\OldEmpty"));
  EXPECT_TRUE(host::FileExists("C:\\OldFull\\keep.txt"));
  // The old Uninstall key goes with its subkey. OldVendor, outside the Uninstall keys, stays.
  EXPECT_FALSE(RegPathKeyExists("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Old"));
  EXPECT_TRUE(RegPathKeyExists("HKLM\\SOFTWARE\\OldVendor"));
  // Removing old references shows a status text through the plug-ins.
  EXPECT_NE(std::find(plugins.trace.begin(), plugins.trace.end(), "CM_SHOWSTATUSTEXT"), plugins.trace.end());
  RollBack();
  // The removed shortcut was backed up, so the rollback brings it back.
  EXPECT_EQ(ReadHostFile("C:\\Links\\Old.lnk"), "link");  // backed up for rollback
}

// An old log that its registration does not vouch for is not followed: nothing it names goes.
TEST_F(InstallationRunTest, RemoveOldReferencesRefusesAForgedLog) {
  Load(Project("<var name='RemoveOldReferences' value='1'/>"));
  MakeFile(OnC("Links/Keep.lnk"), "link");
  MakeFolder(OnC("KeepEmpty"));
  ASSERT_TRUE(RegPathWriteString("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other", "x", "1"));
  const std::string honest = "[Strings]\r\nAppID=Demo\r\n";
  // The digest covers only `honest`; the file on disk has more lines, so the digests differ.
  ASSERT_TRUE(RegPathWriteString(kHklmKey, kUninstallLogDigestValue, StateFileDigest(honest)));
  MakeFile(OnC(kLogOnC), honest +
                             "[Shortcuts]\r\nC:\\Links\\Keep.lnk=\r\n[CreateDirs]\r\nC:\\KeepEmpty=\r\n"
                             "[CreateKeys]\r\nHKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other=\r\n");
  ASSERT_TRUE(Run()) << testing::PrintToString(boxes);
  // Nothing the forged log names is removed.
  EXPECT_EQ(ReadHostFile("C:\\Links\\Keep.lnk"), "link");
  EXPECT_TRUE(host::DirectoryExists("C:\\KeepEmpty"));
  EXPECT_TRUE(RegPathKeyExists("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other"));
  // The refusal is a single warning box naming the log, and the run still succeeds.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Warning: The uninstall log \"C:\\App\\install.log\" is not the one"), std::string::npos)
      << boxes[0];
}

// The log, the settings and the registration are the last things a run writes; one that cannot be
// written fails the run, and its rollback leaves the machine as it was.
class InstallationRunStateFileTest : public InstallationRunTest,
                                     public testing::WithParamInterface<const char*> {};

TEST_P(InstallationRunStateFileTest, ThatCannotBeWrittenFailsTheRun) {
  const std::string file = GetParam();
  Load(Project(""));
  // A folder stands where the state file goes.
  MakeFolder(OnC("App/" + file + "/inside"));  // a folder where the file goes
  const auto before = Snapshot();
  EXPECT_FALSE(Run());
  // Named by the step that meets it first: the INI step writes the log's sections as well.
  EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const std::string& box) {
    return box.find("\"C:\\App\\" + file + "\"") != std::string::npos;
  })) << testing::PrintToString(boxes);
  RollBack();
  IniFlushAll();
  EXPECT_EQ(test::SnapshotDifferences(before, Snapshot()), "");
}
INSTANTIATE_TEST_SUITE_P(Files, InstallationRunStateFileTest, testing::Values("install.sss", "install.log"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           // The test case is named after the extension: "sss" and "log".
                           return std::string(param.param).substr(std::string(param.param).find('.') + 1);
                         });

// The registration keeps the digests of the log and the settings as they were written.
TEST_F(InstallationRunTest, TheRegistrationVouchesForTheLogAndTheSettings) {
  Load(Project(""));
  ASSERT_TRUE(Run()) << testing::PrintToString(boxes);
  // Each digest is taken from the file as written, and UninstallLogRefusal accepts the log on
  // disk.
  EXPECT_EQ(Registered(kHklmKey, kUninstallLogDigestValue), StateFileDigest(*host::ReadWholeFile(kLog)));
  EXPECT_EQ(Registered(kHklmKey, kSilentSettingsDigestValue),
            StateFileDigest(*host::ReadWholeFile("C:\\App\\install.sss")));
  EXPECT_EQ(UninstallLogRefusal(kLog, *host::ReadWholeFile(kLog)), "");
}

// An installation over a registration whose uninstall did not finish takes the key over: its own
// uninstall must start afresh, running the programs before it and giving back its shared files.
TEST_F(InstallationRunTest, ARegistrationTakenOverForgetsAnUnfinishedUninstall) {
  Load(Project(""));
  // Both marks of an unfinished uninstall are set on the key before the run.
  for (const char* name : {kUninstallStartedValue, kSharedFilesReleasedValue}) {
    ASSERT_TRUE(RegPathWriteString(kHklmKey, name, "1"));
  }
  ASSERT_TRUE(Run()) << testing::PrintToString(boxes);
  for (const char* name : {kUninstallStartedValue, kSharedFilesReleasedValue}) {
    // After the run takes the key over, neither mark remains.
    EXPECT_EQ(Registered(kHklmKey, name), "<none>") << name;
  }
}

// A file that can only be replaced at the restart suspends the run after the files; the run
// resumed from the saved state goes on with the servers and everything after them.
TEST_F(InstallationRunTest, AFileInUseSuspendsTheRunUntilAfterTheRestart) {
  Load(Project(""));
  // An older app.txt is already in place and is dated years back.
  MakeFile(OnC("App/app.txt"), "old");
  std::filesystem::last_write_time(OnC("App/app.txt"), std::filesystem::file_time_type::clock::now() -
                                                           std::chrono::hours(24 * 3650));
  // Deleting app.txt always fails, so the file can only be replaced at the restart.
  actions_->Services.deleteFile = [](std::string_view file) {
    return !host::AnsiSameText(file, "C:\\App\\app.txt") && DeleteFileForced(file);
  };
  // TempDir gives the run a folder for its saved state.
  gRun.context.TempDir = kEngineTemp;
  ASSERT_TRUE(Run()) << testing::PrintToString(boxes);
  // The run ends suspended at the server step: the file is unchanged, and neither the registry
  // value nor the registration is written yet.
  EXPECT_TRUE(gRun.flags.ResumePending);
  EXPECT_EQ(database_->InstallState, TxoInstallState::isRegServers);
  EXPECT_EQ(ReadHostFile("C:\\App\\app.txt"), "old");
  EXPECT_EQ(RegPathReadText("HKLM\\SOFTWARE\\Demo", "Path", "<none>"), "<none>");
  EXPECT_EQ(Registered(kHklmKey, "DisplayName"), "<none>");

  // Everything held in memory is cleared, so the second run depends only on the saved state.
  database_->Clear();
  actions_->Clear();
  gRun.flags.ResumePending = false;
  gRun.flags.ResumeMode = true;
  // The resumed run finishes the rest and clears both resume flags.
  ASSERT_TRUE(LoadResumeState(*database_, *actions_));
  ASSERT_TRUE(Run()) << testing::PrintToString(boxes);
  EXPECT_FALSE(gRun.flags.ResumePending);
  EXPECT_FALSE(gRun.flags.ResumeMode);
  EXPECT_EQ(RegPathReadText("HKLM\\SOFTWARE\\Demo", "Path", ""), "C:\\App");
  EXPECT_EQ(Registered(kHklmKey, "DisplayName"), "Demo App");
  // The replaced file existed before, so only what the resumed half made is entered.
  EXPECT_EQ(LogSection("CopyFiles"), std::vector<std::string>{"C:\\App\\demo.ini="});
  // The registration key and the component's registry key are both entered as created.
  EXPECT_EQ(LogSection("CreateKeys"),
            (std::vector<std::string>{std::string(kHklmKey) + "=", "HKLM\\SOFTWARE\\Demo="}));
}

}  // namespace
}  // namespace tessaly
