/*
 * Runs EngineInstallationPhases on a simulated machine: the programs a project schedules before
 * the dialogs, and the rollback of the run's install actions together with the uninstall log.
 * SetUp places a shell script at C:\tools\prog.exe that appends its arguments to runs.log and
 * exits with the number in its first argument. Each run therefore leaves a line in the log and can
 * be made to fail on purpose.
 */
#include "engine/phases/EngineInstallationPhases.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "database/XMLTag.h"
#include "database/XOClasses.h"
#include "engine/SetupRun.h"
#include "install/Actions.h"
#include "install/UninstallLog.h"
#include "support/RegIni.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

class EngineInstallationPhasesTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    runLog_ = temp_.path() + "/runs.log";
    const std::string program = OnC("tools/prog.exe");
    MakeFile(program, "#!/bin/sh\necho \"$*\" >> '" + runLog_ + "'\nexit \"${1:-0}\"\n");
    // The script must be executable for the phase to start it.
    chmod(program.c_str(), 0755);
  }
  void TearDown() override {
    // Cached INI writes are flushed before the machine goes away.
    IniFlushAll();
    MachineFixture::TearDown();
  }

  test::FreshRunState runState_;
  SetupRun run_;
  std::string runLog_;
};

// The first word of arg becomes the script's exit code; extra defaults to a start before the
// dialogs.
std::string RunItem(const char* arg, const char* extra = "whenstart='before_dialogs'") {
  return std::string("<runapp cmdline='C:\\tools\\prog.exe' arg='") + arg + "' " + extra + "/>";
}

// The main package's components in order, only their programs due before the dialogs, ending at the
// first run that fails.
TEST_F(EngineInstallationPhasesTest, ProgramsBeforeDialogsRunOverTheMainPackagesComponents) {
  TXMLTag project;
  project.Parse(
      "<xo2project><components><component id='Top'><runapps>" + RunItem("0 database") +
      "</runapps></component></components><packages><package filename='setup'><components>"
      "<component id='A'><runapps>" + RunItem("0 A-later", "whenstart='after_install'") +
      RunItem("0 A") + "</runapps></component>"
      "<component id='B'><runapps>" + RunItem("3 B", "whenstart='before_dialogs' flags='check_exitcode'") +
      "</runapps></component>"
      "<component id='C'><runapps>" + RunItem("0 C") + "</runapps></component>"
      "</components></package></packages></xo2project>");
  run_.MainDatabase->Merge(project);
  EngineInstallationPhases phases(run_);
  // A runs (A-later waits for after the installation), B exits 3 under check_exitcode so the phase
  // fails, and C never starts. Top's program lies outside the main package and is never run.
  EXPECT_FALSE(phases.RunProgramsBeforeDialogs());
  EXPECT_EQ(ReadFile(runLog_), "0 A\n3 B\n");
  // A failed pass leaves the install state at isUnknown.
  EXPECT_EQ(run_.MainDatabase->InstallState, TxoInstallState::isUnknown);

  // Clearing the programs of B (component 1 of the package) lets a second pass run A and then C.
  run_.MainDatabase->Packages.Items(0).Components.Items(1).RunApps.Clear();
  EXPECT_TRUE(phases.RunProgramsBeforeDialogs());
  EXPECT_EQ(ReadFile(runLog_), "0 A\n3 B\n0 A\n0 C\n");
}

// Rollback undoes the run's actions on the engine's action log and keeps what was written into the
// uninstall log since (a plug-in's record after the run) out of the log it restores.
TEST_F(EngineInstallationPhasesTest, RollbackRestoresTheUninstallLogWithoutLaterLines) {
  EngineInstallationPhases phases(run_);
  EXPECT_EQ(phases.ActionCount(), 0u);
  MakeFile(OnC("App/install.log"), "[Strings]\r\nAppID=Old\r\n");
  run_.MainDatabase->TempBackupPath = "C:\\backup\\";
  TInstallActions& actions = *run_.InstallActions;
  EXPECT_TRUE(actions.Services.setEnvironment);
  actions.AddFile("C:\\App\\install.log", TxoFlags{TxoFlag::flDontLog}, false);
  actions.ForceFolder("C:\\App\\New", true);
  phases.SetInstallLogFile("C:\\App\\install.log");
  run_.UninstallLog.EnableUninstallLog();
  ASSERT_TRUE(run_.UninstallLog.AddLogRecord("Strings", "Added=by a plug-in", *run_.MainDatabase));
  // Only AddFile and ForceFolder count as actions; the plug-in's log record adds none.
  EXPECT_EQ(phases.ActionCount(), 2u);

  phases.Rollback();
  // Cached INI writes are flushed so the file read below is what reached the disk.
  IniFlushAll();
  EXPECT_EQ(phases.ActionCount(), 0u);
  // The log is back to its content before the run, without the plug-in's line, and the forced
  // folder is gone.
  EXPECT_EQ(ReadFile(OnC("App/install.log")), "[Strings]\r\nAppID=Old\r\n");
  EXPECT_FALSE(std::filesystem::exists(OnC("App/New")));
}

}  // namespace
}  // namespace tessaly
