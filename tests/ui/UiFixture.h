// A fresh machine, the engine's main window (answering with the fixture's hooks) and message boxes
// that answer from a script and log to a file, for each test; the run state is fresh before and
// after.
#pragma once

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Window.h"
#include "support/RunState.h"
#include "tests/testing/FreshRunState.h"
#include "tests/testing/MachineFixture.h"
#include "tests/testing/ScopedEnv.h"
#include "ui/MainWnd.h"

namespace tessaly::ui {

using tessaly::test::ScopedEnv;

class UiTest : public tessaly::test::MachineFixture {
 protected:
  void SetUp() override {
    tessaly::test::MachineFixture::SetUp();
    boxLog_ = temp_.path() + "/boxes.jsonl";
    logEnv_.emplace("TESSALY_MSGBOX_LOG", boxLog_);
    answersEnv_.emplace("TESSALY_MSGBOX_ANSWERS", "");
    testing::internal::CaptureStderr();  // the boxes' text
    gRun.context.MainWindow = CreateMainWindow(hooks);
    ASSERT_NE(gRun.context.MainWindow, 0u);
    gRun.ui.MsgBoxOwner = gRun.context.MainWindow;
  }

  void TearDown() override {
    testing::internal::GetCapturedStderr();
    host::DestroyWindow(gRun.context.MainWindow);
    host::UnregisterWindowClass(kMainWindowClass);
    tessaly::test::MachineFixture::TearDown();
  }

  // The JSON lines of the boxes shown so far.
  std::vector<std::string> Boxes() const {
    std::ifstream file(boxLog_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  tessaly::test::FreshRunState runState_;
  EngineHooks hooks;  // what the main window answers with; a test may change them
  std::string boxLog_;
  std::optional<ScopedEnv> logEnv_;
  std::optional<ScopedEnv> answersEnv_;
};

}  // namespace tessaly::ui
