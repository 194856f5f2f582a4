/*
 * Tests the thread, lock and event wrappers. Each test starts real threads and joins them before
 * it checks shared results, so the checks never race with the workers. Thread ids are compared
 * between the main thread and a worker, and the lock and the events are tested both on their own
 * thread and from other threads.
 */
#include "platform/Threading.h"

#include <atomic>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace tessaly::host {
namespace {

TEST(Threading, AThreadRunsItsBodyElsewhereAndIsWaitedFor) {
  const ThreadId self = GetCurrentThreadId();
  EXPECT_NE(self, 0u);
  EXPECT_TRUE(IsMainThread());
  // These are atomic because the body writes them on another thread while the main thread reads
  // them afterwards.
  std::atomic<ThreadId> seen{0};
  std::atomic<bool> onMain{true};
  std::atomic<bool> finished{false};
  {
    Thread thread = Thread::Start([&] {
      seen = GetCurrentThreadId();
      onMain = IsMainThread();
      Sleep(20);
      finished = true;
    });
    ASSERT_TRUE(thread.Joinable());
    // A move hands over the running thread, so only the moved-to object's destructor waits for it.
    Thread moved = std::move(thread);
    EXPECT_FALSE(thread.Joinable());
    EXPECT_TRUE(moved.Joinable());
  }  // the destructor waited for the body
  EXPECT_TRUE(finished);
  EXPECT_NE(seen, 0u);
  EXPECT_NE(seen, self);
  EXPECT_FALSE(onMain);
  EXPECT_EQ(GetCurrentThreadId(), self) << "a thread keeps its number";
}

TEST(Threading, TheLockKeepsOthersOutUntilReleased) {
  Mutex mutex;
  constexpr int kThreads = 4, kRounds = 10000;
  long long counter = 0;  // a plain integer: only the lock keeps the increments whole
  std::vector<Thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(Thread::Start([&] {
      for (int i = 0; i < kRounds; ++i) {
        // The lock is taken anew for each increment, so the four threads interleave while each
        // increment stays whole.
        const std::lock_guard lock(mutex);
        ++counter;
      }
    }));
  }
  // Every thread is joined before the counter is read.
  for (Thread& thread : threads) thread.Join();
  EXPECT_EQ(counter, kThreads * kRounds);

  // The lock is held on the main thread, and try_lock is tried from a second thread, so the test
  // checks exclusion between threads.
  std::unique_lock held(mutex);
  bool tookIt = true;
  Thread::Start([&] { tookIt = mutex.try_lock(); }).Join();
  EXPECT_FALSE(tookIt) << "try_lock fails while another thread holds the lock";
  held.unlock();
  Thread::Start([&] {
    tookIt = mutex.try_lock();
    // A successful try_lock is released, so that the mutex is not destroyed while it is held.
    if (tookIt) mutex.unlock();
  }).Join();
  EXPECT_TRUE(tookIt);
}

TEST(Threading, EventsReleaseWaitsAsTheirKindSays) {
  Event manual(Event::Kind::kManualReset);
  EXPECT_FALSE(manual.Wait(10)) << "not set: the wait times out";
  std::atomic<int> released{0};
  std::vector<Thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(Thread::Start([&] {
      // Only a wait that returns true counts, so a timed-out or failed wait would leave the total
      // below 3.
      if (manual.Wait(kInfinite)) ++released;
    }));
  }
  manual.Set();
  for (Thread& waiter : waiters) waiter.Join();
  EXPECT_EQ(released, 3) << "a manual-reset event releases every wait";
  EXPECT_TRUE(manual.Wait(0)) << "and stays set";
  manual.Reset();
  EXPECT_FALSE(manual.Wait(0));

  // The second argument starts the event in the set state, so the first zero-timeout wait
  // succeeds.
  Event automatic(Event::Kind::kAutoReset, true);
  EXPECT_TRUE(automatic.Wait(0));
  EXPECT_FALSE(automatic.Wait(0)) << "an auto-reset event releases one wait only";
  Thread setter = Thread::Start([&] {
    // The delay makes it likely that the main thread is already blocked in its wait when Set
    // arrives.
    Sleep(20);
    automatic.Set();
  });
  EXPECT_TRUE(automatic.Wait(kInfinite)) << "a set from another thread ends the wait";
  setter.Join();
}

}  // namespace
}  // namespace tessaly::host
