/*
 * Reads byte ranges of a file that stays open, each range checked against the size taken when the
 * file was opened.
 */
#include "support/FileByteSource.h"

namespace tessaly {

std::unique_ptr<FileByteSource> FileByteSource::Open(std::string_view path) {
  auto file = host::File::Open(path, host::File::Access::kRead,
                               host::File::Disposition::kOpenExisting);
  if (!file) return nullptr;
  const auto size = file->Size();
  if (!size) return nullptr;
  return std::unique_ptr<FileByteSource>(new FileByteSource(std::move(*file), *size));
}

bool FileByteSource::ReadAt(uint64_t offset, void* buffer, size_t size) {
  // Comparing size with size_ - offset, once offset <= size_ is known, cannot overflow where
  // offset + size could; a range ending exactly at the file's end passes.
  if (offset > size_ || size > size_ - offset || !file_.Seek(offset)) return false;
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const auto count = file_.Read(bytes + done, size - done);
    if (!count || *count == 0) return false;
    done += *count;
  }
  return true;
}

}  // namespace tessaly
