#include "engine/SetupRun.h"

#include <string>

#include <gtest/gtest.h>

#include "database/Variables.h"
#include "database/XOClasses.h"
#include "install/Actions.h"
#include "support/RegIni.h"
#include "support/RunState.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/MachineFixture.h"

namespace tessaly {
namespace {

class SetupRunTest : public test::MachineFixture {
 protected:
  void SetUp() override {
    MachineFixture::SetUp();
    ConditionsEnabled = true;
  }
  void TearDown() override {
    ConditionsEnabled = false;
    IniFlushAll();  // the INI cache must not carry this machine's files into the next test
    MachineFixture::TearDown();
  }

  test::FreshRunState runState_;
};

// While a run lives, the conditions of every database object are its evaluator's verdict over its
// own database; the action log works on that database; expressions write into its uninstall log.
TEST_F(SetupRunTest, TheRunsObjectsWorkTogether) {
  SetupRun run;
  SetVar(run.MainDatabase.get(), "Mode", "full");
  TxoLaunchCondition condition;
  condition.Condition = "%Mode% = 'full'";
  EXPECT_TRUE(condition.CheckCondition());
  condition.Condition = "%Mode% = 'none'";
  EXPECT_FALSE(condition.CheckCondition());
  EXPECT_EQ(run.InstallActions->Database, run.MainDatabase.get());
  EXPECT_TRUE(run.InstallActions->Services.showError);

  run.UninstallLog.SetPath("C:\\App\\install.log");
  run.UninstallLog.EnableUninstallLog();
  MakeFile(OnC("App/new.tmp"));
  run.Evaluator->EvalExpression("RenameFile('C:\\App\\new.tmp', 'C:\\App\\new.dll', 1)");
  EXPECT_TRUE(run.UninstallLog.IsLogged(kLogCopyFiles, "C:\\App\\new.dll"))
      << "a file renamed by a condition is removed by the uninstaller";

  // A database freed by the finishing steps gives way to an empty one, which the others follow.
  run.FreeProjectDatabase();
  EXPECT_EQ(GetVar(run.MainDatabase.get(), "Mode", "unset"), "unset");
  EXPECT_EQ(run.InstallActions->Database, run.MainDatabase.get());
  condition.Condition = "%Mode% = 'full'";
  EXPECT_FALSE(condition.CheckCondition());
}

// Reset brings back a run that has not started; a run that ends takes its evaluator with it.
TEST_F(SetupRunTest, ResetStartsAfreshAndTheEndRemovesTheEvaluator) {
  TxoLaunchCondition condition;
  condition.Condition = "1 = 2";
  {
    SetupRun run;
    SetVar(run.MainDatabase.get(), "Mode", "full");
    run.SilentSettings->ActiveInstallType = "Full";
    run.InstallActions->AddAction<TInstallFolder>().Folder = "C:\\App";
    run.UninstallLog.EnableUninstallLog();
    int plugin = 0;
    ASSERT_NE(run.Evaluator->RegisterFunction(&plugin, "Probe", 0), 0);
    run.WindowHooks.isResumable = [] { return true; };
    gRun.flags.AbortRequested = true;
    gRun.context.TempDir = "C:\\temp\\run\\";

    run.Reset();
    EXPECT_EQ(run.MainDatabase->Variables.Count(), 0u);
    EXPECT_EQ(run.SilentSettings->ActiveInstallType, "");
    EXPECT_EQ(run.InstallActions->Count(), 0u);
    EXPECT_FALSE(run.UninstallLog.Enabled());
    EXPECT_NE(run.Evaluator->RegisterFunction(&plugin, "Probe", 0), 0) << "the name is free again";
    EXPECT_FALSE(run.WindowHooks.isResumable);
    EXPECT_FALSE(gRun.flags.AbortRequested);
    EXPECT_EQ(gRun.context.TempDir, "");
    EXPECT_FALSE(condition.CheckCondition());
  }
  EXPECT_EQ(InstalledConditionEvaluator(), nullptr);
  EXPECT_TRUE(condition.CheckCondition()) << "without an evaluator every condition holds";
}

}  // namespace
}  // namespace tessaly
