// Text files read and written a line at a time, with the line rules of the engine's INI files.
//
// A line ends at CR LF, at a CR alone or at an LF alone, so files written on Windows, on old Macs and
// on Unix all read line by line. A final line without a line end is a line too. Every other byte,
// NUL included, is kept. Lines are written with CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace tessaly {

// Cuts a byte stream into lines by the rules above. Bytes arrive in pieces of any size; a line may
// span many pieces.
class LineSplitter {
 public:
  // Takes the next bytes; calls onLine(std::string&) for every line that a line end completes.
  template <typename OnLine>
  void Feed(std::string_view bytes, OnLine&& onLine) {
    size_t start = 0;
    // The LF of a CR LF pair that the previous piece cut after its CR.
    if (afterCarriageReturn_ && !bytes.empty()) {
      afterCarriageReturn_ = false;
      if (bytes[0] == '\n') start = 1;
    }
    while (start < bytes.size()) {
      const size_t end = bytes.find_first_of("\r\n", start);
      if (end == std::string_view::npos) {
        line_.append(bytes.substr(start));
        pending_ = true;
        return;
      }
      line_.append(bytes.substr(start, end - start));
      onLine(line_);
      line_.clear();
      pending_ = false;
      start = end + 1;
      if (bytes[end] == '\r') {
        if (start == bytes.size()) {
          afterCarriageReturn_ = true;
        } else if (bytes[start] == '\n') {
          ++start;
        }
      }
    }
  }

  // Hands out the last line when bytes followed the last line end. False when there is none.
  bool Finish(std::string& line);

 private:
  std::string line_;
  bool pending_ = false;              // bytes have arrived since the last line end
  bool afterCarriageReturn_ = false;  // the last piece ended with a CR
};

// Calls onLine(std::string&) for every line of `text`.
template <typename OnLine>
void ForEachLine(std::string_view text, OnLine&& onLine) {
  LineSplitter splitter;
  splitter.Feed(text, onLine);
  std::string last;
  if (splitter.Finish(last)) onLine(last);
}

// A host file read and written line by line. Reads are buffered in large blocks; the position the
// caller sees is always just after the line end of the last line read (the whole CR LF pair, unless
// a read block ended between the two) or after the last line written.
class LineFile {
 public:
  static std::optional<LineFile> Open(std::string_view path, host::File::Access access,
                                      host::File::Disposition disposition);

  // Reads the next line into `line`; false at the end of the file or when reading fails.
  bool ReadLine(std::string& line);
  // True once a read has failed (as opposed to reaching the end).
  bool ReadFailed() const { return readFailed_; }
  // True when the position is not below the file's size.
  bool AtEnd() const { return position_ >= size_; }
  // Writes the text followed by CR LF at the position.
  bool WriteLine(std::string_view text);
  // Moves to an absolute position.
  bool Seek(uint64_t position);
  // Cuts the file at the position.
  bool Truncate();

  uint64_t Position() const { return position_; }
  uint64_t Size() const { return size_; }

 private:
  LineFile(host::File file, uint64_t size) : file_(std::move(file)), size_(size) {}
  bool Refill();
  void DropBuffer();

  static constexpr size_t kBlockSize = 64 * 1024;

  host::File file_;
  std::string buffer_;      // bytes read ahead of the position
  size_t bufferStart_ = 0;  // first byte of buffer_ not yet handed out
  uint64_t position_ = 0;
  uint64_t size_ = 0;
  bool readFailed_ = false;
  bool skipLineFeed_ = false;  // the last line ended with a CR at the end of a read block
};

}  // namespace tessaly
