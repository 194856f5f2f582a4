// GoogleTest's port customisation for the Windows build: its Notification helper is written over
// std::mutex and std::condition_variable, which the win32 thread model of mingw-w64 does not have;
// this one waits on a Windows event instead. The build puts this folder before GoogleTest's own
// include folder.
#ifndef TESSALY_TESTS_GTEST_CUSTOM_PORT_H
#define TESSALY_TESTS_GTEST_CUSTOM_PORT_H

#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
 public:
  Notification() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Notification() { CloseHandle(event_); }
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { SetEvent(event_); }
  void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};

}  // namespace testing::internal

#endif  // TESSALY_TESTS_GTEST_CUSTOM_PORT_H
