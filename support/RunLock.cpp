/*
 * A mutex made recursive by recording the owning thread and a depth count; Released drops every
 * level at once and restores the same depth afterwards.
 */
#include "support/RunLock.h"

namespace tessaly {

void RunLock::lock() {
  const host::ThreadId self = host::GetCurrentThreadId();
  if (owner_.load(std::memory_order_relaxed) != self) {
    mutex_.lock();
    owner_.store(self, std::memory_order_relaxed);
  }
  ++depth_;
}

void RunLock::unlock() {
  if (--depth_ == 0) {
    owner_.store(0, std::memory_order_relaxed);
    mutex_.unlock();
  }
}

bool RunLock::HeldHere() const {
  return owner_.load(std::memory_order_relaxed) == host::GetCurrentThreadId();
}

RunLock::Released::Released(RunLock& lock) : lock_(lock), depth_(0) {
  if (!lock_.HeldHere()) return;
  depth_ = lock_.depth_;
  // Depth is set to 1 so that the single unlock below reaches zero and frees the mutex.
  lock_.depth_ = 1;
  lock_.unlock();
}

RunLock::Released::~Released() {
  if (depth_ == 0) return;
  lock_.lock();
  lock_.depth_ = depth_;
}

}  // namespace tessaly
