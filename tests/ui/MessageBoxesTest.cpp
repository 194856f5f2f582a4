/*
 * Checks the error, warning and generic message boxes: the caption they pick, where they are
 * placed, which window owns them and which button answer they return. The boxes are read back as
 * JSON lines from the fixture's log. Observe wraps a call in a CBT hook that catches the box as it
 * activates and records its rectangle and parent. The hook is removed again before Observe
 * returns.
 */
#include "ui/MessageBoxes.h"

#include <gtest/gtest.h>

#include "platform/Window.h"
#include "platform/WindowsConstants.h"
#include "tests/ui/UiFixture.h"

namespace tessaly::ui {
namespace {

class MessageBoxesTest : public UiTest {
 protected:
  // Records, through a hook installed before the box, where the box stood and who owned it.
  struct Observed {
    host::Rect rect;
    host::WindowHandle owner = 0;
  };
  // The result is empty if nothing activated during `show`, which the tests assert against. If
  // several windows activate, each one overwrites `observed`, so the last one is kept.
  std::optional<Observed> Observe(const std::function<void()>& show) {
    std::optional<Observed> observed;
    const host::HookHandle hook = host::SetWindowsHookEx(
        host::WH_CBT, [&](int code, uintptr_t wParam, intptr_t) -> intptr_t {
          if (code == host::HCBT_ACTIVATE) {
            // For HCBT_ACTIVATE, wParam carries the window being activated. Returning 0 below lets
            // the activation go ahead.
            const auto box = static_cast<host::WindowHandle>(wParam);
            observed = Observed{*host::GetWindowRect(box), host::GetParent(box)};
          }
          return 0;
        });
    show();
    host::UnhookWindowsHookEx(hook);
    return observed;
  }
};

TEST_F(MessageBoxesTest, CaptionIsErrorOrWarningUntilTheApplicationIsNamed) {
  // Set before any box is shown, so every logged style includes these extra flags.
  gRun.ui.MsgBoxExtraFlags = host::MB_SETFOREGROUND;
  ErrorBox("first");
  WarningBox("second");
  // Once AppTitle is set, it replaces the default "Error" and "Warning" captions. A caption passed
  // to ErrorBoxCaption still wins over it, as the fifth box shows.
  gRun.ui.AppTitle = "Acme Suite";
  ErrorBox("third");
  WarningBox("fourth");
  ErrorBoxCaption("Setup", "fifth");
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0], R"({"caption":"Error","text":"first","style":73744,"answer":"ok"})");
  EXPECT_EQ(boxes[1], R"({"caption":"Warning","text":"second","style":73776,"answer":"ok"})");
  EXPECT_EQ(boxes[2], R"({"caption":"Acme Suite","text":"third","style":73744,"answer":"ok"})");
  EXPECT_EQ(boxes[3], R"({"caption":"Acme Suite","text":"fourth","style":73776,"answer":"ok"})");
  EXPECT_EQ(boxes[4], R"({"caption":"Setup","text":"fifth","style":73744,"answer":"ok"})");
}

TEST_F(MessageBoxesTest, BoxIsCentredInTheWorkAreaThoughItsOwnerIsHidden) {
  // The owner is hidden, yet the box is placed by the work area: left = (work width − box width) /
  // 2 with integer division. For example, a 300-wide box in the 1024-wide work area used by these
  // tests sits at left 362.
  ASSERT_FALSE(host::IsWindowVisible(gRun.context.MainWindow));
  const std::optional<Observed> box = Observe([] { ErrorBox("Cannot resume installation."); });
  ASSERT_TRUE(box);
  const host::Rect work = host::WorkArea();
  EXPECT_EQ(box->rect.left, (work.width() - box->rect.width()) / 2);
  EXPECT_EQ(box->rect.top, (work.height() - box->rect.height()) / 2);
  EXPECT_EQ(box->owner, gRun.context.MainWindow);

  // The centring hook is gone afterwards: the next notification reaches only this test's hook.
  int calls = 0;
  // Only this counting hook should remain, so calling the hooks must return its own count of 1.
  // Any leftover centring hook would make that check fail.
  const host::HookHandle hook = host::SetWindowsHookEx(
      host::WH_CBT, [&](int, uintptr_t, intptr_t) -> intptr_t { return ++calls; });
  EXPECT_EQ(host::CallCbtHooks(host::HCBT_ACTIVATE, 0, 0), 1);
  host::UnhookWindowsHookEx(hook);
}

TEST_F(MessageBoxesTest, OwnersFollowTheActivePopupAndThePlugins) {
  // A visible pop-up owned by the main window becomes the last active pop-up of MsgBoxOwner, so
  // WarningBox must pick the dialog as its owner instead of the main window.
  host::CreateWindowParams params;
  params.className = kMainWindowClass;
  params.style = host::WS_POPUP;
  params.parent = gRun.context.MainWindow;
  const host::WindowHandle dialog = host::CreateWindowEx(params);
  host::ShowWindow(dialog, host::SW_SHOW);
  std::optional<Observed> box = Observe([] { WarningBox("owned by the dialog"); });
  ASSERT_TRUE(box);
  EXPECT_EQ(box->owner, dialog) << "the last active pop-up of gRun.ui.MsgBoxOwner";

  // ErrorBoxCaption takes its owner from activePluginWindow: with no such hook the owner is 0, and
  // with a hook returning the dialog the owner is the dialog.
  box = Observe([] { ErrorBoxCaption("Setup", "no plug-in answers"); });
  ASSERT_TRUE(box);
  EXPECT_EQ(box->owner, 0u);
  hooks = EngineHooks{.activePluginWindow = [dialog] { return dialog; }};
  box = Observe([] { ErrorBoxCaption("Setup", "the plug-ins' window"); });
  ASSERT_TRUE(box);
  EXPECT_EQ(box->owner, dialog);
}

TEST_F(MessageBoxesTest, ShowMessageBoxAnswersThePressedButton) {
  // The script holds only "retry". The first box answers IDRETRY, and the second box, whose second
  // button is the default, answers IDCANCEL; its log line records that answer.
  ScopedEnv answers("TESSALY_MSGBOX_ANSWERS", "retry");
  EXPECT_EQ(ShowMessageBox(0, "Setup", "Disk full", host::MB_RETRYCANCEL), host::IDRETRY);
  EXPECT_EQ(ShowMessageBox(0, "Setup", "Disk full", host::MB_RETRYCANCEL | host::MB_DEFBUTTON2),
            host::IDCANCEL);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], R"({"caption":"Setup","text":"Disk full","style":8453,"answer":"cancel"})");
}

}  // namespace
}  // namespace tessaly::ui
