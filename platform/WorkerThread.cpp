/*
 * Runs a body on its own thread and records how it ended: Run stores the exit code and any
 * escaping exception under mutex_, then sets endedEvent_ and wakes the thread waiting in
 * WaitOrMessage. Suspension is a count under mutex_ paired with the manual-reset event running_,
 * which a worker waits on at each SafePoint. SafePoint finds the calling worker through a
 * thread-local pointer that only Run sets. The destructor clears the count before joining, so a
 * worker that is suspended still reaches its end.
 */
#include "platform/WorkerThread.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/MessageQueue.h"
#include "platform/WindowsConstants.h"

namespace tessaly::host {

namespace {

// Set only by Run on the worker's own thread; null on every other thread, which is how Suspend and
// SafePoint tell whether the caller is a worker.
thread_local WorkerThread* tCurrentWorker = nullptr;

}  // namespace

std::unique_ptr<WorkerThread> WorkerThread::Start(Body body) {
  auto worker = std::make_unique<WorkerThread>(StartKey{});
  WorkerThread* self = worker.get();
  // The lambda holds a raw pointer to the worker; the destructor joins the thread before any
  // member goes away.
  self->thread_ = Thread::Start([self, body = std::move(body)]() mutable { self->Run(std::move(body)); });
  // No thread means the body never runs, so the end is recorded here as Run would record it, and
  // Wait and ExitCode answer at once.
  if (!self->thread_.Joinable()) {
    {
      const std::lock_guard lock(self->mutex_);
      self->exitCode_ = 0xFFFFFFFF;
      self->ended_.store(true);
    }
    self->endedEvent_.Set();
  }
  return worker;
}

void WorkerThread::Run(Body body) {
  tCurrentWorker = this;
  id_.store(GetCurrentThreadId());
  uint32_t exitCode = 0;
  std::exception_ptr failure;
  try {
    exitCode = body();
  } catch (...) {
    failure = std::current_exception();
    exitCode = 0xFFFFFFFF;
  }
  {
    // The exit code, the failure and the end flag change together under the lock, so ExitCode
    // never sees the end with a stale code.
    const std::lock_guard lock(mutex_);
    exitCode_ = exitCode;
    failure_ = failure;
    ended_.store(true);
  }
  endedEvent_.Set();
  if (const ThreadId waiter = waiter_.load()) WakeThread(waiter);
}

WorkerThread::~WorkerThread() {
  {
    const std::lock_guard lock(mutex_);
    // Zeroing the count and setting running_ lets a worker blocked at a safe point run on to its
    // end, so the Join below can return.
    suspendCount_ = 0;
    running_.Set();
  }
  thread_.Join();
}

bool WorkerThread::Wait(uint32_t timeoutMs) const { return endedEvent_.Wait(timeoutMs); }

WorkerThread::WaitResult WorkerThread::WaitOrMessage(uint32_t timeoutMs) const {
  // The waiter is recorded before the end is tested, and the worker sets the end before it reads
  // the waiter, so an end that happens in between still wakes this thread. The wake-up needs the
  // thread's message queue, which its first look at the queue makes.
  HasMessages();
  waiter_.store(GetCurrentThreadId());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (ended_.load()) return WaitResult::kEnded;
    uint32_t remaining = INFINITE;
    if (timeoutMs != INFINITE) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Clamped at 0, so a deadline already past becomes a zero wait instead of wrapping to a huge
      // unsigned timeout.
      remaining = static_cast<uint32_t>(std::max<int64_t>(left.count(), 0));
    }
    const bool woken = WaitMessage(remaining);
    if (ended_.load()) return WaitResult::kEnded;
    if (!woken) return WaitResult::kTimeout;
    // A wake-up left over from an earlier worker is no message: wait on.
    if (HasMessages()) return WaitResult::kMessage;
  }
}

void WorkerThread::WaitPumping(const std::function<void()>& pump) const {
  while (WaitOrMessage(INFINITE) != WaitResult::kEnded) pump();
}

uint32_t WorkerThread::Suspend() {
  uint32_t previous = 0;
  {
    const std::lock_guard lock(mutex_);
    // The count before the increment is answered; running_ is reset under the same lock as the
    // count, so it cannot interleave with Resume.
    previous = suspendCount_++;
    running_.Reset();
  }
  // Suspending another worker returns at once; that worker stops at its next safe point.
  if (tCurrentWorker == this) WaitWhileSuspended();
  return previous;
}

uint32_t WorkerThread::Resume() {
  const std::lock_guard lock(mutex_);
  const uint32_t previous = suspendCount_;
  // Resume at 0 leaves the count at 0 and answers 0; two Suspends need two Resumes before running_
  // is set again.
  if (suspendCount_ > 0) --suspendCount_;
  if (suspendCount_ == 0) running_.Set();
  return previous;
}

uint32_t WorkerThread::SuspendCount() const {
  const std::lock_guard lock(mutex_);
  return suspendCount_;
}

uint32_t WorkerThread::ExitCode() const {
  const std::lock_guard lock(mutex_);
  return ended_.load() ? exitCode_ : STILL_ACTIVE;
}

std::exception_ptr WorkerThread::Failure() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

void WorkerThread::WaitWhileSuspended() { running_.Wait(INFINITE); }

void WorkerThread::SafePoint() {
  if (tCurrentWorker) tCurrentWorker->WaitWhileSuspended();
}

}  // namespace tessaly::host
