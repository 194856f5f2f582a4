/*
 * Reads up to a byte limit of a host file through a raw descriptor. The descriptor is held by a
 * small owning wrapper, so every return path closes it, including the failed reads.
 */
#include "platform/HostFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tessaly::host {

namespace {

// A descriptor closed with the object.
class HostDescriptor {
 public:
  explicit HostDescriptor(int fd) : fd_(fd) {}
  ~HostDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  HostDescriptor(const HostDescriptor&) = delete;
  HostDescriptor& operator=(const HostDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<std::string> ReadHostFile(const std::string& hostPath, size_t limit) {
  const HostDescriptor file(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  std::string data;
  char buffer[4096];
  // Reads until end of file rather than trusting the reported size, so /proc files that report 0
  // still yield their content. An EINTR interruption retries the read instead of failing.
  while (data.size() < limit) {
    const ssize_t got = ::read(file.get(), buffer, std::min(sizeof buffer, limit - data.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    data.append(buffer, static_cast<size_t>(got));
  }
  return data;
}

}  // namespace tessaly::host
