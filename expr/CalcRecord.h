// The calculation record through which a plug-in computes a function it registered.
//
// One zero-filled block: the record's fixed part, then the function's name as a zero-terminated
// text, then each argument as a zero-terminated text, in order, then one more zero byte, so that the
// argument list ends with an empty text (with no arguments the list is just that empty text). The
// record's address is the first parameter of the EV_CALCFUNCTION event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tessaly/plugin.h"

namespace tessaly {

// The record as plug-ins see it (the public plug-in header): the function's ID, the address of its
// name and the address of the first argument, all inside the block.
using CalcFunctionRecord = TessalyCalcRecord;

// Owns one calculation record block; released when it goes out of scope.
class CalcRecordBlock {
 public:
  // `arguments` may be null (a function written without parentheses).
  CalcRecordBlock(int32_t id, std::string_view name, const std::vector<std::string>* arguments);

  const CalcFunctionRecord& Record() const;
  intptr_t Address() const { return reinterpret_cast<intptr_t>(block_.get()); }
  size_t Size() const { return size_; }

 private:
  std::unique_ptr<std::byte[]> block_;
  size_t size_;
};

}  // namespace tessaly
