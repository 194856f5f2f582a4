// The blocks plug-ins get from the engine's memory (CM_ALLOCMEM, CM_CALCEXPRESSION, the results of
// their functions): zero-filled, owned here until the plug-in or the evaluator frees them with
// CM_FREEMEM. An address the engine never handed out, or one already freed, is ignored rather than
// freed twice; what is still held when the host ends is freed with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/Threading.h"

namespace tessaly {

class PluginMemory {
 public:
  // A new zero-filled block of `size` bytes (at least one), as an address; 0 when the size is
  // negative or the memory is exhausted.
  intptr_t Allocate(intptr_t size);
  // A block holding `text` and its terminating zero.
  intptr_t AllocateText(std::string_view text);
  void Free(intptr_t address);
  size_t BlockCount() const;

 private:
  mutable host::Mutex mutex_;  // plug-ins may call from threads of their own
  std::unordered_map<intptr_t, std::unique_ptr<std::byte[]>> blocks_;
};

}  // namespace tessaly
