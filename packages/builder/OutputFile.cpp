/*
 * Writes a new file through an mkstemp temporary beside the target, gathering small writes into a
 * buffer of up to 1 MiB. Commit flushes the buffer, sets the mode, syncs, closes and renames the
 * temporary over the target. The destructor closes any open descriptor and unlinks a temporary
 * that was never renamed. After Commit, successful or not, the descriptor is -1, so Write and
 * Commit return false.
 */
#include "packages/builder/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tessaly::builder {

namespace {

constexpr size_t kBufferSize = 1 << 20;

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      // A write interrupted by a signal is retried, and a short write loops on the rest.
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

std::variant<std::unique_ptr<OutputFile>, std::string> OutputFile::Create(const std::string& path,
                                                                          bool executable) {
  // mkstemp replaces the six trailing X's in place, so it needs a writable, zero-terminated copy.
  std::string pattern = path + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return "cannot create a file beside '" + path + "': " + std::strerror(errno);
  return std::unique_ptr<OutputFile>(new OutputFile(path, name.data(), fd, executable));
}

OutputFile::OutputFile(std::string path, std::string temporary, int fd, bool executable)
    : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd), executable_(executable) {
  buffer_.reserve(kBufferSize);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool OutputFile::FlushBuffer() {
  const bool ok = WriteAll(fd_, buffer_);
  buffer_.clear();
  return ok;
}

bool OutputFile::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  size_ += bytes.size();
  // With 900 KiB buffered, a 200 KiB write flushes the buffer first and is then buffered; a 2 MiB
  // write goes straight to the descriptor.
  if (buffer_.size() + bytes.size() > kBufferSize) {
    if (!FlushBuffer()) return false;
    if (bytes.size() >= kBufferSize) return WriteAll(fd_, bytes);
  }
  buffer_.append(bytes);
  return true;
}

bool OutputFile::Commit() {
  if (fd_ < 0) return false;
  bool ok = FlushBuffer();
  ok = ok && ::fchmod(fd_, executable_ ? 0755 : 0644) == 0;
  ok = ok && ::fsync(fd_) == 0;
  // The descriptor is closed even after an earlier failure, and the rename follows only a
  // successful sync and close.
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  ok = ok && ::rename(temporary_.c_str(), path_.c_str()) == 0;
  // Once renamed, the temporary name is cleared so the destructor unlinks nothing.
  if (ok) temporary_.clear();
  return ok;
}

}  // namespace tessaly::builder
