// GoogleTest's port customisation for the Windows build: its Notification helper is written over
// std::mutex and std::condition_variable, which the win32 thread model of mingw-w64 does not have.
// Only GoogleTest's tests of its own threading use it; this one waits by polling an atomic flag,
// which needs no header that would bring <windows.h> and its macros into every test. The build puts
// this folder before GoogleTest's own include folder.
#ifndef TESSALY_TESTS_GTEST_CUSTOM_PORT_H
#define TESSALY_TESTS_GTEST_CUSTOM_PORT_H

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { notified_.store(true); }
  void WaitForNotification() {
    while (!notified_.load()) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace testing::internal

#endif  // TESSALY_TESTS_GTEST_CUSTOM_PORT_H
