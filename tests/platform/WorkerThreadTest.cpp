/*
 * Tests that check a body run through WorkerThread::Start on another thread, as seen from the main
 * thread. They cover the exit code while running and after return, an escaped exception kept for
 * the main thread, and suspend counting. They also cover where suspension takes effect (at the
 * worker's next SendMessage or SafePoint), what WaitOrMessage reports, and the release of a
 * suspended worker when it is destroyed. PumpAll and PumpFor drain the calling thread's message
 * queue so that the worker's sends can be delivered.
 */
#include "platform/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"

namespace tessaly::host {
namespace {

using namespace std::chrono_literals;

// Removes and dispatches queued messages until none is left.
void PumpAll() {
  Message message;
  while (PeekMessage(message, PM_REMOVE)) DispatchMessage(message);
}

// Pumps for a while, as the main thread does while the worker runs.
void PumpFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    PumpAll();
    // Waiting at most 5 ms lets the loop recheck its deadline even when no message arrives.
    WaitMessage(5);
  }
}

TEST(WorkerThread, ReportsStillActiveThenTheBodysResult) {
  std::atomic<bool> release{false};
  std::atomic<bool> onMain{true};
  auto worker = WorkerThread::Start([&]() -> uint32_t {
    onMain = IsMainThread();
    while (!release) Sleep(1);
    return 17;
  });
  EXPECT_TRUE(IsMainThread());
  // The body spins until release is set, so a 10 ms wait times out and the exit code still reads
  // STILL_ACTIVE.
  EXPECT_FALSE(worker->Wait(10));
  EXPECT_EQ(worker->ExitCode(), STILL_ACTIVE);
  EXPECT_TRUE(worker->IsRunning());
  release = true;
  EXPECT_TRUE(worker->Wait(INFINITE));
  EXPECT_EQ(worker->ExitCode(), 17u);
  // onMain was written inside the body, so false shows that the body ran off the main thread.
  EXPECT_FALSE(onMain);
  EXPECT_FALSE(worker->Failure());
}

TEST(WorkerThread, AnEscapedExceptionIsKeptForTheMainThread) {
  auto worker = WorkerThread::Start([]() -> uint32_t { throw std::runtime_error("disk full"); });
  ASSERT_TRUE(worker->Wait(INFINITE));
  // The body threw instead of returning, so the exit code is 0xFFFFFFFF and the exception is held
  // in Failure.
  EXPECT_EQ(worker->ExitCode(), 0xFFFFFFFFu);
  ASSERT_TRUE(worker->Failure());
  EXPECT_THROW(std::rethrow_exception(worker->Failure()), std::runtime_error);
}

TEST(WorkerThread, SuspendCountsAsWindowsDoes) {
  auto worker = WorkerThread::Start([]() -> uint32_t { return 0; });
  // Suspend returns the count before raising it (0, then 1, leaving 2). Resume returns the count
  // before lowering it, and it never goes below 0.
  EXPECT_EQ(worker->Suspend(), 0u);
  EXPECT_EQ(worker->Suspend(), 1u);
  EXPECT_EQ(worker->SuspendCount(), 2u);
  EXPECT_EQ(worker->Resume(), 2u);
  EXPECT_EQ(worker->Resume(), 1u);
  EXPECT_EQ(worker->Resume(), 0u) << "resuming a running thread changes nothing";
  EXPECT_TRUE(worker->Wait(INFINITE));
}

// The worker reports each step to the main thread, as its plug-in broadcasts do. A handler that
// suspends it during step 2 stops it at its next send: step 3 arrives only after the resume.
TEST(WorkerThread, SuspendedWorkerStopsAtItsNextSafePoint) {
  std::vector<uintptr_t> steps;
  WorkerThread* current = nullptr;
  ASSERT_TRUE(RegisterWindowClass({"Steps", 0, [&](WindowHandle w, uint32_t m, uintptr_t wp,
                                                   intptr_t lp) {
                                     if (m != WM_USER) return DefWindowProc(w, m, wp, lp);
                                     steps.push_back(wp);
                                     // The worker is blocked in SendMessage for step 2 here, so
                                     // this suspension can only take hold once that send returns.
                                     if (wp == 2) current->Suspend();
                                     return intptr_t{0};
                                   }}));
  CreateWindowParams params;
  params.className = "Steps";
  const WindowHandle window = CreateWindowEx(params);
  std::atomic<int> workDone{0};
  auto worker = WorkerThread::Start([&]() -> uint32_t {
    for (uintptr_t step = 1; step <= 4; ++step) {
      SendMessage(window, WM_USER, step, 0);
      ++workDone;
    }
    return 0;
  });
  current = worker.get();

  PumpFor(150ms);
  // After the step 2 send returned, the worker raised workDone to 2 and stopped at step 3's send,
  // so no further step arrived.
  EXPECT_EQ(steps, (std::vector<uintptr_t>{1, 2}));
  EXPECT_EQ(workDone, 2) << "the work after step 2 ran up to the next safe point";
  EXPECT_TRUE(worker->IsRunning());

  // Resume returns 1, the count before it. WaitPumping(PumpAll) keeps dispatching while it waits,
  // so steps 3 and 4 can be handled.
  EXPECT_EQ(worker->Resume(), 1u);
  worker->WaitPumping(PumpAll);
  EXPECT_EQ(steps, (std::vector<uintptr_t>{1, 2, 3, 4}));
  DestroyWindow(window);
  EXPECT_TRUE(UnregisterWindowClass("Steps"));
}

TEST(WorkerThread, SafePointAndSelfSuspension) {
  std::atomic<int> rounds{0};
  std::atomic<bool> stop{false};
  WorkerThread* self = nullptr;
  std::atomic<bool> started{false};
  auto worker = WorkerThread::Start([&]() -> uint32_t {
    while (!started) Sleep(1);
    self->Suspend();  // stops right here until the main thread resumes it
    while (!stop) {
      ++rounds;
      WorkerThread::SafePoint();
    }
    return 0;
  });
  self = worker.get();
  started = true;
  while (worker->SuspendCount() == 0) Sleep(1);
  // Waiting 50 ms gives a suspended worker time to run if it could, so rounds must still be 0.
  Sleep(50);
  EXPECT_EQ(rounds, 0);
  worker->Resume();
  while (rounds < 10) Sleep(1);
  worker->Suspend();
  // The worker may finish the round it is in, whatever the machine's load, and then stops at its
  // safe point.
  const int atSuspend = rounds;
  Sleep(100);
  // One extra round is allowed: the worker may be mid-round when Suspend is called, and it stops
  // only at its next SafePoint.
  EXPECT_LE(rounds, atSuspend + 1) << "a suspended worker makes no progress past its safe point";
  stop = true;
  worker->Resume();
  EXPECT_TRUE(worker->Wait(INFINITE));
  WorkerThread::SafePoint();  // on the main thread: returns at once
}

TEST(WorkerThread, WaitOrMessageTellsWhatHappened) {
  // Leftover messages are drained first so that the first wait can only end by timing out.
  PumpAll();
  std::atomic<bool> release{false};
  auto worker = WorkerThread::Start([&]() -> uint32_t {
    while (!release) Sleep(1);
    return 0;
  });
  EXPECT_EQ(worker->WaitOrMessage(20), WorkerThread::WaitResult::kTimeout);
  PostMessage(0, WM_USER, 0, 0);
  EXPECT_EQ(worker->WaitOrMessage(INFINITE), WorkerThread::WaitResult::kMessage);
  // The posted message is removed here, so it cannot end the last wait, which must report kEnded.
  PumpAll();
  release = true;
  EXPECT_EQ(worker->WaitOrMessage(INFINITE), WorkerThread::WaitResult::kEnded);
}

TEST(WorkerThread, DestroyingASuspendedWorkerReleasesIt) {
  std::atomic<bool> finished{false};
  {
    auto worker = WorkerThread::Start([&]() -> uint32_t {
      WorkerThread::SafePoint();
      finished = true;
      return 0;
    });
    worker->Suspend();
  }
  // The worker was suspended before it set finished, so true here shows that destroying it let the
  // body run to its end.
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace tessaly::host
