// Threads and locks, as the host provides them.
//
// Everything above the host layer takes its threads and locks from here: the Windows build's thread
// model has no std::thread, std::mutex or std::condition_variable. Each host implements this
// header once (platform/<host>/Threading.cpp) with what its oldest supported version offers:
// critical sections, events and CreateThread on Windows, POSIX threads on Linux. Waiting for a time
// is Sleep in platform/Clock.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Handles.h"

namespace tessaly::host {

// GetCurrentThreadId: the calling thread's identity number, never 0, and never that of another
// thread alive at the same time.
ThreadId GetCurrentThreadId();

// True on the thread that initialised the program (the thread running main).
bool IsMainThread();

// A lock (a critical section), for std::lock_guard and std::unique_lock. It is not recursive: a
// thread that holds it never takes it again.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock();
  void unlock();
  bool try_lock();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// An event (CreateEvent): set or not set. A manual-reset event stays set, releasing every wait,
// until Reset; an automatic one releases a single wait and is then not set again.
class Event {
 public:
  enum class Kind { kManualReset, kAutoReset };
  explicit Event(Kind kind, bool initiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // WaitForSingleObject: true when the event was set within the timeout (ms; kInfinite, from
  // platform/Clock.h, for none).
  bool Wait(uint32_t timeoutMs);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A thread of the program (CreateThread). The destructor waits for a thread that is still joinable,
// so a thread never outlives what its body borrowed.
class Thread {
 public:
  using Body = std::function<void()>;

  Thread() = default;
  // Runs `body` on a new thread at once. When the host cannot start one, the result is not
  // joinable and `body` never runs. An exception that escapes `body` ends the program, so a body
  // catches what it can raise.
  static Thread Start(Body body);
  ~Thread();
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;

  bool Joinable() const { return handle_ != 0; }
  // Waits for the thread to end; afterwards it is no longer joinable.
  void Join();

 private:
  uintptr_t handle_ = 0;  // the host's handle of the thread; 0 for none
};

}  // namespace tessaly::host
