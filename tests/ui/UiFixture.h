// A fresh machine, the engine's main window and message boxes that answer from a script and log
// to a file, for each test; the engine's globals are reset afterwards.
#pragma once

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Globals.h"
#include "platform/Window.h"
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
    MainWindow = CreateMainWindow();
    ASSERT_NE(MainWindow, 0u);
    MsgBoxOwner = MainWindow;
  }

  void TearDown() override {
    testing::internal::GetCapturedStderr();
    host::DestroyWindow(MainWindow);
    host::UnregisterWindowClass(kMainWindowClass);
    MainWindow = 0;
    MsgBoxOwner = 0;
    MsgBoxExtraFlags = 0;
    AppTitle.clear();
    ResumeMode = false;
    ShutdownStarted = false;
    StopWaiting = false;
    SetEngineHooks({});
    tessaly::test::MachineFixture::TearDown();
  }

  // The JSON lines of the boxes shown so far.
  std::vector<std::string> Boxes() const {
    std::ifstream file(boxLog_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  std::string boxLog_;
  std::optional<ScopedEnv> logEnv_;
  std::optional<ScopedEnv> answersEnv_;
};

}  // namespace tessaly::ui
