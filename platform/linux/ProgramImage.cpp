/*
 * Finds the running executable through /proc/self/exe, publishes that path in the
 * kSetupProgramVariable environment variable, and replaces the current process with a program
 * image held only in memory.
 */
#include "platform/ProgramImage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/Path.h"

namespace tessaly::host::program_image {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Loops because write may take fewer bytes than asked. A write of zero is reported as EIO, so
    // errno explains every false result.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

std::string RunningProgramFile() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
  // Returns empty on failure, or when the link fills the whole buffer, since readlink does not say
  // whether it truncated.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof self) return {};
  return std::string(self, static_cast<size_t>(length));
}

bool NameRunningProgram() {
  const std::string self = RunningProgramFile();
  return !self.empty() && ::setenv(kSetupProgramVariable, self.c_str(), 1) == 0;
}

// The image goes to an anonymous memory file, which is executed: nothing is written to a disk.
void RunInPlace(std::string_view image, char** argv) {
  // RunInPlace returns only when it could not execute the image.
  const int memoryFile = ::memfd_create("tessaly-setup", MFD_CLOEXEC);
  if (memoryFile < 0 || !WriteAll(memoryFile, image)) return;
  ::fexecve(memoryFile, argv, environ);
}

}  // namespace tessaly::host::program_image
