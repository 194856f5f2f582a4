// A lock by name that every Tessaly process working on the open machine sees: one installation or
// uninstallation of an application at a time. An exclusive flock(2) on a file of ours in the
// machine folder, held while the object lives and removed with it; the kernel drops the lock when
// the process ends in any way, also by "kill -9", so a lock never outlives its process (a killed
// one leaves only an unlocked file, which the next taker uses).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessaly::host {

class MachineLock {
 public:
  // Takes the lock of `name` (compared without regard to case), waiting at most
  // `waitMilliseconds` while another process holds it; empty when it is still held then, or when
  // no lock file can be made.
  static std::optional<MachineLock> Take(std::string_view name, uint32_t waitMilliseconds);

  ~MachineLock();
  MachineLock(MachineLock&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
  MachineLock& operator=(MachineLock&& other) noexcept {
    if (this != &other) {
      Release();
      fd_ = std::exchange(other.fd_, -1);
      path_ = std::move(other.path_);
    }
    return *this;
  }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

 private:
  MachineLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  void Release();
  int fd_;
  std::string path_;
};

}  // namespace tessaly::host
