// Message queues: each thread that asks for messages has one, as on Windows.
//
// Posted messages wait in the queue of the window's thread until its pump takes them. A message
// sent to a window of the calling thread is a direct call of the window procedure; sent to a window
// of another thread, it blocks the sender until that thread's pump (PeekMessage, GetMessage) has
// handled it and returned the answer. While it waits, the sender handles messages sent to its own
// windows, so two threads sending to each other do not deadlock. A worker thread's cross-thread
// send is one of its safe points (see WorkerThread.h): a suspended worker stops there.
//
// Log-off and shut-down: after WatchEndSession, SIGHUP (log-off) and SIGTERM (shut-down) reach the
// watched window on its own thread, from its pump, as WM_QUERYENDSESSION and then WM_ENDSESSION
// (wParam: the query's answer was non-zero; lParam: ENDSESSION_LOGOFF for SIGHUP, 0 for SIGTERM).
// When the window allowed the session to end, the registry is flushed and the process ends by the
// signal, as Windows ends a process whose session ended; otherwise it runs on.
#pragma once

#include <cstdint>

#include "platform/Handles.h"
#include "platform/WindowsConstants.h"

namespace tessaly::host {

// MSG, as far as the host uses it.
struct Message {
  WindowHandle window = 0;  // 0 for a thread message (WM_QUIT among them)
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// PostMessage: to the queue of the window's thread; window 0 posts to the calling thread. False for
// an unknown window.
bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// PostQuitMessage: the calling thread's queue reports WM_QUIT (wParam: the exit code) once it holds
// no other posted message.
void PostQuitMessage(int exitCode);

// SendMessage: the window procedure's answer; 0 for an unknown window or when the window's thread
// ends or destroys the window before handling it.
intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// PeekMessage: handles the messages sent to the calling thread's windows, then reports the next
// posted message (removed with PM_REMOVE); false when there is none.
bool PeekMessage(Message& message, uint32_t flags);
// GetMessage: waits for the next posted message; false when it is WM_QUIT.
bool GetMessage(Message& message);
// TranslateMessage: there is no keyboard input on the host, so nothing is ever translated (false).
bool TranslateMessage(const Message& message);
// DispatchMessage: calls the procedure of the message's window; 0 for thread messages.
intptr_t DispatchMessage(const Message& message);

// Handles every waiting message of the calling thread (PeekMessage with PM_REMOVE, TranslateMessage,
// DispatchMessage); returns at once on WM_QUIT, which is consumed.
inline void PumpMessages() {
  Message message;
  while (PeekMessage(message, PM_REMOVE)) {
    if (message.message == WM_QUIT) return;
    TranslateMessage(message);
    DispatchMessage(message);
  }
}

// Waits until the calling thread has something to handle (a posted or sent message, WM_QUIT, an
// end-session notice) or WakeThread is called for it; false when the timeout (ms, INFINITE for
// none) passed first. What is found stays in the queue.
bool WaitMessage(uint32_t timeoutMs);
// GetQueueStatus: whether the calling thread has something to handle now.
bool HasMessages();
// Ends a WaitMessage of that thread (or the next one, if it is not waiting).
void WakeThread(ThreadId thread);

// Delivers SIGHUP and SIGTERM to the window as described above; one window at a time (a second call
// moves the watch). Destroying the window stops the watch.
bool WatchEndSession(WindowHandle window);
void StopWatchingEndSession();
// The watched window; 0 while nothing is watched.
WindowHandle EndSessionWindow();

}  // namespace tessaly::host
