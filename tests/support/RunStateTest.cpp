/*
 * Tests that ResetRunState clears every group of the global gRun: context, flags, UI and language.
 * Each group is first given a non-default value, then checked after a single reset.
 */
#include "support/RunState.h"

#include <gtest/gtest.h>

#include "tests/testing/FreshRunState.h"

namespace tessaly {
namespace {

// Pointers to members let one loop set and check every flag. A flag missing from this list is not
// tested.
constexpr SharedFlag RunFlags::*kEveryFlag[] = {
    &RunFlags::ResumeMode,      &RunFlags::RepairMode,       &RunFlags::AbortRequested,
    &RunFlags::ResumePending,   &RunFlags::ShutdownStarted,  &RunFlags::StopWaiting,
    &RunFlags::RollbackDisabled, &RunFlags::RebootAtExit,
};

// What one run leaves behind in every group is gone after the one reset.
TEST(RunState, ResetLeavesNothingOfTheRunBefore) {
  test::FreshRunState fresh;
  gRun.context.ExePath = "C:\\Setup\\setup.exe";
  gRun.context.TempDir = "C:\\Temp\\ABC\\";
  gRun.context.MainWindow = 7;
  gRun.context.ExitCode = 3;
  // Every flag is set to true, so a reset that missed one would leave it true.
  for (const auto flag : kEveryFlag) gRun.flags.*flag = true;
  gRun.ui.AppTitle = "Acme Suite";
  gRun.ui.MsgBoxExtraFlags = 65536;
  gRun.language.LanguageList = {"1033=English"};

  ResetRunState();

  EXPECT_EQ(gRun.context.ExePath, "");
  EXPECT_EQ(gRun.context.TempDir, "");
  EXPECT_EQ(gRun.context.MainWindow, 0u);
  EXPECT_EQ(gRun.context.ExitCode, 0);
  for (const auto flag : kEveryFlag) EXPECT_FALSE(gRun.flags.*flag);
  EXPECT_EQ(gRun.ui.AppTitle, "");
  EXPECT_EQ(gRun.ui.MsgBoxExtraFlags, 0u);
  EXPECT_TRUE(gRun.language.LanguageList.empty());
}

}  // namespace
}  // namespace tessaly
