// A ByteSource over a file of the machine, read in place rather than loaded whole.
#pragma once

#include <memory>
#include <string_view>

#include "platform/FileSystem.h"
#include "support/PEVersion.h"

namespace tessaly {

class FileByteSource final : public ByteSource {
 public:
  // The file opened for reading; null when it cannot be opened.
  static std::unique_ptr<FileByteSource> Open(std::string_view path);

  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t size) override;

 private:
  FileByteSource(host::File file, uint64_t size) : file_(std::move(file)), size_(size) {}
  host::File file_;
  uint64_t size_;
};

}  // namespace tessaly
