// A running engine's claim on its work folder: an exclusive flock(2) on a file of ours inside it,
// held while the object lives. The kernel drops the lock when the process ends in any way, also by
// "kill -9", so a folder whose claim can be taken belongs to a run that is over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::host {

class RunClaim {
 public:
  // Claims the folder (a Windows path); empty when the claim file cannot be made or locked.
  static std::optional<RunClaim> Take(std::string_view folder);
  // Whether the folder holds a claim file whose run has ended. A folder without one is not an
  // engine's work folder, or is one that a run is still setting up: both are left alone.
  static bool Abandoned(std::string_view folder);
  // Claims a folder whose run has ended, holding its claim file as that run did; empty when the
  // folder has no claim file or its run (or another engine taking it over) still holds it.
  static std::optional<RunClaim> TakeOver(std::string_view folder);

  ~RunClaim();
  RunClaim(RunClaim&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RunClaim& operator=(RunClaim&&) = delete;
  RunClaim(const RunClaim&) = delete;
  RunClaim& operator=(const RunClaim&) = delete;

 private:
  explicit RunClaim(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace tessaly::host
