/*
 * Puts data into a plug-in's buffer through the size query. ReturnText handles a single text.
 * RecordTexts collects a record's texts and their offsets, so Address can give pointers into a
 * buffer before WriteTexts copies the texts there.
 */
#include "plugins/PluginRecords.h"

namespace tessaly {

namespace {

std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

intptr_t ReturnText(std::string_view text, intptr_t buffer) {
  text = UpToZero(text);
  if (text.empty()) return 0;
  // The needed size counts the terminating zero: "abc" answers 4.
  if (buffer == 0) return static_cast<intptr_t>(text.size() + 1);
  char* out = reinterpret_cast<char*>(buffer);
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return 0;
}

size_t RecordTexts::Add(std::string_view text) {
  text = UpToZero(text);
  // Offsets count from the record's start, past its fixed part: with a 16-byte header, texts "ab"
  // and "c" lie at 16 and 19.
  offsets_.push_back(headerSize_ + texts_.size());
  texts_.append(text);
  texts_.push_back('\0');
  return offsets_.size() - 1;
}

std::optional<size_t> RecordTexts::AddOptional(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return Add(std::string_view(*text));
}

const char* RecordTexts::Address(intptr_t buffer, size_t index) const {
  return reinterpret_cast<const char*>(buffer) + offsets_[index];
}

const char* RecordTexts::Address(intptr_t buffer, std::optional<size_t> index) const {
  return index ? Address(buffer, *index) : nullptr;
}

void RecordTexts::WriteTexts(intptr_t buffer) const {
  std::memcpy(reinterpret_cast<char*>(buffer) + headerSize_, texts_.data(), texts_.size());
}

}  // namespace tessaly
