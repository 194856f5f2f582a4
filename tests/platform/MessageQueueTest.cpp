/*
 * Tests the per-thread message queue: the order of posted messages and WM_QUIT, sending across
 * threads, and how a blocked sender or pump handles incoming sends. It also covers sends to
 * windows whose thread has ended, timed waits and wake-ups, and the end-of-session watch that
 * turns SIGTERM and SIGHUP into session messages. TestWindow registers a class per test so
 * procedures do not collide, and threads started with Thread::Start are joined before the test
 * ends.
 */
#include "platform/MessageQueue.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Threading.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"

namespace tessaly::host {
namespace {

// A window of a class of its own whose procedure is given by the test.
class TestWindow {
 public:
  // The window is created on the constructing thread, and that thread is where its procedure runs.
  TestWindow(std::string className, WindowProc procedure) : className_(std::move(className)) {
    EXPECT_TRUE(RegisterWindowClass({className_, 0, std::move(procedure)}));
    CreateWindowParams params;
    params.className = className_;
    handle_ = CreateWindowEx(params);
    EXPECT_NE(handle_, 0u);
  }
  // The window is destroyed before its class is unregistered.
  ~TestWindow() {
    DestroyWindow(handle_);
    UnregisterWindowClass(className_);
  }
  WindowHandle handle() const { return handle_; }

 private:
  std::string className_;
  WindowHandle handle_ = 0;
};

// Handles everything queued, then waits with a timeout of 5, so a change of done is noticed even
// when no message arrives.
void PumpUntil(const std::atomic<bool>& done) {
  Message message;
  while (!done) {
    while (PeekMessage(message, PM_REMOVE)) DispatchMessage(message);
    WaitMessage(5);
  }
}

TEST(MessageQueue, PostedMessagesComeInOrderAndQuitComesLast) {
  std::vector<uintptr_t> dispatched;
  TestWindow window("PostOrder", [&](WindowHandle, uint32_t m, uintptr_t wp, intptr_t) -> intptr_t {
    if (m == WM_USER) dispatched.push_back(wp);
    return 0;
  });
  ASSERT_TRUE(PostMessage(window.handle(), WM_USER, 1, 0));
  // The quit request is posted between two messages, yet it must come out after all of them.
  PostQuitMessage(3);
  ASSERT_TRUE(PostMessage(window.handle(), WM_USER, 2, 0));
  // A handle of 0 posts to the thread itself, and the message still comes through GetMessage, in
  // order after the window's messages.
  ASSERT_TRUE(PostMessage(0, WM_USER + 5, 9, 0));
  EXPECT_FALSE(PostMessage(0x7FFFFFF0, WM_USER, 0, 0)) << "no such window";

  Message message;
  ASSERT_TRUE(PeekMessage(message, PM_NOREMOVE));
  EXPECT_EQ(message.wParam, 1u) << "PM_NOREMOVE leaves it in the queue";
  std::vector<uint32_t> order;
  // GetMessage returns false on WM_QUIT and leaves it in message with the code 3.
  while (GetMessage(message)) {
    order.push_back(message.message);
    DispatchMessage(message);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{WM_USER, WM_USER, WM_USER + 5}));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
  EXPECT_EQ(dispatched, (std::vector<uintptr_t>{1, 2}));
  EXPECT_FALSE(PeekMessage(message, PM_REMOVE)) << "WM_QUIT is consumed";
}

TEST(MessageQueue, SendFromAnotherThreadBlocksUntilThePumpAnswers) {
  std::atomic<ThreadId> handledOn{0};
  TestWindow window("CrossThread", [&](WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m != WM_USER) return DefWindowProc(w, m, wp, lp);
    handledOn = GetCurrentThreadId();
    // For wp 20 and lp 2, the procedure returns 20 * 2 + 2 = 42.
    return static_cast<intptr_t>(wp * 2 + static_cast<uintptr_t>(lp));
  });
  std::atomic<bool> answered{false};
  intptr_t result = 0;
  Thread sender = Thread::Start([&] {
    result = SendMessage(window.handle(), WM_USER, 20, 2);
    answered = true;
  });
  Sleep(100);
  EXPECT_FALSE(answered) << "nothing answers while the main thread does not pump";
  Message message;
  EXPECT_TRUE(WaitMessage(INFINITE)) << "a sent message wakes the waiting pump";
  EXPECT_FALSE(PeekMessage(message, PM_REMOVE)) << "sent messages are handled, not returned";
  sender.Join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(handledOn, GetCurrentThreadId()) << "the procedure ran on the window's thread";
}

TEST(MessageQueue, ThreadsSendingToEachOtherDoNotDeadlock) {
  TestWindow mainWindow("MainSide", [](WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return m == WM_USER ? intptr_t{1} : DefWindowProc(w, m, wp, lp);
  });
  std::atomic<WindowHandle> workerWindow{0};
  std::atomic<bool> done{false};
  intptr_t workerGot = 0;
  // The worker creates its own window, so messages to it run on the worker, and its first act is a
  // send to the main thread's window.
  Thread worker = Thread::Start([&] {
    ASSERT_TRUE(RegisterWindowClass({"WorkerSide", 0, [](WindowHandle w, uint32_t m, uintptr_t wp,
                                                          intptr_t lp) {
                                       return m == WM_USER ? intptr_t{2} : DefWindowProc(w, m, wp, lp);
                                     }}));
    CreateWindowParams params;
    params.className = "WorkerSide";
    const WindowHandle own = CreateWindowEx(params);
    workerWindow = own;
    workerGot = SendMessage(mainWindow.handle(), WM_USER, 0, 0);
    PumpUntil(done);
    DestroyWindow(own);
  });
  while (!workerWindow) Sleep(1);
  // The main thread blocks in its own send while the worker's send to it arrives.
  EXPECT_EQ(SendMessage(workerWindow, WM_USER, 0, 0), 2);
  // done lets the worker leave its pump and destroy its window before the join.
  done = true;
  worker.Join();
  EXPECT_EQ(workerGot, 1);
  EXPECT_TRUE(UnregisterWindowClass("WorkerSide"));
}

TEST(MessageQueue, SendToAWindowWhoseThreadEndedAnswersZero) {
  ASSERT_TRUE(RegisterWindowClass({"Orphan", 0, [](WindowHandle, uint32_t, uintptr_t, intptr_t) {
                                     return intptr_t{5};
                                   }}));
  WindowHandle orphan = 0;
  // The window's thread ends right after creating it, so no thread is left to run its procedure.
  Thread::Start([&] {
    CreateWindowParams params;
    params.className = "Orphan";
    orphan = CreateWindowEx(params);
  }).Join();
  ASSERT_NE(orphan, 0u);
  // The procedure would return 5, so getting 0 shows it never ran.
  EXPECT_EQ(SendMessage(orphan, WM_USER, 0, 0), 0);
  EXPECT_FALSE(DestroyWindow(orphan)) << "only its own thread may destroy it";
}

TEST(MessageQueue, WaitMessageTimesOutAndWakes) {
  Message message;
  // Leftover messages from earlier tests are drained so they cannot end the wait early.
  while (PeekMessage(message, PM_REMOVE)) {
  }
  EXPECT_FALSE(WaitMessage(20));
  const ThreadId self = GetCurrentThreadId();
  Thread waker = Thread::Start([self] {
    Sleep(20);
    // WakeThread ends an infinite wait even though no message is queued.
    WakeThread(self);
  });
  EXPECT_TRUE(WaitMessage(INFINITE));
  waker.Join();
}

// Log-off and shut-down run in a child process: an allowed end of session ends the process.
void RunEndSessionChild(int signalNumber, intptr_t answer) {
  // The procedure prints each session message with its parameters and answers a query with the
  // given answer. A refused end, with wParam 0, posts quit so the loop below ends.
  RegisterWindowClass({"Session", 0, [answer](WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
                         if (m == WM_QUERYENDSESSION) {
                           std::fprintf(stderr, "query %ld\n", static_cast<long>(lp));
                           return answer;
                         }
                         if (m == WM_ENDSESSION) {
                           std::fprintf(stderr, "end %lu %ld\n", static_cast<unsigned long>(wp),
                                        static_cast<long>(lp));
                           if (wp == 0) PostQuitMessage(0);
                           return intptr_t{0};
                         }
                         return DefWindowProc(w, m, wp, lp);
                       }});
  CreateWindowParams params;
  params.className = "Session";
  const WindowHandle window = CreateWindowEx(params);
  // Watching makes the raised signal arrive as session messages to this window, which the loop
  // below dispatches.
  WatchEndSession(window);
  raise(signalNumber);
  Message message;
  while (GetMessage(message)) DispatchMessage(message);
  // Reached only when the end of the session was refused.
  std::fprintf(stderr, "still running\n");
  std::exit(0);
}

TEST(EndSessionDeathTest, AllowedShutDownEndsTheProcessByTheSignal) {
  // The threadsafe style runs the child by re-executing the test binary, which death tests need
  // when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // SIGTERM is a shut-down whose query has lParam 0. An allowed end is reported with wParam 1, and
  // then the process dies by SIGTERM itself.
  EXPECT_EXIT(RunEndSessionChild(SIGTERM, 1), testing::KilledBySignal(SIGTERM),
              "query 0\nend 1 0\n");
}

TEST(EndSessionDeathTest, RefusedLogOffKeepsTheProcessRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // SIGHUP is a log-off, whose lParam 2147483648 differs from the shut-down's 0. When refused, the
  // end message has wParam 0 and the program carries on to exit 0.
  EXPECT_EXIT(RunEndSessionChild(SIGHUP, 0), testing::ExitedWithCode(0),
              "query 2147483648\nend 0 2147483648\nstill running\n");
}

TEST(EndSession, DestroyingTheWindowStopsTheWatch) {
  {
    TestWindow window("Watched", &DefWindowProc);
    ASSERT_TRUE(WatchEndSession(window.handle()));
    EXPECT_EQ(EndSessionWindow(), window.handle());
  }
  // Destroying the watched window ends the watch, and SIGTERM's handler goes back to the one in
  // force before it, here the default.
  EXPECT_EQ(EndSessionWindow(), 0u);
  struct sigaction current {};
  sigaction(SIGTERM, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL) << "the previous handler is back";
}

}  // namespace
}  // namespace tessaly::host
