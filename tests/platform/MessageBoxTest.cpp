/*
 * Tests message boxes: the default button chosen from the style, and the text fallback when there
 * is no terminal. It also covers scripted answers from TESSALY_MSGBOX_ANSWERS with a JSON-lines
 * log in TESSALY_MSGBOX_LOG. On a terminal, the prompt keeps handling sent messages while it
 * waits, and the box is a real window that CBT hooks can see. Standard input is swapped for
 * /dev/null or a pseudo-terminal for one scope, and stderr is captured to check what the box
 * shows.
 */
#include "platform/MessageBox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/MessageQueue.h"
#include "platform/Threading.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"
#include "tests/testing/ScopedEnv.h"
#include "tests/testing/TempFolder.h"

namespace tessaly::host {
namespace {

using tessaly::test::ScopedEnv;

// Standard input from /dev/null for one scope: no terminal to ask.
class NoTerminal {
 public:
  // The original standard input is duplicated first, so the destructor can put it back after
  // /dev/null has replaced it.
  NoTerminal() : saved_(dup(STDIN_FILENO)) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    close(null);
  }
  ~NoTerminal() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// Reads the log as one string per line; a missing file gives no lines.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

struct DefaultCase {
  uint32_t style;
  int answer;
};

// The DEFBUTTON bits pick the default by position among the box's buttons, so DEFBUTTON2 of
// ABORTRETRYIGNORE is Retry.
TEST(MessageBox, DefaultButtonFollowsTheStyle) {
  const DefaultCase cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_DEFBUTTON3, IDOK},  // a button the box does not have: the first
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2 | MB_ICONERROR, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {0x0000000F, IDOK},  // an unknown type shows OK
  };
  for (const DefaultCase& c : cases) {
    EXPECT_EQ(MessageBoxDefaultAnswer(c.style), c.answer) << "style " << c.style;
  }
  // Button names are the lower-case words used for scripted answers and in the log.
  ASSERT_EQ(MessageBoxButtons(MB_RETRYCANCEL).size(), 2u);
  EXPECT_EQ(MessageBoxButtons(MB_RETRYCANCEL)[0].name, "retry");
}

TEST(MessageBox, WithoutTerminalOrAnswersTakesTheDefault) {
  ScopedEnv answers("TESSALY_MSGBOX_ANSWERS", std::nullopt);
  NoTerminal noTerminal;
  testing::internal::CaptureStderr();
  // With /dev/null as input and no scripted answers, the box is printed to stderr with the default
  // in brackets and answered at once.
  EXPECT_EQ(MessageBox(0, "Overwrite?", "Setup", MB_YESNO | MB_DEFBUTTON2), IDNO);
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("== Setup =="), std::string::npos) << shown;
  EXPECT_NE(shown.find("Overwrite?"), std::string::npos);
  EXPECT_NE(shown.find("Buttons: Yes [No]"), std::string::npos) << shown;
  EXPECT_NE(shown.find("-> No"), std::string::npos);
}

TEST(MessageBox, ScriptedAnswersAreUsedOnePerBoxAndLogged) {
  test::TempFolder temp;
  const std::string log = temp.path() + "/boxes.jsonl";
  ScopedEnv logEnv("TESSALY_MSGBOX_LOG", log);
  // Entries are separated by commas, trimmed, and matched regardless of case. "c" is enough
  // because, of OK and Cancel, only Cancel starts with it.
  ScopedEnv answers("TESSALY_MSGBOX_ANSWERS", "no, Retry ,bogus,c");
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(0, "a", "One", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(0, "b", "Two", MB_ABORTRETRYIGNORE), IDRETRY);
  EXPECT_EQ(MessageBox(0, "c", "Three", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL)
      << "an answer that is no button gives the default";
  EXPECT_EQ(MessageBox(0, "d", "Four", MB_OKCANCEL), IDCANCEL) << "a unique beginning is enough";
  EXPECT_EQ(MessageBox(0, "e", "Five", MB_YESNO | MB_DEFBUTTON2), IDNO) << "used up: the default";
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("\"bogus\" is not a button"), std::string::npos) << shown;

  // Every box writes one log line, including the boxes answered by default.
  const std::vector<std::string> lines = ReadLines(log);
  ASSERT_EQ(lines.size(), 5u);
  // The style is written as its decimal value, and the answer as the button's name.
  EXPECT_EQ(lines[0], R"({"caption":"One","text":"a","style":4,"answer":"no"})");
  EXPECT_EQ(lines[2], R"({"caption":"Three","text":"c","style":257,"answer":"cancel"})");
  EXPECT_EQ(lines[4], R"({"caption":"Five","text":"e","style":260,"answer":"no"})");
}

TEST(MessageBox, BlankAnswersTakeTheDefaultWithoutAWarning) {
  // Empty entries still count as answers in order. The first box takes yes and the second and
  // third take their defaults, with no warning printed.
  ScopedEnv answers("TESSALY_MSGBOX_ANSWERS", "yes,,");
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(0, "", "", MB_YESNO | MB_DEFBUTTON2), IDYES);
  EXPECT_EQ(MessageBox(0, "", "", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBox(0, "", "", MB_OK), IDOK);
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(shown.find("warning"), std::string::npos) << shown;
}

TEST(MessageBox, ChangedAnswersStartFromTheirFirstEntry) {
  ScopedEnv first("TESSALY_MSGBOX_ANSWERS", "yes");
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(0, "", "", MB_YESNO | MB_DEFBUTTON2), IDYES);
  {
    // A new value for the variable is read from its first entry instead of continuing at the old
    // position.
    ScopedEnv second("TESSALY_MSGBOX_ANSWERS", "ignore");
    EXPECT_EQ(MessageBox(0, "", "", MB_ABORTRETRYIGNORE), IDIGNORE);
  }
  testing::internal::GetCapturedStderr();
}

TEST(MessageBox, LogEscapesTextAsJsonInUtf8) {
  test::TempFolder temp;
  const std::string log = temp.path() + "/boxes.jsonl";
  ScopedEnv logEnv("TESSALY_MSGBOX_LOG", log);
  // An empty variable still counts as scripted, so the box takes its default without reading the
  // terminal.
  ScopedEnv answers("TESSALY_MSGBOX_ANSWERS", "");
  testing::internal::CaptureStderr();
  // The text holds a CR, a tab, a control byte and the single byte 0xE9.
  MessageBox(0, "Cannot prepare \"main\" package.\rC:\\Temp\t\x01 caf\xE9", "Caf\xE9",
             MB_ICONERROR | MB_TASKMODAL);
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("Cannot prepare \"main\" package.\nC:\\Temp"), std::string::npos)
      << "CR breaks the line on the terminal: " << shown;
  const std::vector<std::string> lines = ReadLines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "{\"caption\":\"Caf\xC3\xA9\",\"text\":\"Cannot prepare \\\"main\\\" package.\\rC:\\\\Temp"
            "\\t\\u0001 caf\xC3\xA9\",\"style\":8208,\"answer\":\"ok\"}");
}

// Standard input from a pseudo-terminal for one scope: a user at a terminal.
class FakeTerminal {
 public:
  // The pseudo-terminal must be granted and unlocked before its slave side opens. O_NOCTTY keeps
  // it from becoming the controlling terminal, and the slave replaces standard input.
  FakeTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    grantpt(master_);
    unlockpt(master_);
    const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
    saved_ = dup(STDIN_FILENO);
    dup2(slave, STDIN_FILENO);
    close(slave);
  }
  ~FakeTerminal() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    close(master_);
  }
  // Bytes written to the master side arrive as input on standard input.
  void Type(std::string_view keys) const {
    EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

 private:
  int master_ = -1;
  int saved_ = -1;
};

// While the box waits for the user, another thread's message to this thread's window is handled;
// only then does the "user" answer, first with a word that is no button.
TEST(MessageBox, OnATerminalAsksAndHandlesSentMessagesMeanwhile) {
  ScopedEnv answers("TESSALY_MSGBOX_ANSWERS", std::nullopt);
  FakeTerminal terminal;
  ASSERT_TRUE(RegisterWindowClass({"Busy", 0, [](WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
                                     return m == WM_USER ? intptr_t{5} : DefWindowProc(w, m, wp, lp);
                                   }}));
  CreateWindowParams params;
  params.className = "Busy";
  const WindowHandle window = CreateWindowEx(params);
  intptr_t answered = 0;
  // SendMessage blocks until the main thread, waiting inside MessageBox, runs the window
  // procedure. Only then are the lines typed, so the box must handle the sent message before it
  // has any input.
  Thread user = Thread::Start([&] {
    answered = SendMessage(window, WM_USER, 0, 0);
    // "maybe" is refused with a message and the box asks again, and then "N" selects No.
    terminal.Type("maybe\nN\n");
  });
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(0, "Overwrite?", "Setup", MB_YESNO), IDNO);
  const std::string shown = testing::internal::GetCapturedStderr();
  user.Join();
  EXPECT_EQ(answered, 5);
  EXPECT_NE(shown.find("Answer (Yes/No; Enter for Yes): "), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"maybe\" is not one of the buttons."), std::string::npos) << shown;

  // Typed before the box opens, the empty line waits in the terminal and is read by the next box.
  terminal.Type("\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox(0, "Continue?", "Setup", MB_YESNO | MB_DEFBUTTON2), IDNO)
      << "an empty line takes the default";
  testing::internal::GetCapturedStderr();
  DestroyWindow(window);
  EXPECT_TRUE(UnregisterWindowClass("Busy"));
}

// The box is a window owned by its owner, centred over it and kept on the screen; the calling
// thread's CBT hooks see it before it appears.
TEST(MessageBox, IsAWindowThatHooksSeeBeforeItAppears) {
  ASSERT_TRUE(RegisterWindowClass({"BoxOwner", 0, &DefWindowProc}));
  CreateWindowParams params;
  params.className = "BoxOwner";
  // The owner spans 600 to 1000 across and 300 to 600 down, so its centre is (800, 450).
  params.x = 600;
  params.y = 300;
  params.width = 400;
  params.height = 300;
  const WindowHandle owner = CreateWindowEx(params);
  std::optional<Rect> seen;
  WindowHandle seenOwner = 0;
  WindowHandle box = 0;
  const HookHandle hook = SetWindowsHookEx(WH_CBT, [&](int code, uintptr_t wp, intptr_t) -> intptr_t {
    // At HCBT_ACTIVATE, wParam is the box's own handle, and the box is already placed and has its
    // owner set.
    if (code == HCBT_ACTIVATE) {
      box = static_cast<WindowHandle>(wp);
      seen = GetWindowRect(box);
      seenOwner = GetParent(box);
    }
    return 0;
  });
  ScopedEnv answers("TESSALY_MSGBOX_ANSWERS", "");
  testing::internal::CaptureStderr();
  MessageBox(owner, "text", "caption", MB_OK);
  testing::internal::GetCapturedStderr();
  UnhookWindowsHookEx(hook);

  ASSERT_TRUE(seen);
  EXPECT_EQ(seenOwner, owner);
  EXPECT_NEAR(seen->left + seen->width() / 2.0, 800, 1) << "centred over the owner";
  EXPECT_NEAR(seen->top + seen->height() / 2.0, 450, 1);
  EXPECT_FALSE(IsWindow(box)) << "the box is gone once answered";
  DestroyWindow(owner);
  EXPECT_TRUE(UnregisterWindowClass("BoxOwner"));
}

}  // namespace
}  // namespace tessaly::host
