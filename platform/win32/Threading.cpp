#include "platform/Threading.h"

#include "platform/win32/WindowsApi.h"

#include "platform/Clock.h"

namespace tessaly::host {

namespace {

// Captured while the program initialises, which happens on the main thread.
const ThreadId kMainThread = GetCurrentThreadId();

// The body travels to the new thread on the heap; the thread owns it from its first instruction.
DWORD WINAPI RunThreadBody(void* body) noexcept {
  const std::unique_ptr<Thread::Body> owned(static_cast<Thread::Body*>(body));
  (*owned)();
  return 0;
}

HANDLE ThreadHandle(uintptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// Windows numbers its threads itself: never 0, never two alive at the same time.
ThreadId GetCurrentThreadId() { return ::GetCurrentThreadId(); }

bool IsMainThread() { return GetCurrentThreadId() == kMainThread; }

struct Mutex::State {
  State() { InitializeCriticalSection(&section); }
  ~State() { DeleteCriticalSection(&section); }
  CRITICAL_SECTION section;
};

Mutex::Mutex() : state_(std::make_unique<State>()) {}
Mutex::~Mutex() = default;
void Mutex::lock() { EnterCriticalSection(&state_->section); }
void Mutex::unlock() { LeaveCriticalSection(&state_->section); }
bool Mutex::try_lock() {
  if (!TryEnterCriticalSection(&state_->section)) return false;
  // A critical section lets its owner in again; this lock is not recursive.
  if (state_->section.RecursionCount > 1) {
    LeaveCriticalSection(&state_->section);
    return false;
  }
  return true;
}

struct Event::State {
  explicit State(HANDLE created) : event(created) {}
  ~State() {
    if (event != nullptr) CloseHandle(event);
  }
  HANDLE event;
};

Event::Event(Kind kind, bool initiallySet)
    : state_(std::make_unique<State>(
          CreateEventW(nullptr, kind == Kind::kManualReset ? TRUE : FALSE, initiallySet ? TRUE : FALSE, nullptr))) {}
Event::~Event() = default;

void Event::Set() { SetEvent(state_->event); }
void Event::Reset() { ResetEvent(state_->event); }

bool Event::Wait(uint32_t timeoutMs) {
  return WaitForSingleObject(state_->event, timeoutMs == kInfinite ? INFINITE : timeoutMs) == WAIT_OBJECT_0;
}

Thread Thread::Start(Body body) {
  auto owned = std::make_unique<Body>(std::move(body));
  Thread started;
  DWORD id = 0;
  if (const HANDLE thread = CreateThread(nullptr, 0, RunThreadBody, owned.get(), 0, &id)) {
    owned.release();  // the new thread owns it now
    started.handle_ = reinterpret_cast<uintptr_t>(thread);
  }
  return started;
}

Thread::~Thread() { Join(); }

Thread::Thread(Thread&& other) noexcept : handle_(other.handle_) { other.handle_ = 0; }

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    Join();
    handle_ = other.handle_;
    other.handle_ = 0;
  }
  return *this;
}

void Thread::Join() {
  if (handle_ == 0) return;
  WaitForSingleObject(ThreadHandle(handle_), INFINITE);
  CloseHandle(ThreadHandle(handle_));
  handle_ = 0;
}

}  // namespace tessaly::host
