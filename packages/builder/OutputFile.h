// A new output file that appears under its name only when it is complete.
//
// The bytes go to a temporary file beside the target; Commit renames it over the target, and an
// object destroyed without Commit removes its temporary, so a failed build never leaves a
// half-written package behind. The builder commits all its outputs together at the end.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace tessaly::builder {

class OutputFile {
 public:
  // A temporary beside the host path `path`, or the reason it cannot be made.
  static std::variant<std::unique_ptr<OutputFile>, std::string> Create(const std::string& path,
                                                                       bool executable = false);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Write(std::string_view bytes);
  uint64_t Size() const { return size_; }
  // Flushes the temporary and renames it to the target; false (and the temporary removed) when
  // that fails.
  bool Commit();
  const std::string& Path() const { return path_; }

 private:
  OutputFile(std::string path, std::string temporary, int fd, bool executable);
  std::string path_;
  std::string temporary_;
  int fd_;
  bool executable_;
  uint64_t size_ = 0;
  std::string buffer_;  // writes are gathered into large ones
  bool FlushBuffer();
};

}  // namespace tessaly::builder
