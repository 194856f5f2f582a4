#include "platform/WorkerThread.h"

#include <algorithm>
#include <chrono>

#include "platform/MessageQueue.h"
#include "platform/WindowsConstants.h"

namespace tessaly::host {

namespace {

// Captured while the program initialises, which happens on the main thread.
const std::thread::id kMainThread = std::this_thread::get_id();

thread_local WorkerThread* tCurrentWorker = nullptr;

}  // namespace

bool IsMainThread() { return std::this_thread::get_id() == kMainThread; }

std::unique_ptr<WorkerThread> WorkerThread::Start(Body body) {
  auto worker = std::make_unique<WorkerThread>(StartKey{});
  WorkerThread* self = worker.get();
  self->thread_ = std::thread([self, body = std::move(body)]() mutable { self->Run(std::move(body)); });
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
    std::lock_guard lock(mutex_);
    exitCode_ = exitCode;
    failure_ = failure;
    ended_.store(true);
  }
  changed_.notify_all();
  if (const ThreadId waiter = waiter_.load()) WakeThread(waiter);
}

WorkerThread::~WorkerThread() {
  {
    std::lock_guard lock(mutex_);
    suspendCount_ = 0;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool WorkerThread::Wait(uint32_t timeoutMs) const {
  std::unique_lock lock(mutex_);
  const auto ended = [this] { return ended_.load(); };
  if (timeoutMs == INFINITE) {
    changed_.wait(lock, ended);
    return true;
  }
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended);
}

WorkerThread::WaitResult WorkerThread::WaitOrMessage(uint32_t timeoutMs) const {
  // The waiter is recorded before the end is tested, and the worker sets the end before it reads
  // the waiter, so an end that happens in between still wakes this thread.
  waiter_.store(GetCurrentThreadId());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (ended_.load()) return WaitResult::kEnded;
    uint32_t remaining = INFINITE;
    if (timeoutMs != INFINITE) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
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
    std::lock_guard lock(mutex_);
    previous = suspendCount_++;
  }
  if (tCurrentWorker == this) WaitWhileSuspended();
  return previous;
}

uint32_t WorkerThread::Resume() {
  uint32_t previous = 0;
  {
    std::lock_guard lock(mutex_);
    previous = suspendCount_;
    if (suspendCount_ > 0) --suspendCount_;
  }
  changed_.notify_all();
  return previous;
}

uint32_t WorkerThread::SuspendCount() const {
  std::lock_guard lock(mutex_);
  return suspendCount_;
}

uint32_t WorkerThread::ExitCode() const {
  std::lock_guard lock(mutex_);
  return ended_.load() ? exitCode_ : STILL_ACTIVE;
}

std::exception_ptr WorkerThread::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void WorkerThread::WaitWhileSuspended() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return suspendCount_ == 0; });
}

void WorkerThread::SafePoint() {
  if (tCurrentWorker) tCurrentWorker->WaitWhileSuspended();
}

}  // namespace tessaly::host
