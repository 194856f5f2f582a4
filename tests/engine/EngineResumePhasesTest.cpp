/*
 * Tests EngineResumePhases in two directions. Through the run's hooks, the main window lets
 * Windows end the session during a resumable phase by saving the run and registering a resume
 * command, and a saved run is later loaded back. SetUp maps drive Z: to the test's temp folder so
 * the program path Z:\setup exists, and gives the main package a temp path under the run's temp
 * folder. A phases object answers through the hooks only while it exists.
 */
#include "engine/phases/EngineResumePhases.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "engine/SetupRun.h"
#include "install/Actions.h"
#include "platform/Registry.h"
#include "platform/WindowsConstants.h"
#include "support/RunState.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/MachineFixture.h"
#include "ui/MainWnd.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

class EngineResumePhasesTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    const std::string zDrive = machine_ + "/dosdevices/z:";
    fs::remove(zDrive);
    // Any existing Z: link is replaced by one to the temp folder.
    fs::create_directory_symlink(temp_.path(), zDrive);
    gRun.context.TempDir = "C:\\windows\\temp\\RUN\\";
    gRun.context.ExePath = "Z:\\setup";
    MakeFolder(Host(gRun.context.TempDir));
    run_.MainDatabase->Packages.Add().TempPath = gRun.context.TempDir + "P\\";
  }
  // The main window's answer (with the run's hooks) to Windows asking whether the session may
  // end, then its end.
  intptr_t EndSession() {
    const intptr_t answer = ui::MainWindowProc(run_.WindowHooks, 0, host::WM_QUERYENDSESSION, 0, 0);
    // WM_ENDSESSION with wParam 1 says the session really ends, and it is sent only when the query
    // was granted.
    if (answer != 0) ui::MainWindowProc(run_.WindowHooks, 0, host::WM_ENDSESSION, 1, 0);
    return answer;
  }
  // Counts the values under the current user's RunOnce key; a granted session end adds one.
  static size_t ResumeCommands() {
    return host::Registry::ValueNames(host::RootKey::kCurrentUser,
                                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce")
        .size();
  }
  // A saved run shows up as the file MainDB in the temp folder.
  bool StateSaved() const { return fs::exists(Host(gRun.context.TempDir + "MainDB")); }

  test::FreshRunState runState_;
  SetupRun run_;
};

TEST_F(EngineResumePhasesTest, SessionEndSuspendsOnlyAResumablePhaseOfAFreshRun) {
  struct Case {
    const char* name;
    TxoInstallState state;
    bool resumeMode;
    bool allowed;
  };
  const Case cases[] = {
      {"resumable phase", TxoInstallState::isRunAppBeforeInstall, false, true},
      {"no resumable phase", TxoInstallState::isUnknown, false, false},
      {"phase of a resumed run", TxoInstallState::isRegServers, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh run state, so the temp folder is set again and an earlier case's
    // MainDB is removed.
    test::FreshRunState fresh;
    gRun.context.TempDir = "C:\\windows\\temp\\RUN\\";
    fs::remove(Host(gRun.context.TempDir + "MainDB"));
    run_.MainDatabase->InstallState = c.state;
    run_.MainDatabase->InstallStateData = "Main,1";
    gRun.flags.ResumeMode = c.resumeMode;
    const size_t before = ResumeCommands();
    EngineResumePhases phases(run_);

    // Only isRunAppBeforeInstall outside resume mode is granted: the state is saved, a resume is
    // pending, shutdown is flagged and one RunOnce value is added. The resumed run in isRegServers
    // is refused.
    EXPECT_EQ(EndSession(), c.allowed ? 1 : 0);
    EXPECT_EQ(StateSaved(), c.allowed);
    EXPECT_EQ(gRun.flags.ResumePending, c.allowed);
    EXPECT_EQ(gRun.flags.ShutdownStarted, c.allowed);
    EXPECT_EQ(ResumeCommands(), before + (c.allowed ? 1 : 0));
  }
}

TEST_F(EngineResumePhasesTest, TheHooksLeaveWithThePhases) {
  run_.MainDatabase->InstallState = TxoInstallState::isRunAppBeforeInstall;
  { EngineResumePhases phases(run_); }
  // The phases were destroyed before the query, so no hook answers and nothing is saved.
  EXPECT_EQ(EndSession(), 0);
  EXPECT_FALSE(StateSaved());
}

TEST_F(EngineResumePhasesTest, ASavedRunComesBackWithItsTitle) {
  EngineResumePhases phases(run_);
  SetVar(run_.MainDatabase.get(), "AppName", "Demo");
  run_.MainDatabase->InstallState = TxoInstallState::isRegServers;
  ASSERT_TRUE(run_.MainDatabase->SaveToFile(gRun.context.TempDir + "MainDB", kProjectRootName));
  // LoadResumeState also reads an install actions file; an empty list is enough.
  MakeFile(Host(gRun.context.TempDir + "InstallActions"), "<installactions/>");
  // Clearing the database proves that the state comes back from the file.
  run_.MainDatabase->Clear();

  ASSERT_TRUE(phases.LoadResumeState());
  EXPECT_EQ(phases.GetInstallState(), InstallState::kRegServers);
  // The title is taken from the saved AppName.
  EXPECT_EQ(gRun.ui.AppTitle, "Demo");
}

}  // namespace
}  // namespace tessaly
