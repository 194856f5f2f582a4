/*
 * Checks the engine's hidden main window: its class, its role as the window that gets log-off and
 * shut-down messages, the error box shown when its class is registered twice, how session-end
 * messages drive the hooks and run flags, and how a broadcast record sent from a worker thread is
 * handled on the main thread. The tests reassign the fixture's `hooks` after the window exists and
 * expect the new hooks to take effect, so the window must read them when each message arrives. A
 * death test runs a child process that raises SIGTERM and checks the hook output before the child
 * dies.
 */
#include "ui/MainWnd.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/MessageQueue.h"
#include "platform/WindowsConstants.h"
#include "platform/WorkerThread.h"
#include "tests/ui/UiFixture.h"
#include "ui/WindowUtils.h"

namespace tessaly::ui {
namespace {

class MainWndTest : public UiTest {};

TEST_F(MainWndTest, IsAHiddenWindowOfItsOwnClass) {
  EXPECT_EQ(host::GetClassName(gRun.context.MainWindow), "XonsMainWindow");
  EXPECT_EQ(host::GetWindowText(gRun.context.MainWindow), "");
  EXPECT_EQ(host::GetWindowLong(gRun.context.MainWindow, host::GWL_STYLE), 13434880u);
  EXPECT_EQ(host::GetWindowRect(gRun.context.MainWindow), (host::Rect{0, 0, 0, 0}));
  EXPECT_FALSE(host::IsWindowVisible(gRun.context.MainWindow));
  EXPECT_EQ(host::EndSessionWindow(), gRun.context.MainWindow)
      << "it receives log-off and shut-down";
}

TEST_F(MainWndTest, ASecondClassRegistrationFailsWithTheErrorBox) {
  // The fixture's SetUp has already registered the main window class, so this second creation
  // returns 0. It shows exactly one error box, which the fixture logs as a JSON line; the answer
  // is "ok" because the answer script is empty.
  EXPECT_EQ(CreateMainWindow(hooks), 0u);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            R"({"caption":"Error","text":"Cannot register main window class!","style":8208,"answer":"ok"})");
}

// Each row sets resumeMode and resumable and gives the expected WM_QUERYENDSESSION reply. A reply
// of 1 lets the session end and must match exactly one suspendForResume call; a reply of 0 means
// no call.
struct SessionCase {
  const char* name;
  bool resumeMode;
  bool resumable;
  intptr_t answer;
};

TEST_F(MainWndTest, TheSessionMayEndOnlyDuringAResumablePhase) {
  const SessionCase cases[] = {
      {"resumable phase", false, true, 1},
      {"nothing to resume", false, false, 0},
      {"already resuming", true, true, 0},
  };
  for (const SessionCase& c : cases) {
    int suspended = 0;
    // Both lambdas capture `c` and `suspended` by reference. The hooks are replaced on every pass,
    // so no earlier case's counter can be reached.
    hooks = EngineHooks{.isResumable = [&] { return c.resumable; },
                        .suspendForResume = [&] { ++suspended; }};
    gRun.flags.ResumeMode = c.resumeMode;
    // A case that answers 1 sets both flags, so they are cleared here to keep one case from
    // leaking into the next.
    gRun.flags.ShutdownStarted = false;
    gRun.flags.StopWaiting = false;
    EXPECT_EQ(host::SendMessage(gRun.context.MainWindow, host::WM_QUERYENDSESSION, 0, 0), c.answer)
        << c.name;
    EXPECT_EQ(suspended, c.answer) << c.name;
    EXPECT_EQ(gRun.flags.ShutdownStarted, c.answer == 1) << c.name;
    EXPECT_EQ(gRun.flags.StopWaiting, c.answer == 1) << c.name;
  }
  // ResumeMode is cleared, so the only reason left for a reply of 0 is the empty hooks.
  hooks = EngineHooks{};
  gRun.flags.ResumeMode = false;
  EXPECT_EQ(host::SendMessage(gRun.context.MainWindow, host::WM_QUERYENDSESSION, 0, 0), 0)
      << "without the resume machinery nothing is resumable";
}

TEST_F(MainWndTest, EndSessionWritesTheResumeCommandOnlyWhenTheSessionEnds) {
  int written = 0;
  hooks = EngineHooks{.writeResumeCommand = [&] { ++written; }};
  // A wParam of 0 means the session is not ending, so no resume command is written. The second
  // send passes 1 with ENDSESSION_LOGOFF and must write it exactly once; both sends return 0.
  EXPECT_EQ(host::SendMessage(gRun.context.MainWindow, host::WM_ENDSESSION, 0, 0), 0);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(
      host::SendMessage(gRun.context.MainWindow, host::WM_ENDSESSION, 1, host::ENDSESSION_LOGOFF),
      0);
  EXPECT_EQ(written, 1);
}

// The worker asks for a broadcast; it happens on the main thread, with the request's values.
TEST_F(MainWndTest, BroadcastRequestFromTheWorkerRunsOnTheMainThread) {
  // Atomic because the hook writes it from whichever thread runs the broadcast.
  std::atomic<bool> onMain{false};
  BroadcastRequest seen{};
  hooks = EngineHooks{.broadcast = [&](const BroadcastRequest& request) -> intptr_t {
    onMain = host::IsMainThread();
    seen = request;
    return request.param1 + request.param2;
  }};
  intptr_t result = 0;
  auto worker = host::WorkerThread::Start([&]() -> uint32_t {
    // The hook returns param1 + param2, so 40 + 2 gives the 42 checked below. The values 3, 12 and
    // 1 come back as excluded, number and toAll.
    BroadcastRequest request{3, 12, 40, 2, 1};
    // The record lives on the worker's stack and travels as wParam. The test relies on SendMessage
    // returning only after the main thread has run the hook.
    result = host::SendMessage(gRun.context.MainWindow, kBroadcastMessage,
                               reinterpret_cast<uintptr_t>(&request), 0);
    return 0;
  });
  // The main thread keeps pumping messages while it waits for the worker, and that pumping is what
  // lets the worker's send be handled on the main thread.
  worker->WaitPumping(PumpMessages);
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(seen.excluded, 3u);
  EXPECT_EQ(seen.number, 12u);
  EXPECT_EQ(seen.toAll, 1);
  EXPECT_EQ(host::SendMessage(gRun.context.MainWindow, kBroadcastMessage, 0, 0), 0)
      << "no record, no broadcast";
}

// SIGTERM during a resumable phase: suspended, resume command written, then the process ends.
void RunShutDownChild() {
  // The child runs outside the fixture, so it sets up its own answer script and main window. The
  // static hooks last for the whole process, which ends only through the signal.
  ScopedEnv answers("TESSALY_MSGBOX_ANSWERS", "");
  static const EngineHooks hooks{
      .isResumable = [] { return true; },
      .suspendForResume = [] { std::fprintf(stderr, "suspended\n"); },
      .writeResumeCommand = [] { std::fprintf(stderr, "resume command\n"); }};
  gRun.context.MainWindow = CreateMainWindow(hooks);
  raise(SIGTERM);
  // The loop never returns, so the child can end only by SIGTERM, which KilledBySignal requires.
  // Pumping lets the window act on the termination first.
  for (;;) PumpMessages();
}

TEST(MainWndDeathTest, ShutDownDuringAResumablePhaseSavesAndEnds) {
  // The threadsafe style re-runs the test binary for the child instead of forking the current
  // process state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The stderr pattern requires "suspended" before "resume command", so the window must suspend
  // before writing the resume command.
  EXPECT_EXIT(RunShutDownChild(), testing::KilledBySignal(SIGTERM), "suspended\nresume command\n");
}

}  // namespace
}  // namespace tessaly::ui
