#include "platform/MachineLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/Clock.h"
#include "platform/Codepage.h"
#include "platform/Machine.h"

namespace tessaly::host {

namespace {

constexpr char kLockPrefix[] = "/.tessaly-lock-";
constexpr uint32_t kPollMilliseconds = 50;

// The name as hexadecimal digits of its upper-case form: any text makes a safe file name, and
// names that differ only in case share their lock.
std::string LockFileName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string file;
  for (const char c : AnsiUpper(name)) {
    file += kHex[static_cast<unsigned char>(c) >> 4];
    file += kHex[static_cast<unsigned char>(c) & 15];
  }
  return file;
}

bool LockWithoutWaiting(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

std::optional<MachineLock> MachineLock::Take(std::string_view name, uint32_t waitMilliseconds) {
  if (!IsMachineOpen() || name.empty() || name.size() > 100) return std::nullopt;
  std::string path = MachineFolder() + kLockPrefix + LockFileName(name);
  for (uint32_t waited = 0;; waited += kPollMilliseconds) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::nullopt;
    // The holder removes the file as it lets go: a lock taken on a file that is no longer the
    // one under the name is worth nothing, and the next round opens the name afresh.
    struct stat held {}, named {};
    if (LockWithoutWaiting(fd) && ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
      return MachineLock(fd, std::move(path));
    }
    ::close(fd);
    if (waited >= waitMilliseconds) return std::nullopt;
    Sleep(kPollMilliseconds);
  }
}

MachineLock::~MachineLock() { Release(); }

void MachineLock::Release() {
  if (fd_ < 0) return;
  // Removed while still locked, so that nobody holds a lock on a name that is about to go.
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

}  // namespace tessaly::host
