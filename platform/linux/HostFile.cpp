/*
 * Thin POSIX wrappers for host files: reading a file up to a byte limit, querying type, size and
 * modification time, setting mode 0755, reading the process umask once, and copying the
 * user.DOSATTRIB extended attribute between open descriptors. HostDescriptor closes the opened
 * descriptor on every return path of ReadHostFile.
 */
#include "platform/HostFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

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

// Each read asks for at most 4096 bytes and no more than the room left under limit, so the result
// never exceeds limit; with limit 10000 the requests are 4096, 4096, then 1808. EINTR retries,
// while any other error drops the partial data.
std::optional<std::string> ReadHostFile(const std::string& hostPath, size_t limit) {
  const HostDescriptor file(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  std::string data;
  char buffer[4096];
  while (data.size() < limit) {
    const ssize_t got = ::read(file.get(), buffer, std::min(sizeof buffer, limit - data.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    data.append(buffer, static_cast<size_t>(got));
  }
  return data;
}

std::optional<HostFileInfo> HostFileStatus(const std::string& hostPath) {
  struct stat status {};
  if (::stat(hostPath.c_str(), &status) != 0) return std::nullopt;
  HostFileInfo info;
  info.regular = S_ISREG(status.st_mode);
  info.size = static_cast<uint64_t>(status.st_size);
  info.modified = static_cast<int64_t>(status.st_mtime);
  return info;
}

bool MakeHostFileExecutable(const std::string& hostPath) { return ::chmod(hostPath.c_str(), 0755) == 0; }

unsigned ProcessUmask() {
  // umask() cannot be read without setting it, which would race with other threads; the kernel
  // reports it in /proc.
  static const unsigned mask = [] {
    // Each line of the file starts after a line break.
    const std::string status = "\n" + ReadHostFile("/proc/self/status").value_or("");
    const size_t line = status.find("\nUmask:");
    if (line == std::string::npos) return 022u;
    // The octal digits start just past the seven characters of "\nUmask:", and strtoul skips the
    // tab before them, so "Umask:\t0022" yields 18.
    return static_cast<unsigned>(std::strtoul(status.c_str() + line + 7, nullptr, 8));
  }();
  return mask;
}

void CopyDosAttribute(int from, int to) {
  static constexpr char kName[] = "user.DOSATTRIB";
  char text[64];
  // A value longer than the 64-byte buffer also makes the get fail, so the attribute is then
  // removed from the target instead of copied.
  const ssize_t length = ::fgetxattr(from, kName, text, sizeof text);
  if (length >= 0) {
    ::fsetxattr(to, kName, text, static_cast<size_t>(length), 0);
  } else {
    ::fremovexattr(to, kName);
  }
}

}  // namespace tessaly::host
