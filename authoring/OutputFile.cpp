/*
 * Gathers writes in a buffer in front of a host atomic file. On Commit it flushes the buffer,
 * commits the file, and then marks it executable when asked. The first failing step's reason is
 * kept for Error().
 */
#include "authoring/OutputFile.h"

#include <cerrno>
#include <cstring>

#include "platform/HostFile.h"

namespace tessaly::builder {

namespace {

constexpr size_t kBufferSize = 1 << 20;

}  // namespace

std::variant<std::unique_ptr<OutputFile>, std::string> OutputFile::Create(const std::string& path,
                                                                          bool executable) {
  host::Result<host::AtomicFile> created = host::AtomicFile::Create(path);
  if (!created) return created.message();
  return std::unique_ptr<OutputFile>(new OutputFile(std::move(created.value()), path, executable));
}

OutputFile::OutputFile(host::AtomicFile file, std::string path, bool executable)
    : file_(std::move(file)), path_(std::move(path)), executable_(executable) {
  buffer_.reserve(kBufferSize);
}

bool OutputFile::FlushBuffer() {
  const host::Status written = file_.Write(buffer_);
  // The buffer is emptied even when the write failed.
  buffer_.clear();
  if (!written) error_ = written.message();
  return written.ok();
}

bool OutputFile::Write(std::string_view bytes) {
  size_ += bytes.size();
  // With 900 KiB buffered, a 200 KiB write flushes those 900 KiB and is then buffered. A write of
  // 1 MiB or more goes straight to the file after the flush.
  if (buffer_.size() + bytes.size() > kBufferSize) {
    if (!FlushBuffer()) return false;
    if (bytes.size() >= kBufferSize) {
      const host::Status written = file_.Write(bytes);
      if (!written) error_ = written.message();
      return written.ok();
    }
  }
  buffer_.append(bytes);
  return true;
}

bool OutputFile::Commit() {
  if (!FlushBuffer()) return false;
  if (const host::Status committed = file_.Commit(); !committed) {
    error_ = committed.message();
    return false;
  }
  if (executable_ && !host::MakeHostFileExecutable(path_)) {
    error_ = "cannot make '" + path_ + "' executable: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace tessaly::builder
