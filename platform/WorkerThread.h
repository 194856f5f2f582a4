// The installation's worker thread, and the identity of the main thread.
//
// Suspension is cooperative: Suspend (SuspendThread) raises a count, and the worker stops at its
// next safe point while the count is above 0, until Resume (ResumeThread) brings it back to 0. Safe
// points are the calls the worker makes between its callbacks and blocks: every message it sends to
// another thread (SendMessage, so every plug-in broadcast) and every explicit SafePoint() call.
// A worker is therefore never stopped while it holds a file or a lock halfway through a block.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "platform/Handles.h"
#include "platform/Threading.h"

namespace tessaly::host {

class WorkerThread {
 public:
  using Body = std::function<uint32_t()>;  // the thread function; its result is the exit code

  // CreateThread: runs `body` on a new thread at once. When the host cannot start a thread, the
  // worker has ended at once with the exit code 0xFFFFFFFF and no failure.
  static std::unique_ptr<WorkerThread> Start(Body body);
  // Releases a suspended worker and waits for it to end.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // WaitForSingleObject: true when the thread ended within the timeout (ms; INFINITE for none).
  bool Wait(uint32_t timeoutMs) const;

  // MsgWaitForMultipleObjects on the thread and the calling thread's message queue.
  enum class WaitResult { kEnded, kMessage, kTimeout };
  WaitResult WaitOrMessage(uint32_t timeoutMs) const;
  // The main thread's wait for the worker: runs `pump` whenever messages arrive (the worker's
  // plug-in broadcasts among them) until the worker has ended.
  void WaitPumping(const std::function<void()>& pump) const;

  // SuspendThread and ResumeThread: both answer the count before the call. Called on the worker
  // itself, Suspend stops it right there until another thread resumes it.
  uint32_t Suspend();
  uint32_t Resume();
  uint32_t SuspendCount() const;

  bool IsRunning() const { return !ended_.load(); }
  // GetExitCodeThread: the body's result, or STILL_ACTIVE (259) while it runs.
  uint32_t ExitCode() const;
  // An exception that escaped the body (its exit code is then 0xFFFFFFFF), for the main thread to
  // report or rethrow; empty otherwise.
  std::exception_ptr Failure() const;
  ThreadId Id() const { return id_.load(); }

  // A safe point: on a worker thread, waits here while the worker is suspended; elsewhere returns
  // at once.
  static void SafePoint();

 private:
  // Only Start makes workers; the key keeps the constructor usable by std::make_unique.
  struct StartKey {
    explicit StartKey() = default;
  };

 public:
  explicit WorkerThread(StartKey) {}

 private:
  void Run(Body body);
  void WaitWhileSuspended();

  mutable Mutex mutex_;
  uint32_t suspendCount_ = 0;  // guarded by mutex_
  uint32_t exitCode_ = 0;      // guarded by mutex_
  std::exception_ptr failure_;  // guarded by mutex_
  // Set while the suspend count is 0; changed only under mutex_, together with the count.
  Event running_{Event::Kind::kManualReset, true};
  mutable Event endedEvent_{Event::Kind::kManualReset};  // set once the body has returned
  std::atomic<bool> ended_{false};
  std::atomic<ThreadId> id_{0};
  mutable std::atomic<ThreadId> waiter_{0};  // the thread in WaitOrMessage, woken at the end
  Thread thread_;
};

}  // namespace tessaly::host
