#include "expr/CalcRecord.h"

#include <cstring>
#include <new>

namespace tessaly {

CalcRecordBlock::CalcRecordBlock(int32_t id, std::string_view name,
                                 const std::vector<std::string>* arguments) {
  size_t size = sizeof(CalcFunctionRecord) + name.size() + 1;
  if (arguments != nullptr) {
    for (const std::string& argument : *arguments) size += argument.size() + 1;
  }
  size += 1;  // the empty text that ends the argument list
  size_ = size;
  block_ = std::make_unique<std::byte[]>(size);  // zero-filled

  char* const base = reinterpret_cast<char*>(block_.get());
  char* cursor = base + sizeof(CalcFunctionRecord);
  const char* const nameText = cursor;
  name = name.substr(0, name.find('\0'));
  std::memcpy(cursor, name.data(), name.size());
  cursor += name.size() + 1;
  const char* const argumentList = cursor;
  if (arguments != nullptr) {
    for (const std::string& argument : *arguments) {
      // An argument holding a zero byte is cut there: the plug-in reads zero-terminated texts, and
      // the rest would read as further arguments.
      const std::string_view text = std::string_view(argument).substr(0, argument.find('\0'));
      std::memcpy(cursor, text.data(), text.size());
      cursor += text.size() + 1;
    }
  }
  new (base) CalcFunctionRecord{id, nameText, argumentList};
}

const CalcFunctionRecord& CalcRecordBlock::Record() const {
  return *std::launder(reinterpret_cast<const CalcFunctionRecord*>(block_.get()));
}

}  // namespace tessaly
