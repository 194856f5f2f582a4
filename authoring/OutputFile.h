// A new output file that appears under its name only when it is complete: the product's atomic
// file helper, with the large writes a package wants and the execute permission of a program.
//
// An object destroyed without Commit leaves nothing behind, so a failed build never leaves a
// half-written package. The builder commits all its outputs together at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/AtomicFile.h"

namespace tessaly::builder {

class OutputFile {
 public:
  // A temporary beside the host path `path`, or the reason it cannot be made.
  static std::variant<std::unique_ptr<OutputFile>, std::string> Create(const std::string& path,
                                                                       bool executable = false);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Write(std::string_view bytes);
  uint64_t Size() const { return size_; }
  // Makes the written bytes the file's content; false (and nothing left behind) when that fails,
  // with the reason in Error().
  bool Commit();
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

 private:
  OutputFile(host::AtomicFile file, std::string path, bool executable);
  bool FlushBuffer();

  host::AtomicFile file_;
  std::string path_;
  bool executable_;
  uint64_t size_ = 0;
  std::string buffer_;  // small writes are gathered into large ones
  std::string error_;
};

}  // namespace tessaly::builder
