#include "platform/Threading.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/Clock.h"

namespace tessaly::host {

namespace {

std::atomic<ThreadId> gNextThreadId{1};

// Captured while the program initialises, which happens on the main thread.
const ThreadId kMainThread = GetCurrentThreadId();

// The body travels to the new thread on the heap; the thread owns it from its first instruction.
extern "C" void* RunThreadBody(void* body) noexcept {
  const std::unique_ptr<Thread::Body> owned(static_cast<Thread::Body*>(body));
  (*owned)();
  return nullptr;
}

}  // namespace

ThreadId GetCurrentThreadId() {
  // Numbers are handed out in order and never reused, so a number outlives no thread by mistake.
  thread_local const ThreadId id = gNextThreadId.fetch_add(1);
  return id;
}

bool IsMainThread() { return GetCurrentThreadId() == kMainThread; }

struct Mutex::State {
  std::mutex mutex;
};

Mutex::Mutex() : state_(std::make_unique<State>()) {}
Mutex::~Mutex() = default;
void Mutex::lock() { state_->mutex.lock(); }
void Mutex::unlock() { state_->mutex.unlock(); }
bool Mutex::try_lock() { return state_->mutex.try_lock(); }

struct Event::State {
  explicit State(Kind eventKind, bool initiallySet) : kind(eventKind), set(initiallySet) {}
  const Kind kind;
  std::mutex mutex;
  std::condition_variable changed;
  bool set;
};

Event::Event(Kind kind, bool initiallySet) : state_(std::make_unique<State>(kind, initiallySet)) {}
Event::~Event() = default;

void Event::Set() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->set = true;
  }
  if (state_->kind == Kind::kManualReset) {
    state_->changed.notify_all();
  } else {
    state_->changed.notify_one();
  }
}

void Event::Reset() {
  const std::lock_guard lock(state_->mutex);
  state_->set = false;
}

bool Event::Wait(uint32_t timeoutMs) {
  std::unique_lock lock(state_->mutex);
  const auto isSet = [this] { return state_->set; };
  if (timeoutMs == kInfinite) {
    state_->changed.wait(lock, isSet);
  } else if (!state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet)) {
    return false;
  }
  if (state_->kind == Kind::kAutoReset) state_->set = false;
  return true;
}

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "a thread's handle holds its pthread_t");

Thread Thread::Start(Body body) {
  auto owned = std::make_unique<Body>(std::move(body));
  pthread_t thread {};
  Thread started;
  if (pthread_create(&thread, nullptr, RunThreadBody, owned.get()) == 0) {
    owned.release();  // the new thread owns it now
    // glibc's pthread_t is the address of the thread's descriptor, never 0.
    started.handle_ = static_cast<uintptr_t>(thread);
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
  pthread_join(static_cast<pthread_t>(handle_), nullptr);
  handle_ = 0;
}

}  // namespace tessaly::host
