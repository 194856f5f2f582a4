/*
 * Gives each thread a message queue, kept in a directory keyed by thread id while the thread
 * lives, and moves posted and sent messages between threads. Posting appends to the target queue
 * and notifies it. Sending to another thread queues a SentMessage there, and the sender waits on
 * its own queue, handling messages sent to it in the meantime. The pump in PeekMessage handles
 * sent messages first, then a pending end-of-session signal, then posted messages, then the quit
 * request. SIGTERM and SIGHUP travel from the signal handler through a pipe to a watcher thread,
 * which wakes the watched window's thread.
 */
#include "platform/MessageQueue.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/Registry.h"
#include "platform/Threading.h"
#include "platform/Window.h"
#include "platform/WindowsConstants.h"
#include "platform/WorkerThread.h"

namespace tessaly::host {

namespace {

struct ThreadQueue;

// A message sent from another thread: the sender waits on its own queue until `done`.
struct SentMessage {
  WindowHandle window = 0;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  intptr_t result = 0;
  bool done = false;  // guarded by the sender's queue mutex
  std::shared_ptr<ThreadQueue> sender;
};

// One per thread. `mutex` guards every field but `id`, and `changed` is notified whenever posted,
// sent, wake or a reply changes.
struct ThreadQueue {
  explicit ThreadQueue(ThreadId threadId) : id(threadId) {}
  const ThreadId id;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Message> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  // Kept apart from `posted` because PeekMessage returns WM_QUIT only once every posted message is
  // gone.
  bool quit = false;
  int quitCode = 0;
  // Set by WakeThread so that WaitMessage returns with no message; WaitMessage clears it.
  bool wake = false;
  bool closed = false;  // the thread has ended
};

struct QueueDirectory {
  std::mutex mutex;
  std::unordered_map<ThreadId, std::shared_ptr<ThreadQueue>> queues;
};

QueueDirectory& Directory() {
  static QueueDirectory directory;
  return directory;
}

// Result and `done` are written together under the sender's mutex, so the sender's wait predicate
// never sees `done` without the result. The notify comes after the unlock.
void Reply(const std::shared_ptr<SentMessage>& sent, intptr_t result) {
  {
    std::lock_guard lock(sent->sender->mutex);
    sent->result = result;
    sent->done = true;
  }
  sent->sender->changed.notify_all();
}

// The calling thread's queue, registered while the thread lives. When the thread ends, messages
// still sent to it are answered with 0 so that no sender waits for ever.
struct QueueHolder {
  QueueHolder() {
    QueueDirectory& directory = Directory();
    queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    std::lock_guard lock(directory.mutex);
    directory.queues.emplace(queue->id, queue);
  }
  // The queue leaves the directory first, so QueueOf stops finding it. Setting `closed` under the
  // queue mutex means a sender that already holds the pointer either sees `closed` and gets 0, or
  // its message lands in `sent` and is swept up here.
  ~QueueHolder() {
    {
      QueueDirectory& directory = Directory();
      std::lock_guard lock(directory.mutex);
      directory.queues.erase(queue->id);
    }
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
      std::lock_guard lock(queue->mutex);
      queue->closed = true;
      pending.swap(queue->sent);
    }
    for (const auto& sent : pending) Reply(sent, 0);
  }
  std::shared_ptr<ThreadQueue> queue;
};

const std::shared_ptr<ThreadQueue>& CurrentQueue() {
  // Created and registered on a thread's first call.
  thread_local QueueHolder holder;
  return holder.queue;
}

// Returns a shared copy, so a caller's queue stays usable after its thread erases it from the
// directory.
std::shared_ptr<ThreadQueue> QueueOf(ThreadId thread) {
  QueueDirectory& directory = Directory();
  std::lock_guard lock(directory.mutex);
  const auto found = directory.queues.find(thread);
  return found == directory.queues.end() ? nullptr : found->second;
}

intptr_t CallProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const WindowProc procedure = GetWindowProc(window);
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

// Handles every message other threads have sent to the calling thread's windows.
void HandleSentMessages(ThreadQueue& queue) {
  // Takes one message at a time and unlocks before calling the procedure. The procedure may then
  // send or post itself, and messages sent meanwhile are handled by the same loop.
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard lock(queue.mutex);
      if (queue.sent.empty()) return;
      sent = std::move(queue.sent.front());
      queue.sent.pop_front();
    }
    // A window that this thread no longer owns gets 0, and its procedure is not called.
    const bool ours = GetWindowThreadId(sent->window) == queue.id;
    Reply(sent, ours ? CallProcedure(sent->window, sent->message, sent->wParam, sent->lParam) : 0);
  }
}

bool PostTo(const std::shared_ptr<ThreadQueue>& queue, const Message& message) {
  if (!queue) return false;
  {
    std::lock_guard lock(queue->mutex);
    if (queue->closed) return false;
    queue->posted.push_back(message);
  }
  queue->changed.notify_all();
  return true;
}

// Log-off and shut-down. The signal handler only writes the signal's number into a pipe; a watcher
// thread reads it, records it and wakes the watched window's thread, whose pump delivers it.
struct EndSessionWatch {
  std::mutex mutex;  // guards starting and stopping
  // Read end [0] belongs to the watcher; the write end [1] is used by the signal handler and by
  // Stop.
  int pipe[2] = {-1, -1};
  std::thread watcher;
  struct sigaction previousTerm {};
  struct sigaction previousHup {};
  // Read by the watcher and the pump threads without taking `mutex`.
  std::atomic<WindowHandle> window{0};
  std::atomic<ThreadId> thread{0};
  // 0 means none. A later signal overwrites one that has not been delivered yet.
  std::atomic<int> pendingSignal{0};

  ~EndSessionWatch() {
    std::lock_guard lock(mutex);
    Stop();
  }
  // Puts the previous handlers back and ends the watcher thread; the caller holds the mutex.
  void Stop();
};

EndSessionWatch& Watch() {
  static EndSessionWatch watch;
  return watch;
}

// The only state the handler reads; at -1 the byte is dropped.
std::atomic<int> gSignalPipe{-1};

// Does nothing but write one byte and restore errno, so the interrupted code sees its own errno.
// SIGTERM and SIGHUP are nonzero and cannot be mistaken for the stop byte 0.
extern "C" void OnEndSessionSignal(int signal) {
  const int savedErrno = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  const int fd = gSignalPipe.load();
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = savedErrno;
}

void WatchSignals(EndSessionWatch& watch) {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t got = read(watch.pipe[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    // Also ends on end of file or on any read error other than EINTR.
    if (got != 1 || byte == 0) return;  // 0: asked to stop
    watch.pendingSignal.store(byte);
    if (const std::shared_ptr<ThreadQueue> queue = QueueOf(watch.thread.load())) {
      // Notifying under the queue mutex means a WaitMessage that has just found HasInput false is
      // already waiting and cannot miss the signal.
      std::lock_guard lock(queue->mutex);
      queue->changed.notify_all();
    }
  }
}

bool EndSessionDue(ThreadId thread) {
  const EndSessionWatch& watch = Watch();
  return watch.pendingSignal.load() != 0 && watch.thread.load() == thread;
}

// Something for the thread's pump; the caller holds the queue's mutex.
bool HasInput(const ThreadQueue& queue) {
  return !queue.posted.empty() || !queue.sent.empty() || queue.quit || EndSessionDue(queue.id);
}

// The session ends: the process ends by the signal that announced it, as a process killed by it.
// The registry reaches the disk first, as it does whenever the engine ends.
[[noreturn]] void EndProcessBy(int signalNumber) {
  Registry::Flush();
  StopWatchingEndSession();
  // The default action is set explicitly, and the signal unblocked, so that raise ends the process
  // as killed by it. _exit covers raise returning; SIGTERM (15) gives 143.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signalNumber, &defaultAction, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signalNumber);
  _exit(128 + signalNumber);
}

void DeliverEndSessionIfDue(ThreadId thread) {
  EndSessionWatch& watch = Watch();
  if (watch.thread.load() != thread) return;
  // exchange takes the signal once, so a second pass through the pump does not deliver it again.
  const int signalNumber = watch.pendingSignal.exchange(0);
  if (signalNumber == 0) return;
  const WindowHandle window = watch.window.load();
  // SIGHUP passes ENDSESSION_LOGOFF, SIGTERM passes 0. A zero answer to WM_QUERYENDSESSION
  // refuses, and the process goes on after WM_ENDSESSION with wParam 0.
  const intptr_t reason = signalNumber == SIGHUP ? ENDSESSION_LOGOFF : 0;
  const bool ending = SendMessage(window, WM_QUERYENDSESSION, 0, reason) != 0;
  SendMessage(window, WM_ENDSESSION, ending ? 1 : 0, reason);
  if (ending) EndProcessBy(signalNumber);
}

}  // namespace

bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Window 0 queues a thread message for the calling thread; DispatchMessage returns 0 for it.
  if (window == 0) return PostTo(CurrentQueue(), {0, message, wParam, lParam});
  const ThreadId thread = GetWindowThreadId(window);
  if (thread == 0) return false;
  return PostTo(QueueOf(thread), {window, message, wParam, lParam});
}

// Only the calling thread waits on its own queue, so there is no one to notify. A second call
// replaces the code.
void PostQuitMessage(int exitCode) {
  const std::shared_ptr<ThreadQueue>& queue = CurrentQueue();
  std::lock_guard lock(queue->mutex);
  queue->quit = true;
  queue->quitCode = exitCode;
}

intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const ThreadId target = GetWindowThreadId(window);
  if (target == 0) return 0;
  const std::shared_ptr<ThreadQueue>& own = CurrentQueue();
  // On the window's own thread the procedure runs at once, with no queueing.
  if (target == own->id) return CallProcedure(window, message, wParam, lParam);

  WorkerThread::SafePoint();
  const std::shared_ptr<ThreadQueue> queue = QueueOf(target);
  if (!queue) return 0;
  auto sent = std::make_shared<SentMessage>();
  sent->window = window;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = own;
  {
    std::lock_guard lock(queue->mutex);
    // Checked under the same mutex the destructor uses, so the message is either refused here or
    // answered with 0 by QueueHolder.
    if (queue->closed) return 0;
    queue->sent.push_back(sent);
  }
  queue->changed.notify_all();

  for (;;) {
    // Handling messages sent to this thread while waiting lets two threads that send to each other
    // both make progress. The predicate also wakes on a new entry in `own->sent`.
    HandleSentMessages(*own);
    std::unique_lock lock(own->mutex);
    own->changed.wait(lock, [&] { return sent->done || !own->sent.empty(); });
    if (sent->done) return sent->result;
  }
}

// With PM_REMOVE absent, the posted message or the quit request stays for the next call.
bool PeekMessage(Message& message, uint32_t flags) {
  const std::shared_ptr<ThreadQueue>& queue = CurrentQueue();
  HandleSentMessages(*queue);
  DeliverEndSessionIfDue(queue->id);
  std::lock_guard lock(queue->mutex);
  if (!queue->posted.empty()) {
    message = queue->posted.front();
    if (flags & PM_REMOVE) queue->posted.pop_front();
    return true;
  }
  if (queue->quit) {
    message = {0, WM_QUIT, static_cast<uintptr_t>(queue->quitCode), 0};
    if (flags & PM_REMOVE) queue->quit = false;
    return true;
  }
  return false;
}

bool GetMessage(Message& message) {
  while (!PeekMessage(message, PM_REMOVE)) WaitMessage(INFINITE);
  return message.message != WM_QUIT;
}

bool TranslateMessage(const Message&) { return false; }

intptr_t DispatchMessage(const Message& message) {
  if (message.window == 0 || GetWindowThreadId(message.window) != GetCurrentThreadId()) return 0;
  return CallProcedure(message.window, message.message, message.wParam, message.lParam);
}

bool WaitMessage(uint32_t timeoutMs) {
  const std::shared_ptr<ThreadQueue>& queue = CurrentQueue();
  std::unique_lock lock(queue->mutex);
  // The predicate absorbs spurious wakeups. `wake` is cleared whether or not the wait timed out;
  // false means it timed out with no input.
  const auto ready = [&] { return HasInput(*queue) || queue->wake; };
  bool found = true;
  if (timeoutMs == INFINITE) {
    queue->changed.wait(lock, ready);
  } else {
    found = queue->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  }
  queue->wake = false;
  return found;
}

bool HasMessages() {
  const std::shared_ptr<ThreadQueue>& queue = CurrentQueue();
  std::lock_guard lock(queue->mutex);
  return HasInput(*queue);
}

void WakeThread(ThreadId thread) {
  const std::shared_ptr<ThreadQueue> queue = QueueOf(thread);
  if (!queue) return;
  {
    std::lock_guard lock(queue->mutex);
    queue->wake = true;
  }
  queue->changed.notify_all();
}

WindowHandle EndSessionWindow() { return Watch().window.load(); }

// A later call only retargets the window and thread; the pipe, the watcher and the handlers are
// set up once. The pipe and watcher exist before the handlers are installed, so an early signal
// has somewhere to go.
bool WatchEndSession(WindowHandle window) {
  const ThreadId thread = GetWindowThreadId(window);
  if (thread == 0) return false;
  EndSessionWatch& watch = Watch();
  std::lock_guard lock(watch.mutex);
  watch.window.store(window);
  watch.thread.store(thread);
  if (watch.watcher.joinable()) return true;
  if (pipe2(watch.pipe, O_CLOEXEC) != 0) return false;
  gSignalPipe.store(watch.pipe[1]);
  watch.watcher = std::thread(WatchSignals, std::ref(watch));
  struct sigaction action {};
  action.sa_handler = OnEndSessionSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes system calls the handler interrupted elsewhere.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &watch.previousTerm);
  sigaction(SIGHUP, &action, &watch.previousHup);
  return true;
}

void EndSessionWatch::Stop() {
  // Handlers go back first so no new bytes are written. The stop byte ends the watcher before the
  // pipe is closed. The fields are reset so that a later WatchEndSession starts afresh.
  if (!watcher.joinable()) return;
  sigaction(SIGTERM, &previousTerm, nullptr);
  sigaction(SIGHUP, &previousHup, nullptr);
  const unsigned char stop = 0;
  [[maybe_unused]] const ssize_t written = write(pipe[1], &stop, 1);
  watcher.join();
  gSignalPipe.store(-1);
  close(pipe[0]);
  close(pipe[1]);
  pipe[0] = pipe[1] = -1;
  window.store(0);
  thread.store(0);
  pendingSignal.store(0);
}

void StopWatchingEndSession() {
  EndSessionWatch& watch = Watch();
  std::lock_guard lock(watch.mutex);
  watch.Stop();
}

}  // namespace tessaly::host
