// The run's lock: what the installation's worker and the plug-ins' service calls share.
//
// While the extraction worker runs, it holds the lock; it lets go only while it waits for the main
// thread (a plug-in call handed over through the main window). A service call from any thread takes
// the lock first, so it runs either between the worker's hand-overs or while the worker waits for
// the very handler that made the call. A thread may take the lock again while it holds it (a
// service whose expression calls a plug-in function that calls a service).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Handles.h"
#include "platform/Threading.h"

namespace tessaly {

class RunLock {
 public:
  RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // For std::lock_guard: recursive on the holding thread.
  void lock();
  void unlock();
  bool HeldHere() const;

  // Lets go of every level the calling thread holds, for the object's lifetime, and takes them
  // back at its end; nothing when the thread does not hold the lock.
  class Released {
   public:
    explicit Released(RunLock& lock);
    ~Released();
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;

   private:
    RunLock& lock_;
    uint32_t depth_;
  };

 private:
  host::Mutex mutex_;
  std::atomic<host::ThreadId> owner_{0};
  uint32_t depth_ = 0;  // only the owner reads or changes it
};

}  // namespace tessaly
