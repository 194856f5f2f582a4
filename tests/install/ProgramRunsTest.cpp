#include "install/ProgramRuns.h"

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/UninstallLog.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Threading.h"
#include "platform/WindowsConstants.h"
#include "support/IniFile.h"
#include "support/PluginEvents.h"
#include "support/RegIni.h"
#include "tessaly/plugin.h"
#include "tests/database/DatabaseFixture.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/ScopedEnv.h"

namespace tessaly {
namespace {

std::string Text(tessaly_address_t address) { return reinterpret_cast<const char*>(address); }

// The program runs' item events as the plug-ins see them: "before|after cmdline args" per event,
// with the record's show mode and moment.
class RecordingEvents final : public PluginEvents {
 public:
  intptr_t Broadcast(uint32_t event, intptr_t param1, intptr_t param2, bool toAll) override {
    if (event != EV_BEFOREPROCESSITEM && event != EV_AFTERPROCESSITEM) return 0;
    const auto& record = *reinterpret_cast<const TessalyProgramRunItem*>(param2);
    const bool before = event == EV_BEFOREPROCESSITEM;
    EXPECT_EQ(param1, intptr_t{TESSALY_ITEM_PROGRAM_RUNS} << 16);
    EXPECT_EQ(toAll, !before);
    seen.push_back(std::string(before ? "before " : "after ") + Text(record.cmdLine) + " " +
                   Text(record.arguments));
    lastRecord = record;
    lastWorkDir = Text(record.workDir);
    lastMsg = Text(record.message);
    return before && answer ? answer(record) : 0;
  }
  intptr_t BroadcastByName(std::string_view, intptr_t, intptr_t, bool) override { return 0; }

  std::vector<std::string> seen;
  TessalyProgramRunItem lastRecord{};
  std::string lastWorkDir, lastMsg;
  std::function<intptr_t(const TessalyProgramRunItem&)> answer;
};

class ProgramRunsTest : public test::DatabaseFixture {
 protected:
  void SetUp() override {
    test::DatabaseFixture::SetUp();
    SetPluginEvents(&events_);
    savedUnquote_ = TrkIniFile::DefaultUnquote();
    TrkIniFile::SetDefaultUnquote(false);
    UninstallLog().Reset();
    runLog_ = temp_.path() + "/runs.log";
    // A host program under a Windows name: it logs its arguments and exits with the first one.
    MakeProgram("prog.exe", "echo \"$*\" >> '" + runLog_ + "'\nexit \"${1:-0}\"");
    MakeProgram("slow.exe", "sleep 3\nexit 7");
  }
  void TearDown() override {
    SetPluginEvents(nullptr);
    UninstallLog().Reset();
    TrkIniFile::SetDefaultUnquote(savedUnquote_);
    test::DatabaseFixture::TearDown();
  }

  void MakeProgram(const std::string& name, const std::string& body) {
    const std::string path = OnC("tools/" + name);
    MakeFile(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
  }

  // The project: one package whose components hold `components` (XML of <component> elements).
  void Project(const std::string& components) {
    Load("<xo2project><variables><var name='Tools' value='C:\\tools'/></variables>"
         "<packages><package filename='setup'><components>" +
         components + "</components></package></packages></xo2project>");
  }
  TxoPackage& Package() { return database->Packages.Items(0); }
  TxoComponent& Component(size_t index) { return Package().Components.Items(index); }
  bool Apply(size_t component, TxoWhenStart moment) {
    return ApplyRunApps(*database, Package(), Component(component), moment);
  }
  std::string Runs() { return ReadFile(runLog_); }

  test::FreshRunState runState_;
  RecordingEvents events_;
  std::string runLog_;
  bool savedUnquote_ = true;
};

std::string RunApp(const std::string& cmdLine, const std::string& arg,
                   const std::string& extra = "whenstart='before_install'") {
  return "<runapp cmdline='" + cmdLine + "' arg='" + arg + "' " + extra + "/>";
}

// Only check_exitcode makes a program that fails, or cannot start at all, fail the moment; either
// way the resume point is gone afterwards.
TEST_F(ProgramRunsTest, ExitCodesFailTheMomentOnlyWithCheckExitCode) {
  const struct {
    const char* cmdLine;
    const char* arg;
    const char* flags;
    bool result;
  } cases[] = {
      {"%Tools%\\prog.exe", "0 a", "", true},
      {"%Tools%\\prog.exe", "3 b", "", true},
      {"%Tools%\\prog.exe", "3 c", "check_exitcode", false},
      {"%Tools%\\prog.exe", "0 d", "check_exitcode", true},
      {"%Tools%\\missing.exe", "", "", true},
      {"%Tools%\\missing.exe", "", "check_exitcode", false},
      {"%Tools%\\readme.txt", "", "check_exitcode", false},
  };
  MakeFile(OnC("tools/readme.txt"), "no program");
  const test::ScopedEnv withoutWine("PATH", temp_.path() + "/no-wine");  // nothing opens readme.txt
  for (const auto& c : cases) {
    database->Packages.Clear();
    Project("<component id='A'><runapps>" +
            RunApp(c.cmdLine, c.arg, std::string("whenstart='before_install' flags='") + c.flags + "'") +
            "</runapps></component>");
    EXPECT_EQ(Apply(0, TxoWhenStart::wsBeforeInstall), c.result) << c.cmdLine << " " << c.arg;
    EXPECT_EQ(database->InstallState, TxoInstallState::isUnknown);
    EXPECT_EQ(database->InstallStateData, "");
  }
  EXPECT_EQ(Runs(), "0 a\n3 b\n3 c\n0 d\n");
  EXPECT_EQ(RunAndWait(0, "C:\\tools\\missing.exe", "", host::SW_SHOWNORMAL, ""), -1);
  EXPECT_EQ(RunAndWait(0, "\"C:\\tools\\prog.exe\"", "5", host::SW_HIDE, "\"C:\\tools\" "), 5);
}

// The record carries the expanded texts and the plug-ins' codes; a non-zero answer skips the item
// without its after event; other moments and false conditions are not touched.
TEST_F(ProgramRunsTest, ItemEventsCarryTheExpandedRecord) {
  Project("<component id='A'><runapps>" +
          RunApp("%Tools%\\prog.exe", "0 first",
                 "whenstart='before_dialogs' showcmd='min' workdir='%Tools%' msg='Setting up'") +
          RunApp("%Tools%\\prog.exe", "0 skipped", "whenstart='before_dialogs' showcmd='hide'") +
          RunApp("%Tools%\\prog.exe", "0 later", "whenstart='after_install'") +
          RunApp("%Tools%\\prog.exe", "0 never", "whenstart='before_dialogs' condition='no'") +
          "</runapps></component>");
  events_.answer = [](const TessalyProgramRunItem& record) {
    return Text(record.arguments) == "0 skipped" ? 1 : 0;
  };
  EXPECT_TRUE(Apply(0, TxoWhenStart::wsBeforeDialogs));
  EXPECT_EQ(events_.seen,
            (std::vector<std::string>{"before C:\\tools\\prog.exe 0 first",
                                      "after C:\\tools\\prog.exe 0 first",
                                      "before C:\\tools\\prog.exe 0 skipped"}));
  EXPECT_EQ(Runs(), "0 first\n");

  events_.seen.clear();
  events_.answer = nullptr;
  EXPECT_TRUE(Apply(0, TxoWhenStart::wsAfterInstall));
  EXPECT_EQ(events_.lastRecord.showMode, 0);
  EXPECT_EQ(events_.lastRecord.moment, 1);
  EXPECT_TRUE(Apply(0, TxoWhenStart::wsBeforeDialogs));
  EXPECT_EQ(events_.seen.back(), "after C:\\tools\\prog.exe 0 skipped");
  EXPECT_EQ(events_.lastRecord.showMode, 3);
  EXPECT_EQ(events_.lastRecord.moment, 4);

  events_.seen.clear();
  Component(0).RunApps.Items(0).WhenStart = TxoWhenStart::wsBeforeInstall;
  EXPECT_TRUE(Apply(0, TxoWhenStart::wsBeforeInstall));
  EXPECT_EQ(events_.lastRecord.showMode, 1);
  EXPECT_EQ(events_.lastRecord.moment, 0);
  EXPECT_EQ(events_.lastWorkDir, "C:\\tools");
  EXPECT_EQ(events_.lastMsg, "Setting up");
}

// Windows shuts down while the second program of B runs: the state names it, and the resumed run
// passes over A and continues in B with the third program.
TEST_F(ProgramRunsTest, RestartDuringARunResumesWithTheNextItem) {
  Project("<component id='A'><runapps>" + RunApp("%Tools%\\prog.exe", "0 A0") +
          "</runapps></component><component id='B,2'><runapps>" +
          RunApp("%Tools%\\prog.exe", "0 B0") + RunApp("%Tools%\\slow.exe", "B1") +
          RunApp("%Tools%\\prog.exe", "0 B2") + "</runapps></component>");
  events_.answer = [](const TessalyProgramRunItem& record) {
    if (Text(record.arguments) == "B1") {
      // What the end-session handler does while the program runs.
      gRun.flags.ResumePending = true;
      gRun.flags.StopWaiting = true;
    }
    return 0;
  };
  EXPECT_TRUE(Apply(0, TxoWhenStart::wsBeforeInstall));
  EXPECT_TRUE(Apply(1, TxoWhenStart::wsBeforeInstall));
  EXPECT_EQ(database->InstallState, TxoInstallState::isRunAppBeforeInstall);
  EXPECT_EQ(database->InstallStateData, "B,2,1");
  EXPECT_EQ(Runs(), "0 A0\n0 B0\n");

  ResetRunState();  // the resumed process
  events_.seen.clear();
  EXPECT_TRUE(Apply(0, TxoWhenStart::wsBeforeInstall));
  EXPECT_TRUE(Apply(1, TxoWhenStart::wsBeforeInstall));
  EXPECT_EQ(events_.seen, (std::vector<std::string>{"before C:\\tools\\prog.exe 0 B2",
                                                    "after C:\\tools\\prog.exe 0 B2"}));
  EXPECT_EQ(database->InstallState, TxoInstallState::isUnknown);
  EXPECT_EQ(database->InstallStateData, "");
}

// Uninstall-time runs start nothing: each is one line of the uninstall log, numbered by the counter
// the two sections share, with quotes and line breaks that cannot break the line's form.
TEST_F(ProgramRunsTest, UninstallTimeRunsAreOnlyLogged) {
  Project("<component id='A'><runapps>"
          "<runapp cmdline='%Tools%\\prog.exe' msg='one||two' showcmd='min' "
          "flags='dont_wait' whenstart='before_uninstall'/>"
          "<runapp cmdline='%Tools%\\prog.exe' arg='0 x=y;z' workdir='C:\\' showcmd='hide' "
          "flags='check_exitcode' whenstart='after_uninstall'/>"
          "</runapps></component>");
  Component(0).RunApps.Items(0).Arg = "0 it's \"q\"";
  UninstallLog().SetPath("C:\\App\\install.log");
  UninstallLog().EnableUninstallLog();
  MakeFolder(OnC("App"));
  EXPECT_TRUE(Apply(0, TxoWhenStart::wsBeforeUninstall));
  EXPECT_TRUE(Apply(0, TxoWhenStart::wsAfterUninstall));
  ASSERT_TRUE(IniFlushAll());
  EXPECT_EQ(ReadHostFile("C:\\App\\install.log"),
            "[PreRunApp]\r\n0='C:\\tools\\prog.exe','0 it''s \"q\"','',3,'one||two',0,0\r\n\r\n"
            "[RunApp]\r\n1='C:\\tools\\prog.exe','0 x=y;z','C:\\',0,'',1,1\r\n\r\n");
  EXPECT_EQ(Runs(), "");
  EXPECT_EQ(events_.seen.size(), 4u);
}

// The wait pumps the thread's messages and ends when StopWaiting is set, before the program does.
TEST_F(ProgramRunsTest, WaitPumpsMessagesAndEndsOnStopWaiting) {
  ASSERT_TRUE(host::PostMessage(0, host::WM_NULL, 0, 0));
  host::Thread stopper = host::Thread::Start([] {
    host::Sleep(300);
    gRun.flags.StopWaiting = true;
  });
  EXPECT_EQ(RunAndWait(0, "C:\\tools\\slow.exe", "", host::SW_SHOWNORMAL, ""), 0);
  stopper.Join();
  EXPECT_FALSE(host::HasMessages());
}

}  // namespace
}  // namespace tessaly
