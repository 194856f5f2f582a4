// How commands hand data back to a plug-in: the size query, and records whose texts travel in the
// same buffer.
//
// With a null buffer a command answers the bytes it needs (terminating zeros included); with a
// buffer it copies and answers 0. When there is nothing to hand back, it answers 0 and the buffer
// stays untouched. A record is written as its fixed part followed by its texts, each
// zero-terminated, in the order of the record's text fields; each text field holds the address of
// its text inside the caller's buffer, an absent optional text takes no room and its field is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// A text by the size query; the empty text is nothing to hand back.
intptr_t ReturnText(std::string_view text, intptr_t buffer);

// The texts behind a record of `headerSize` bytes.
class RecordTexts {
 public:
  explicit RecordTexts(size_t headerSize) : headerSize_(headerSize) {}

  // Appends a text (cut at a zero byte it may hold); the index to give Address.
  size_t Add(std::string_view text);
  // An optional text: nothing is stored for none.
  std::optional<size_t> AddOptional(const std::optional<std::string>& text);

  size_t Size() const { return headerSize_ + texts_.size(); }
  // Where text `index` lies in a record written at `buffer`.
  const char* Address(intptr_t buffer, size_t index) const;
  const char* Address(intptr_t buffer, std::optional<size_t> index) const;
  // Writes the texts behind the fixed part.
  void WriteTexts(intptr_t buffer) const;

 private:
  size_t headerSize_;
  std::string texts_;
  std::vector<size_t> offsets_;  // of each text, from the record's start
};

// The size query of a record: `fill(buffer)` gives the fixed part, with its addresses for a record
// at `buffer`, which is copied there with the texts.
template <class Record, class Fill>
intptr_t ReturnRecord(const RecordTexts& texts, intptr_t buffer, Fill fill) {
  if (buffer == 0) return static_cast<intptr_t>(texts.Size());
  const Record record = fill(buffer);
  std::memcpy(reinterpret_cast<void*>(buffer), &record, sizeof(Record));
  texts.WriteTexts(buffer);
  return 0;
}

}  // namespace tessaly
