/*
 * Implements the splitter's last step and the buffered line file. LineFile reads the host file in
 * 64 KiB blocks into buffer_, and ReadLine hands out lines from that buffer while position_ keeps
 * the caller's place. Read-ahead moves the host file past position_, so WriteLine and Truncate
 * first seek the host back to position_. size_ starts as the size at opening and follows writes,
 * truncation and early ends.
 */
#include "support/LineFile.h"

#include <algorithm>
#include <utility>

namespace tessaly {

// Without the pending_ check, a stream that ends with a line end would give an extra empty line; a
// stream with no bytes at all gives no line.
bool LineSplitter::Finish(std::string& line) {
  if (!pending_) return false;
  line = std::move(line_);
  line_.clear();
  pending_ = false;
  return true;
}

std::optional<LineFile> LineFile::Open(std::string_view path, host::File::Access access,
                                       host::File::Disposition disposition) {
  std::optional<host::File> file = host::File::Open(path, access, disposition);
  if (!file) return std::nullopt;
  const std::optional<uint64_t> size = file->Size();
  if (!size) return std::nullopt;
  return LineFile(std::move(*file), *size);
}

bool LineFile::Refill() {
  buffer_.resize(kBlockSize);
  const std::optional<size_t> count = file_.Read(buffer_.data(), buffer_.size());
  buffer_.resize(count.value_or(0));
  bufferStart_ = 0;
  // A failed read and a real end both leave the buffer empty; only readFailed_ tells them apart.
  if (!count) readFailed_ = true;
  if (buffer_.empty()) {
    // The file ended early (it shrank, or the read failed): nothing more is there to read.
    size_ = std::min(size_, position_);
    return false;
  }
  return true;
}

void LineFile::DropBuffer() {
  buffer_.clear();
  bufferStart_ = 0;
}

bool LineFile::ReadLine(std::string& line) {
  line.clear();
  bool consumed = false;
  for (;;) {
    // At the end of the file this is true only if this call took bytes, so a last line without a
    // line end is returned once and the next call gives false.
    if (bufferStart_ == buffer_.size() && !Refill()) return consumed;
    // A block that ended on a CR left skipLineFeed_ set, and an LF that opens this block belongs
    // to that line end. For example, blocks "ab\r" and "\ncd" give the lines "ab" and "cd".
    if (skipLineFeed_) {
      skipLineFeed_ = false;
      if (buffer_[bufferStart_] == '\n') {
        ++bufferStart_;
        ++position_;
        continue;
      }
    }
    const std::string_view rest(buffer_.data() + bufferStart_, buffer_.size() - bufferStart_);
    const size_t end = rest.find_first_of("\r\n");
    line.append(rest.substr(0, end == std::string_view::npos ? rest.size() : end));
    consumed = true;
    if (end != std::string_view::npos) {
      size_t used = end + 1;
      if (rest[end] == '\r') {
        if (used == rest.size()) {
          skipLineFeed_ = true;
        } else if (rest[used] == '\n') {
          ++used;
        }
      }
      bufferStart_ += used;
      position_ += used;
      return true;
    }
    bufferStart_ = buffer_.size();
    position_ += rest.size();
  }
}

bool LineFile::Seek(uint64_t position) {
  DropBuffer();
  skipLineFeed_ = false;
  if (!file_.Seek(position)) return false;
  position_ = position;
  return true;
}

bool LineFile::WriteLine(std::string_view text) {
  // Bytes read ahead have moved the host position past ours.
  if (!buffer_.empty() && !Seek(position_)) return false;
  skipLineFeed_ = false;
  std::string data;
  data.reserve(text.size() + 2);
  data.append(text);
  data.append("\r\n");
  if (!file_.Write(data.data(), data.size())) return false;
  position_ += data.size();
  // Overwriting inside the file keeps the size; only writing past the end grows it.
  size_ = std::max(size_, position_);
  return true;
}

bool LineFile::Truncate() {
  if (!buffer_.empty() && !Seek(position_)) return false;
  if (!file_.Truncate()) return false;
  size_ = position_;
  return true;
}

}  // namespace tessaly
