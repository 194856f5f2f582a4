/*
 * Marks a folder as in use by a live run through an exclusive flock lock on a claim file inside
 * it; the lock lasts as long as the RunClaim that holds the descriptor, and the destructor closes
 * it. Take creates and locks a new claim. Abandoned checks whether the lock can be taken, and
 * closing at once releases it again. TakeOver locks an existing claim whose run has ended.
 */
#include "platform/RunClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include "platform/Path.h"

namespace tessaly::host {

namespace {

constexpr char kClaimFileName[] = ".tessaly-run";

std::optional<std::string> ClaimFile(std::string_view folder) {
  std::optional<std::string> hostFolder = HostPath(folder);
  // An unmapped or empty host path gives no claim file. A separator is added only when missing, so
  // "/a/" and "/a" both give "/a/.tessaly-run".
  if (!hostFolder || hostFolder->empty()) return std::nullopt;
  if (hostFolder->back() != '/') *hostFolder += '/';
  return *hostFolder + kClaimFileName;
}

bool LockWithoutWaiting(int fd) {
  int result;
  do {
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting; only an interruption by
    // a signal is retried.
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

std::optional<RunClaim> RunClaim::Take(std::string_view folder) {
  const std::optional<std::string> path = ClaimFile(folder);
  if (!path) return std::nullopt;
  // Locked under another name first and then renamed, so that the claim file never exists unlocked
  // while its run is alive: another engine would take the folder for abandoned.
  const std::string fresh = *path + ".new";
  const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  // Owning the descriptor before any check means every later return closes it.
  RunClaim claim(fd);
  if (!LockWithoutWaiting(fd) || ::rename(fresh.c_str(), path->c_str()) != 0) {
    ::unlink(fresh.c_str());
    return std::nullopt;
  }
  return claim;
}

bool RunClaim::Abandoned(std::string_view folder) {
  const std::optional<std::string> path = ClaimFile(folder);
  if (!path) return false;
  const int fd = ::open(path->c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool ended = LockWithoutWaiting(fd);
  ::close(fd);
  return ended;
}

std::optional<RunClaim> RunClaim::TakeOver(std::string_view folder) {
  const std::optional<std::string> path = ClaimFile(folder);
  if (!path) return std::nullopt;
  const int fd = ::open(path->c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  RunClaim claim(fd);
  if (!LockWithoutWaiting(fd)) return std::nullopt;
  return claim;
}

RunClaim::~RunClaim() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tessaly::host
