/*
 * Keeps each block handed to plug-ins in a map keyed by its address, so an address passed back can
 * be looked up and released. Allocate creates blocks, AllocateText fills one with a text, and Free
 * and BlockCount read or change the map under the mutex.
 */
#include "plugins/PluginMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tessaly {

intptr_t PluginMemory::Allocate(intptr_t size) {
  if (size < 0) return 0;
  std::unique_ptr<std::byte[]> block;
  try {
    // A request for zero bytes still gets a one-byte block, so every live block has its own
    // non-zero address to serve as its key.
    block = std::make_unique<std::byte[]>(static_cast<size_t>(std::max<intptr_t>(size, 1)));
  } catch (const std::bad_alloc&) {
    return 0;  // a plug-in asking for more than there is gets nothing, as from the system
  }
  // The address is read before the pointer is moved into the map, and the allocation happens
  // outside the lock, which is held only for the insert.
  const intptr_t address = reinterpret_cast<intptr_t>(block.get());
  std::lock_guard lock(mutex_);
  blocks_.emplace(address, std::move(block));
  return address;
}

intptr_t PluginMemory::AllocateText(std::string_view text) {
  const intptr_t address = Allocate(static_cast<intptr_t>(text.size() + 1));
  // Only the text's bytes are copied, because the extra byte is already zero: "ab" gets a
  // three-byte block holding 'a', 'b', 0.
  if (address != 0) std::memcpy(reinterpret_cast<char*>(address), text.data(), text.size());
  return address;
}

void PluginMemory::Free(intptr_t address) {
  std::lock_guard lock(mutex_);
  // Erasing an unknown key does nothing, and erasing a known one destroys its unique_ptr, which
  // releases the block.
  blocks_.erase(address);
}

size_t PluginMemory::BlockCount() const {
  std::lock_guard lock(mutex_);
  return blocks_.size();
}

}  // namespace tessaly
